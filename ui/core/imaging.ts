// Picture processing on a canvas: everything ends as a JPEG data URL.

export function readAsDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(new Error('read'));
    r.readAsDataURL(file);
  });
}

export function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('decode'));
    img.src = src;
  });
}

function canvas(w: number, h: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const ctx = c.getContext('2d');
  if (!ctx) throw new Error('no 2d context');
  return [c, ctx];
}

/** Central square, scaled to side×side (profile pictures). */
export async function squareJpeg(file: Blob, side = 256): Promise<string> {
  const img = await loadImage(await readAsDataUrl(file));
  const s = Math.min(img.naturalWidth, img.naturalHeight);
  const [c, ctx] = canvas(side, side);
  ctx.drawImage(img, (img.naturalWidth - s) / 2, (img.naturalHeight - s) / 2, s, s, 0, 0, side, side);
  return c.toDataURL('image/jpeg', 0.85);
}

/** Whole picture fitted into 80 % of a dark square (channel pictures). */
export async function fittedJpeg(file: Blob, side = 256): Promise<string> {
  const img = await loadImage(await readAsDataUrl(file));
  const [c, ctx] = canvas(side, side);
  ctx.fillStyle = '#18181b';
  ctx.fillRect(0, 0, side, side);
  const scale = Math.min((side * 0.8) / img.naturalWidth, (side * 0.8) / img.naturalHeight);
  const w = img.naturalWidth * scale;
  const h = img.naturalHeight * scale;
  ctx.drawImage(img, (side - w) / 2, (side - h) / 2, w, h);
  return c.toDataURL('image/jpeg', 0.85);
}

/** Canvas background: at most 2,560 px on the longer side, never enlarged, on black. */
export async function backgroundJpeg(file: File): Promise<string> {
  if (!file.type.startsWith('image/')) throw new Error('El archivo no es una imagen');
  let data: string;
  try {
    data = await readAsDataUrl(file);
  } catch {
    throw new Error('No se pudo leer el archivo');
  }
  let img: HTMLImageElement;
  try {
    img = await loadImage(data);
  } catch {
    throw new Error('No se pudo cargar la imagen');
  }
  try {
    const scale = Math.min(1, 2560 / Math.max(img.naturalWidth, img.naturalHeight));
    const w = Math.round(img.naturalWidth * scale);
    const h = Math.round(img.naturalHeight * scale);
    const [c, ctx] = canvas(w, h);
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(img, 0, 0, w, h);
    return c.toDataURL('image/jpeg', 0.85);
  } catch {
    throw new Error('No se pudo procesar la imagen');
  }
}
