// Shown once after setup: the owner's recovery code, which must be
// acknowledged before the app starts on the sign-in screen.
import { useEffect, useMemo, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { SetupResult } from "../generated/bindings";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { useLeaveGuard } from "../ui/useLeaveGuard";

export function RecoveryCodeScreen(props: { result: SetupResult }) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [ack, setAck] = useState(false);
  const sent = useRef(false);
  const added = props.result.defaultsAdded;
  // The code is shown only once: the page is not left before it is written down.
  const question = useMemo(() => ({
    title: t("setup.recoveryLeave"), stay: t("setup.recoveryStay"), leave: t("setup.recoveryGo"),
  }), [t]);
  useLeaveGuard(!ack, question);

  // The setup answers go to the maker once; a failure is nobody's concern here.
  useEffect(() => {
    if (sent.current) return;
    sent.current = true;
    api.sendRegistration().catch(() => undefined);
  }, []);

  return (
    <div className="setup-wizard" data-testid="recovery-code-screen">
      <div className="card setup-card">
        <h2>{t("setup.recoveryTitle")}</h2>
        <p>{t("setup.recoveryIntro")}</p>
        <p className="recovery-code" data-testid="recovery-code">{props.result.recoveryCode}</p>
        {(added.categories > 0 || added.services > 0 || added.packages > 0) && (
          <p>{t("setup.addedSummary", added)}</p>
        )}
        <label className="check-row">
          <input type="checkbox" checked={ack} data-testid="recovery-ack" onChange={(e) => setAck(e.target.checked)} />
          {t("setup.recoveryAck")}
        </label>
        <button type="button" className="primary wide" disabled={!ack} data-testid="start-app"
          onClick={() => void queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() })}>
          {t("setup.start")}
        </button>
      </div>
    </div>
  );
}
