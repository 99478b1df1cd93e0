import type { ReactNode } from "react";

/** The host in which prints are laid out; until printing exists it only renders the page. */
export function PrintHost({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
