// The signed-in user's change of their own PIN or password. The sign-in kind
// stays as it is; an admin changes that in the users settings.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { Dialog, FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { cleanSecret, secretValid } from "../ui/secretRule";
import { useAppStatus } from "../shell/status";
import { useSubmit } from "../ui/useSubmit";

/** Changing one's own PIN or password; the kind is the signed-in user's unless given. */
export function ChangeSecretDialog(props: { authKind?: "pin" | "password"; onClose: () => void }) {
  const { t } = useTranslation();
  const status = useAppStatus();
  const kind = props.authKind ?? status?.session?.authKind ?? "password";
  const isPin = kind === "pin";
  const [current, setCurrent] = useState("");
  const [secret, setSecret] = useState("");
  const [repeat, setRepeat] = useState("");
  const change = useSubmit({ mutationFn: () => api.changeMySecret(current, secret) });

  const shape = (text: string) => cleanSecret(kind, text);
  const mismatch = repeat !== "" && repeat !== secret;
  const ready = secretValid(kind, secret) && !mismatch && current !== "";

  if (change.isSuccess) {
    return (
      <Dialog title={t("changeSecret.title")} busy={false} onClose={props.onClose} testId="change-secret" guard={null}>
        <p data-testid="change-secret-done">{t("changeSecret.done")}</p>
        <div className="modal-actions">
          <button type="button" className="primary" onClick={props.onClose}>{t("common.close")}</button>
        </div>
      </Dialog>
    );
  }
  return (
    <FormDialog title={t("changeSecret.title")} busy={change.isPending} ready={ready} onSubmit={() => change.mutate()}
      onClose={props.onClose} error={change.error} submitLabel={t("changeSecret.title")} testId="change-secret"
      dirty={current !== "" || secret !== "" || repeat !== ""}>
      <Field label={t("changeSecret.current")}>
        <input type="password" autoFocus autoComplete="current-password" value={current}
          onChange={(e) => setCurrent(e.target.value)} />
      </Field>
      <Field label={t("changeSecret.new")} hint={t(isPin ? "validation.pinFormat" : "setup.passwordHint")}>
        <input type="password" autoComplete="new-password" inputMode={isPin ? "numeric" : undefined} value={secret}
          onChange={(e) => setSecret(shape(e.target.value))} />
      </Field>
      <Field label={t("changeSecret.confirm")}
        error={mismatch ? t(isPin ? "validation.pinMismatch" : "validation.passwordMismatch") : undefined}>
        <input type="password" autoComplete="new-password" inputMode={isPin ? "numeric" : undefined} value={repeat}
          onChange={(e) => setRepeat(shape(e.target.value))} />
      </Field>
    </FormDialog>
  );
}
