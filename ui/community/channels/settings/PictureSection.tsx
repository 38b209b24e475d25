import { useRef, useState } from 'react';
import { useChannelStore } from '../channelStore';
import { initials } from '../ChannelRail';
import { pictureSource } from '../../../core/ui/pictureSource';
import { fittedJpeg } from '../../../core/imaging';
import { ImageFileInput } from '../../../core/ui/ImageFileInput';
import type { Channel } from '../../../core/api/types';
import { errorText, useFlash } from './feedback';

/** `name` is the name being edited, saved along with the picture. */
export function PictureSection({ channel, name }: { channel: Channel; name: string }) {
  const [picture, setPicture] = useState<string | null>(channel.image_url);
  const [error, setError] = useState('');
  const [ok, flash] = useFlash();
  const fileRef = useRef<HTMLInputElement>(null);
  const save = async () => {
    setError('');
    try {
      await useChannelStore.getState().saveChannel(channel.id, { name, imageUrl: picture });
      flash('Imagen actualizada', 2500);
    } catch (e) {
      setError(errorText(e, 'Error al guardar imagen'));
    }
  };
  return (
    <div className="card">
      <h3>Imagen del servidor</h3>
      <div className="row">
        {pictureSource(picture) ? (
          <img src={pictureSource(picture)!} alt="" width={72} height={72} style={{ borderRadius: 14 }} />
        ) : (
          <span className="rail-btn" style={{ width: 72, height: 72 }}>{initials(channel.name)}</span>
        )}
        <button onClick={() => fileRef.current?.click()}>Elegir imagen</button>
        {picture !== channel.image_url && <button className="primary" onClick={save}>Guardar</button>}
        <button onClick={() => setPicture(null)}>Quitar</button>
        {ok && <span className="ok">{ok}</span>}
        <ImageFileInput ref={fileRef} onFile={async (f) => setPicture(await fittedJpeg(f).catch(() => picture))} />
      </div>
      {error && <div className="err">{error}</div>}
    </div>
  );
}
