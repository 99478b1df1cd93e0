// An export the person starts: the save dialog proposes a name for one kind
// of file, and the list is written where they chose. Run it inside a
// useSubmit so a lost session returns to sign-in.
import { showSaveDialog } from "../api/platform";

/** The path written and the rows the writer reports, or null when the dialog was cancelled. */
export async function exportToFile(
  defaultPath: string,
  kind: { name: string; extension: string },
  write: (path: string) => Promise<number>,
): Promise<{ path: string; count: number } | null> {
  const path = await showSaveDialog({ defaultPath, filters: [{ name: kind.name, extensions: [kind.extension] }] });
  if (!path) return null;
  return { path, count: await write(path) };
}
