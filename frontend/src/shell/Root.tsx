// The root decides from the application status alone: loading, the error
// view with "Try again", the setup wizard, the sign-in screen or the
// signed-in frame. Every new status decides afresh, and a sign-in or a lock
// in another tab of the program brings a new status (shell/sessionChannel).
import { useCallback, useEffect, useLayoutEffect, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { applyRegion } from "../format/region";
import { SetupWizard } from "../setup/SetupWizard";
import { SignIn } from "../signin/SignIn";
import { api } from "../api/commands";
import { onSessionChanged, setShownUser } from "../api/shownUser";
import { sessionChannel } from "./sessionChannel";
import { decideRoot } from "./logic";
import { ErrorAlert } from "../ui/ErrorAlert";
import { MainLayout } from "./MainLayout";
import { queryKeys } from "../api/queryClient";
import { AppStatusContext } from "./status";
import { KeptBillsProvider } from "../pos/keptBill";
import { KeptDraftsProvider } from "../ui/keptDrafts";
import { LeaveGuardHost } from "../ui/LeaveGuardHost";
import { KeptPlacesProvider } from "./userPlace";

/**
 * The application root: what outlives every screen (the kept drafts and
 * counter bills, whose each place in the page is, the watch over leaving a
 * screen), around the screen the status asks for.
 */
export function Root() {
  return (
    <KeptDraftsProvider>
      <KeptBillsProvider>
        <KeptPlacesProvider>
          <LeaveGuardHost>
            <RootScreen />
          </LeaveGuardHost>
        </KeptPlacesProvider>
      </KeptBillsProvider>
    </KeptDraftsProvider>
  );
}

function RootScreen() {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const query = useQuery({ queryKey: queryKeys.appStatus(), queryFn: () => api.appStatus() });
  // Set by each lock: whether it came from the idle timer (read by sign-in).
  const [lockedAfterIdle, setLockedAfterIdle] = useState(false);
  const onLocked = useCallback((idle: boolean) => setLockedAfterIdle(idle), []);

  // Every call names the user on screen, from the moment that user's frame
  // is on screen and before any of its calls (layout effects run first).
  const shownId = query.data && decideRoot(query.data) === "frame" ? query.data.session?.id ?? null : null;
  useLayoutEffect(() => setShownUser(shownId), [shownId]);

  // One sign-in for every tab: a sign-in or a lock in another tab, or a
  // call refused because the session is no longer the one on screen, reads
  // the status again, which shows the signed-in user or the sign-in screen.
  useEffect(() => {
    const follow = () => void queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() });
    const stopChannel = sessionChannel().listen((message) => {
      if (message.kind === "locked") {
        setLockedAfterIdle(message.idle);
        follow();
      } else if (message.kind === "signedIn") {
        follow();
      }
    });
    const stopRefusals = onSessionChanged(follow);
    return () => {
      stopChannel();
      stopRefusals();
    };
  }, [queryClient]);

  if (query.isPending) {
    return <div className="full-window" data-testid="root-loading">{t("common.loading")}</div>;
  }
  if (query.isError) {
    return (
      <div className="full-window" data-testid="root-error">
        <ErrorAlert error={query.error} />
        <button type="button" onClick={() => void query.refetch()} disabled={query.isFetching}>
          {t("common.retry")}
        </button>
      </div>
    );
  }

  const status = query.data;
  applyRegion(status.region);
  const screen = decideRoot(status);
  return (
    <AppStatusContext.Provider value={status}>
      {screen === "setup" && <SetupWizard status={status} />}
      {screen === "signIn" && <SignIn status={status} lockedAfterIdle={lockedAfterIdle} />}
      {screen === "frame" && status.session && (
        <MainLayout key={status.session.id} status={status} user={status.session} onLocked={onLocked} />
      )}
    </AppStatusContext.Provider>
  );
}
