// A ship model's picture in a view; a model outside the catalogue (or a picture that fails to
// load) shows "Sin imagen" and requests nothing more.
import { useState, type CSSProperties } from 'react';
import { shipPicturePath, shownView } from '../../community/fleet/shipCatalog';

interface Props {
  modelId: string;
  view: string | null | undefined;
  style?: CSSProperties;
  className?: string;
}

export function ShipPicture({ modelId, view, style, className }: Props) {
  const src = shipPicturePath(modelId, shownView(modelId, view));
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src)
    return (
      <div className={`ship-picture none${className ? ` ${className}` : ''}`} style={style} data-ship-picture="none">
        Sin imagen
      </div>
    );
  return <img className={`ship-picture${className ? ` ${className}` : ''}`} src={src} alt="" draggable={false} style={style} data-ship-picture={src} onError={() => setFailed(src)} />;
}
