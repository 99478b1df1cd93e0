// The signed-in user's change of their own PIN or password. The sign-in kind
// stays as it is; an admin changes that in the users settings.
import { useState } from "react";
import { useMutation } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../shell/commands";
import { errorText } from "../shell/commandError";
import { Field } from "../shell/Field";
import { useAppStatus } from "../shell/status";
import { newSecretValid } from "./logic";

/** Changing one's own PIN or password; the kind is the signed-in user's unless given. */
export function ChangeSecretDialog(props: { authKind?: "pin" | "password"; onClose: () => void }) {
  const { t } = useTranslation();
  const status = useAppStatus();
  const kind = props.authKind ?? status?.session?.authKind ?? "password";
  const isPin = kind === "pin";
  const [current, setCurrent] = useState("");
  const [secret, setSecret] = useState("");
  const [repeat, setRepeat] = useState("");
  const change = useMutation({ mutationFn: () => api.changeMySecret(current, secret) });

  const shape = (text: string) => (isPin ? text.replace(/\D/g, "").slice(0, 4) : text);
  const mismatch = repeat !== "" && repeat !== secret;
  const ready = newSecretValid(kind, secret) && !mismatch && current !== "" && !change.isPending;
  const close = () => {
    if (!change.isPending) props.onClose();
  };

  return (
    <div className="modal-backdrop" onMouseDown={close}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={t("changeSecret.title")} data-testid="change-secret"
        onMouseDown={(e) => e.stopPropagation()} onKeyDown={(e) => { if (e.key === "Escape") close(); }}>
        <h2>{t("changeSecret.title")}</h2>
        {change.isSuccess ? (
          <>
            <p data-testid="change-secret-done">{t("changeSecret.done")}</p>
            <div className="modal-actions">
              <button type="button" className="primary" onClick={close}>{t("common.close")}</button>
            </div>
          </>
        ) : (
          <form onSubmit={(e) => { e.preventDefault(); if (ready) change.mutate(); }}>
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
            {change.isError && <div className="field-error" role="alert">{errorText(t, change.error)}</div>}
            <div className="modal-actions">
              <button type="button" onClick={close}>{t("common.cancel")}</button>
              <button type="submit" className="primary" disabled={!ready}>{t("changeSecret.title")}</button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
