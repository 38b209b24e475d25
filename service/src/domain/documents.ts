// Rules of a channel's shared documents: which contents are accepted (by their bytes), the names
// they are stored and served under, the display name, and the presenter's page. No I/O here.

import { sniffPictureType, type PictureType } from './pictures.js';

export type DocumentType = 'application/pdf' | PictureType;

const EXTENSIONS: Record<DocumentType, string> = {
  'application/pdf': 'pdf',
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
};

/** Bytes `sniffDocumentType` needs to decide. */
export const SNIFF_BYTES = 16;

/**
 * What the bytes are, whatever the file's name or declared type says; null for anything else
 * (SVG, HTML, text), which could run script if a browser opened it.
 */
export function sniffDocumentType(head: Uint8Array): DocumentType | null {
  const pdf = [0x25, 0x50, 0x44, 0x46, 0x2d]; // "%PDF-"
  if (head.length >= pdf.length && pdf.every((b, i) => head[i] === b)) return 'application/pdf';
  return sniffPictureType(head);
}

/** 128 random bits as lower-case hexadecimal, and the extension of the content's type. */
export const STORED_NAME = /^[0-9a-f]{32}\.(?:pdf|png|jpg|gif|webp)$/;

/** The stored name for random bytes (16 of them) and a type. */
export function storedName(random: Uint8Array, type: DocumentType): string {
  if (random.length !== 16) throw new Error('a stored name takes 16 random bytes');
  return `${Buffer.from(random).toString('hex')}.${EXTENSIONS[type]}`;
}

export const ORIGINAL_NAME_MAX = 200;
export const ORIGINAL_NAME_FALLBACK = 'documento';

// Control and format characters (bidirectional overrides among them) can make a name pass for another.
const INVISIBLE = /[\p{Cc}\p{Cf}]/gu;

/**
 * The name shown for a document: display text only, never a path. Controls and invisible format
 * characters go, and it is cut to 200 UTF-16 units without splitting a character.
 */
export function cleanOriginalName(raw: string | undefined): string {
  const text = (raw ?? '').replace(INVISIBLE, '').trim();
  let out = '';
  for (const ch of text) {
    if (out.length + ch.length > ORIGINAL_NAME_MAX) break;
    out += ch;
  }
  out = out.trimEnd();
  return out === '' ? ORIGINAL_NAME_FALLBACK : out;
}

/** The presenter's page: the service cannot count a document's pages, so it only bounds them. */
export const PAGE_MAX = 100_000;

export const DOCUMENT_ERRORS = {
  noFile: 'Falta el archivo: enviá un formulario multipart con una parte "file"',
  type: 'Solo se aceptan documentos PDF e imágenes PNG, JPEG, GIF o WebP',
  notFound: 'Documento no encontrado',
  notUploader: 'Solo quien subió el documento puede presentarlo',
  mayNotDelete: 'Solo quien subió el documento, el dueño, un admin o un rol con manage_documents puede eliminarlo',
} as const;

const MEGABYTE = 1024 * 1024;

/** "25", "0,5": megabytes as the error texts show them. */
export function megabytesText(bytes: number): string {
  return String(Number((bytes / MEGABYTE).toFixed(2))).replace('.', ',');
}

export const fileTooLarge = (maxBytes: number) => `El archivo supera el máximo de ${megabytesText(maxBytes)} MB`;
export const channelFull = (maxBytes: number) =>
  `Los documentos del canal ya ocupan casi todo el espacio (${megabytesText(maxBytes)} MB en total): eliminá alguno para subir este`;
