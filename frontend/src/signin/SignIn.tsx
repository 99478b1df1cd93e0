// The sign-in screen: the shop's name, the user choice or the entry for the
// chosen user (PIN boxes or a password), the idle notice and the credit line.
// Every check of a secret is the back end's; this page only shapes the entry.
import { useCallback, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import type { UserPublic } from "../generated/bindings";
import type { AppStatus } from "../shell/appStatus";
import { api } from "../api/commands";
import { errorText } from "../api/commandError";
import { CreditLine } from "../ui/CreditLine";
import { queryKeys } from "../api/queryClient";
import { sessionChannel } from "../shell/sessionChannel";
import { ClockBanner } from "./ClockBanner";
import { PIN_LENGTH, readLastUser, rememberUser, userOnArrival } from "./logic";
import { PinBoxes, type PinBoxesHandle } from "./PinBoxes";
import { RecoveryDialog } from "./RecoveryDialog";
import { Glyph } from "../ui/glyphs";
import { useSubmit } from "../ui/useSubmit";
import "./signin.css";

/** The sign-in screen; `lockedAfterIdle` tells whether the last lock came from the idle timer. */
export function SignIn(props: { status: AppStatus; lockedAfterIdle: boolean }) {
  const { status } = props;
  const { t } = useTranslation();
  const [chosenId, setChosenId] = useState<number | null>(() => userOnArrival(status.users, readLastUser())?.id ?? null);
  const chosen = status.users.find((u) => u.id === chosenId) ?? null;

  return (
    <div className="sign-in-screen" data-testid="sign-in">
      {status.clock.state !== "ok" && <ClockBanner clock={status.clock} />}
      <div className="sign-in-column">
        <h1>{status.shopName || t("app.name")}</h1>
        <p className="sign-in-product">{t("app.name")}</p>
        {props.lockedAfterIdle && (
          <p className="alert alert-info" data-testid="idle-notice">
            {t("login.lockedAfterIdle", { minutes: status.idleLockMinutes })}
          </p>
        )}
        <div className="card sign-in-card">
          {chosen ? (
            <Entry key={chosen.id} user={chosen} canSwitch={status.users.length > 1}
              onSwitch={() => setChosenId(null)} />
          ) : (
            <UserChoice users={status.users} onChoose={(u) => setChosenId(u.id)} />
          )}
        </div>
        <p className="sign-in-version">{t("app.version", { version: status.appVersion })}</p>
      </div>
      <CreditLine />
    </div>
  );
}

function UserChoice(props: { users: UserPublic[]; onChoose: (user: UserPublic) => void }) {
  const { t } = useTranslation();
  const first = useRef<HTMLButtonElement>(null);
  useEffect(() => first.current?.focus(), []);
  return (
    <div data-testid="user-choice">
      <h2>{t("login.chooseUser")}</h2>
      <div className="user-grid">
        {props.users.map((u, i) => (
          <button key={u.id} type="button" className="user-tile" ref={i === 0 ? first : undefined}
            data-testid={`user-${u.id}`} onClick={() => props.onChoose(u)}>
            <span className="user-tile-icon" aria-hidden="true"><Glyph name="person" size={22} /></span>
            <span className="user-tile-name">{u.name}</span>
            <span className="user-tile-role">{t(`roles.${u.role}`)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}

function Entry(props: { user: UserPublic; canSwitch: boolean; onSwitch: () => void }) {
  const { user } = props;
  const { t } = useTranslation();
  const queryClient = useQueryClient();
  const [entry, setEntry] = useState("");
  const [failure, setFailure] = useState<unknown>(null);
  const [recovering, setRecovering] = useState(false);
  const running = useRef(false);
  const pinRef = useRef<PinBoxesHandle>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const isPin = user.authKind === "pin";

  const focusEntry = useCallback(() => {
    requestAnimationFrame(() => (isPin ? pinRef.current?.focus() : passwordRef.current?.focus()));
  }, [isPin]);
  useEffect(focusEntry, [focusEntry]);

  const login = useSubmit({
    mutationFn: (secret: string) => api.login(user.id, secret),
    onSuccess: async () => {
      rememberUser(user.id);
      // Every other tab shows this user too.
      sessionChannel().post({ kind: "signedIn", userId: user.id });
      await queryClient.invalidateQueries({ queryKey: queryKeys.appStatus() });
    },
    onError: (e) => {
      setFailure(e);
      setEntry("");
      focusEntry();
    },
    onSettled: () => {
      running.current = false;
    },
  });

  const attempt = (secret: string) => {
    if (running.current) return;
    if (isPin ? secret.length !== PIN_LENGTH : secret === "") return;
    running.current = true;
    login.mutate(secret);
  };
  const edit = (value: string) => {
    setEntry(value);
    setFailure(null);
  };
  const ready = !login.isPending && (isPin ? entry.length === PIN_LENGTH : entry !== "");

  return (
    <>
    <form data-testid="sign-in-entry" onSubmit={(e) => { e.preventDefault(); attempt(entry); }}>
      <h2><Glyph name="lock" /> {t(isPin ? "login.enterPin" : "login.enterPassword", { name: user.name })}</h2>
      {isPin ? (
        <>
          <PinBoxes ref={pinRef} value={entry} onChange={edit} onComplete={attempt}
            invalid={failure !== null} disabled={login.isPending} label={t("login.pin")} />
          <p className="field-hint">{t("login.pinHint")}</p>
        </>
      ) : (
        <div className="field">
          <label className="field-label" htmlFor="sign-in-password">{t("login.password")}</label>
          <input id="sign-in-password" ref={passwordRef} type="password" autoComplete="current-password"
            className={`input-large${failure !== null ? " invalid" : ""}`} aria-invalid={failure !== null || undefined}
            data-testid="password" value={entry} disabled={login.isPending} onChange={(e) => edit(e.target.value)} />
        </div>
      )}
      {failure !== null && <div className="field-error" role="alert" data-testid="sign-in-error">{errorText(t, failure)}</div>}
      <button type="submit" className="primary wide" disabled={!ready} data-testid="sign-in-button">{t("login.signIn")}</button>
      <div className="sign-in-links">
        {props.canSwitch && (
          <button type="button" className="link" data-testid="switch-user" onClick={props.onSwitch}>{t("login.switchUser")}</button>
        )}
        {user.role === "admin" && (
          <button type="button" className="link" data-testid="forgot" onClick={() => setRecovering(true)}>{t("login.forgot")}</button>
        )}
      </div>
    </form>
    <RecoveryDialog open={recovering} onOpenChange={setRecovering} />
    </>
  );
}
