// The root decides from the application status alone: loading, the error
// view with "Try again", the setup wizard, the sign-in screen or the
// signed-in frame. Every new status decides afresh.
import { useCallback, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { applyRegion } from "../format/region";
import { SetupWizard } from "../setup/SetupWizard";
import { SignIn } from "../signin/SignIn";
import { api } from "../api/commands";
import { decideRoot } from "./logic";
import { ErrorAlert } from "../ui/ErrorAlert";
import { MainLayout } from "./MainLayout";
import { queryKeys } from "../api/queryClient";
import { AppStatusContext } from "./status";
import { KeptBillsProvider } from "../pos/keptBill";
import { KeptDraftsProvider } from "../ui/keptDrafts";
import { LeaveGuardHost } from "../ui/LeaveGuardHost";

/**
 * The application root: what outlives every screen (the kept drafts and
 * counter bills, the watch over leaving a screen), around the screen the
 * status asks for.
 */
export function Root() {
  return (
    <KeptDraftsProvider>
      <KeptBillsProvider>
        <LeaveGuardHost>
          <RootScreen />
        </LeaveGuardHost>
      </KeptBillsProvider>
    </KeptDraftsProvider>
  );
}

function RootScreen() {
  const { t } = useTranslation();
  const query = useQuery({ queryKey: queryKeys.appStatus(), queryFn: () => api.appStatus() });
  // Set by each lock: whether it came from the idle timer (read by sign-in).
  const [lockedAfterIdle, setLockedAfterIdle] = useState(false);
  const onLocked = useCallback((idle: boolean) => setLockedAfterIdle(idle), []);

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
