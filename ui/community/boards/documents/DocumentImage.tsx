// A picture document. The host's policy admits pictures only from https, data: and blob:, so the
// bytes come by XHR (which its connect-src admits) into a blob URL, the same way in both engines;
// the URL is revoked when the picture changes or the window closes.
import { useEffect, useState } from 'react';
import { errorMessage } from './pdf';

export const IMAGE_LOADING_TEXT = 'Cargando imagen…';
export const imageErrorText = (message: string) => `ERROR imagen: ${message}`;

export type BinaryLoader = (url: string) => Promise<ArrayBuffer>;

export function DocumentImage({ url, mimeType, name, load }: { url: string; mimeType: string; name: string; load: BinaryLoader }) {
  const [src, setSrc] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    let made: string | null = null;
    setSrc(null);
    setError(null);
    load(url).then(
      (bytes) => {
        if (!live) return;
        made = URL.createObjectURL(new Blob([bytes], { type: mimeType }));
        setSrc(made);
      },
      (e: unknown) => {
        if (live) setError(errorMessage(e));
      },
    );
    return () => {
      live = false;
      if (made) URL.revokeObjectURL(made);
    };
  }, [url, mimeType, load]);

  if (error) return <div className="err doc-pad" role="alert">{imageErrorText(error)}</div>;
  if (!src) return <div className="muted doc-pad">{IMAGE_LOADING_TEXT}</div>;
  return <img className="doc-image" src={src} alt={name} />;
}
