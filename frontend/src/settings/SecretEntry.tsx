// The sign-in kind choice and the hidden secret field shared by the add-user
// and reset dialogs. Changing the kind empties the secret.
import { useTranslation } from "react-i18next";
import type { AuthKind } from "../generated/bindings";
import { Field } from "../ui/Field";
import { cleanSecret } from "../ui/secretRule";

export function SecretEntry(props: {
  kind: AuthKind;
  secret: string;
  disabled?: boolean;
  onChange: (kind: AuthKind, secret: string) => void;
}) {
  const { t } = useTranslation();
  const isPin = props.kind === "pin";
  return (
    <>
      <fieldset className="choice-group" disabled={props.disabled}>
        <legend>{t("users.signIn")}</legend>
        {(["pin", "password"] as const).map((kind) => (
          <label key={kind} className="check">
            <input type="radio" name="auth-kind" checked={props.kind === kind}
              onChange={() => props.onChange(kind, "")} />
            {t(`users.${kind}`)}
          </label>
        ))}
      </fieldset>
      <Field label={isPin ? t("setup.pin", { defaultValue: "4-digit PIN" }) : t("setup.password", { defaultValue: "Password" })}
        hint={isPin ? undefined : t("setup.passwordHint", { defaultValue: "At least 6 characters." })}>
        <input type="password" autoComplete="new-password" data-testid="secret"
          inputMode={isPin ? "numeric" : undefined} maxLength={isPin ? undefined : 64}
          value={props.secret} disabled={props.disabled}
          onChange={(e) => props.onChange(props.kind, cleanSecret(props.kind, e.target.value))} />
      </Field>
    </>
  );
}
