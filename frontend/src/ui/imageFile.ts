// The one rule for a chosen picture (the shop's logo, a product's image) and
// its reading as a data URL.
export const LOGO_MAX_BYTES = 524_288;
export const LOGO_TYPES: readonly string[] = ["image/png", "image/jpeg", "image/webp"];

/**
 * Whether a chosen logo file may be read: "type" for a file that is not PNG,
 * JPEG or WebP (the chooser offers only those, but "All files" lets others
 * through), "size" for one over 512 KB, null when it may be read.
 */
export function logoFileProblem(file: { type: string; size: number }): "type" | "size" | null {
  if (!LOGO_TYPES.includes(file.type)) return "type";
  if (file.size > LOGO_MAX_BYTES) return "size";
  return null;
}

/**
 * Reads a chosen picture as a data URL and hands it to `onRead`; answers the
 * problem ("type" or "size") instead, reading nothing, when it may not be read.
 */
export function readImageFile(file: File, onRead: (dataUrl: string) => void): "type" | "size" | null {
  const problem = logoFileProblem(file);
  if (problem) return problem;
  const reader = new FileReader();
  reader.onload = () => onRead(String(reader.result));
  reader.readAsDataURL(file);
  return null;
}
