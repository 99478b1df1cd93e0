// The red band shown while the back end's clock check is not "ok", with the
// admin's confirmation that the computer's time is right. It needs no
// session, so it works on the sign-in screen too.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { UserPublic } from "../generated/bindings";
import { formatDateTime } from "../format/format";
import type { ClockStatus } from "../shell/appStatus";
import { FormDialog } from "../ui/Dialog";
import { api } from "../api/commands";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { useAppStatus } from "../shell/status";
import { durationText } from "./logic";
import { useSubmit } from "../ui/useSubmit";

/** Shown above the frame while the clock check is not "ok"; the users default to the status's. */
export function ClockBanner(props: { clock: ClockStatus; users?: UserPublic[] }) {
  const { t } = useTranslation();
  const status = useAppStatus();
  const users = props.users ?? status?.users ?? [];
  const [confirming, setConfirming] = useState(false);
  const { clock } = props;
  const lastSeen = clock.lastSeen ? formatDateTime(clock.lastSeen) : "";
  const behind = clock.state === "behind";
  return (
    <div className="clock-banner" role="alert" data-testid="clock-banner">
      <strong><span aria-hidden="true">⚠</span> {t(behind ? "clock.behindTitle" : "clock.aheadTitle")}</strong>
      <p>
        {behind
          ? t("clock.behindBody", { amount: durationText(t, clock.minutesBehind), lastSeen })
          : t("clock.aheadBody", { days: clock.daysAhead, lastSeen })}
      </p>
      <p>{t("clock.now", { now: formatDateTime(clock.now) })}</p>
      <p>{t("clock.fixHint")}</p>
      <button type="button" data-testid="clock-confirm" onClick={() => setConfirming(true)}>{t("clock.confirmButton")}</button>
      {confirming && <ConfirmClock clock={clock} users={users} onClose={() => setConfirming(false)} />}
    </div>
  );
}

function ConfirmClock(props: { clock: ClockStatus; users: UserPublic[]; onClose: () => void }) {
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const admins = props.users.filter((u) => u.role === "admin");
  const [adminId, setAdminId] = useState<number | null>(admins[0]?.id ?? null);
  const [secret, setSecret] = useState("");
  const confirm = useSubmit({
    mutationFn: () => api.confirmClock(adminId ?? 0, secret),
    onSuccess: async () => {
      setSecret("");
      props.onClose();
      await queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() });
    },
  });
  const ready = secret.length >= 4 && adminId !== null;
  return (
    <FormDialog title={t("clock.confirmTitle")} busy={confirm.isPending} ready={ready} onSubmit={() => confirm.mutate()}
      onClose={props.onClose} error={confirm.error} submitLabel={t("common.confirm")} dirty={secret !== ""}>
      <p>{t("clock.confirmIntro", { now: formatDateTime(props.clock.now) })}</p>
      <Field label={t("clock.admin")}>
        <select value={adminId ?? ""} onChange={(e) => setAdminId(Number(e.target.value))}>
          {admins.map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
        </select>
      </Field>
      <Field label={t("clock.secret")}>
        <input type="password" autoFocus autoComplete="off" value={secret} onChange={(e) => setSecret(e.target.value)} />
      </Field>
    </FormDialog>
  );
}
