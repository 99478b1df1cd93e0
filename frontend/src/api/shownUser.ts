// The user this page shows as signed in, which every command call names.
// The program has one signed-in user however many tabs show it; a tab that
// has not yet followed a sign-in or a lock made in another tab still shows
// the user it had, and must not act as anybody else. So each call carries
// the id of the user the page shows (0 while it shows nobody), and the back
// end refuses a call that needs the session when the session's user is not
// that one, with the code "session_changed": nothing is done, and the page
// reads the status again and follows it.

/** The request header that names the user the page shows. */
export const SHOWN_USER_HEADER = "Qalix-Shown-User";

let shown = 0;

/** Sets the user the page shows from now on (null: nobody, as on the sign-in screen). */
export function setShownUser(id: number | null): void {
  shown = id ?? 0;
}

/** The id of the user the page shows; 0 for nobody. */
export function shownUser(): number {
  return shown;
}

const listeners = new Set<() => void>();

/** Calls `listener` whenever a call is refused because the page shows another user; answers the unsubscribe. */
export function onSessionChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Tells every listener that the session is not the one the page shows. */
export function sessionChanged(): void {
  for (const listener of [...listeners]) listener();
}
