// The owner's reset of a forgotten PIN or password with the recovery code
// from setup. It answers a new code, shown once.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { Dialog, FormDialog } from "../ui/Dialog";
import { Field } from "../ui/Field";
import { recoveryCodeValid } from "./logic";
import { useSubmit } from "../ui/useSubmit";

export function RecoveryDialog(props: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const { t } = useTranslation();
  const [username, setUsername] = useState("");
  const [code, setCode] = useState("");
  const [secret, setSecret] = useState("");
  const [repeat, setRepeat] = useState("");
  const [newCode, setNewCode] = useState<string | null>(null);
  const first = useRef<HTMLInputElement>(null);
  const recover = useSubmit({
    mutationFn: () => api.recoverAdmin(username.trim().toLowerCase(), code, secret),
    onSuccess: (r) => setNewCode(r.newRecoveryCode),
  });

  useEffect(() => {
    if (props.open) first.current?.focus();
  }, [props.open]);

  if (!props.open) return null;
  const close = () => {
    setUsername("");
    setCode("");
    setSecret("");
    setRepeat("");
    setNewCode(null);
    recover.reset();
    props.onOpenChange(false);
  };
  const codeBad = code !== "" && !recoveryCodeValid(code);
  const mismatch = repeat !== "" && repeat !== secret;
  const ready = username.trim() !== "" && recoveryCodeValid(code) && secret !== "" && !mismatch;

  if (newCode !== null) {
    return (
      <Dialog title={t("recover.doneTitle")} busy={false} onClose={close} testId="recovery-dialog" guard={null}>
        <p>{t("recover.doneIntro")}</p>
        <p className="recovery-code" data-testid="new-recovery-code">{newCode}</p>
        <div className="modal-actions">
          <button type="button" className="primary" onClick={close}>{t("common.close")}</button>
        </div>
      </Dialog>
    );
  }
  return (
    <FormDialog title={t("recover.title")} busy={recover.isPending} ready={ready} onSubmit={() => recover.mutate()}
      onClose={close} error={recover.error} submitLabel={t("recover.submit")} testId="recovery-dialog"
      dirty={username !== "" || code !== "" || secret !== "" || repeat !== ""}>
      <p>{t("recover.intro")}</p>
      <Field label={t("recover.username")}>
        <input ref={first} autoCapitalize="none" autoComplete="username" value={username}
          data-testid="recover-username" onChange={(e) => setUsername(e.target.value)} />
      </Field>
      <Field label={t("recover.code")} error={codeBad ? t("validation.recoveryFormat") : undefined}>
        <input className="mono upper" placeholder="XXXX-XXXX-XXXX" autoComplete="off" value={code}
          data-testid="recover-code" onChange={(e) => setCode(e.target.value)} />
      </Field>
      <Field label={t("recover.newSecret")}>
        <input type="password" autoComplete="new-password" value={secret}
          data-testid="recover-secret" onChange={(e) => setSecret(e.target.value)} />
      </Field>
      <Field label={t("recover.newSecretConfirm")} error={mismatch ? t("validation.passwordMismatch") : undefined}>
        <input type="password" autoComplete="new-password" value={repeat}
          data-testid="recover-repeat" onChange={(e) => setRepeat(e.target.value)} />
      </Field>
    </FormDialog>
  );
}
