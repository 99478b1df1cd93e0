// The users who sign in: their roles, sign-in kind and permission flags.
// Every rule on what may be saved is the back end's; refusals are shown in
// the dialog that sent them, with the entries kept as typed. The add and
// edit forms keep what was typed as the user's draft while they hold
// changes, every PIN and password left out; the reset of a secret holds
// nothing else, so it keeps nothing.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDateTime } from "../format/format";
import type { AuthKind, DiscountLimitKind, Permissions, Role, UserAdminRow } from "../generated/bindings";
import { api } from "../api/commands";
import { Field } from "../ui/Field";
import { FormDialog } from "../ui/Dialog";
import { ListSection } from "../ui/ListSection";
import { queryKeys } from "../api/queryClient";
import { secretValid } from "../ui/secretRule";
import { limitText, limitValue, lockedNow } from "./logic";
import { SecretEntry } from "./SecretEntry";
import { Check } from "../ui/Check";
import { selectOnFocus } from "../format/selectOnFocus";
import { MoneyTextField } from "../format/MoneyField";
import { useSubmit } from "../ui/useSubmit";
import { isRecord, useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { formChanged } from "../ui/discardGuard";

const roleOrder: Role[] = ["cashier", "manager", "admin"];
const limitKinds: DiscountLimitKind[] = ["none", "amount", "percent"];
const USER_FORM = "userForm";

export const permissionFlags = [
  "canAddInventory", "canEditInvoice", "canDeleteInvoice", "canDeleteSupplier", "canSeeReports",
  "canSeeAnalytics", "canSeeExpenses", "canEditExpense", "canDeleteExpense", "canDownloadProducts",
  "canDownloadSales", "canDownloadPurchases", "showDashboardGraphs", "showDashboardStats",
] as const;

/** A new user as typed, without the secret. */
interface AddFields { name: string; username: string; role: Role; kind: AuthKind }
/** A user's edit as typed. */
interface EditFields { name: string; role: Role; active: boolean; perms: Record<PermissionFlag, boolean>; limitKind: DiscountLimitKind; limit: string }
type PermissionFlag = (typeof permissionFlags)[number];

/** A user form as its user left it: a new user, or the edit of the user `userId`. */
export type UserDraft = { kind: "add"; fields: AddFields } | { kind: "edit"; userId: number; fields: EditFields };

const texts = (r: Record<string, unknown>, keys: string[]) => keys.every((k) => typeof r[k] === "string");

/** A stored user form, or null when it does not read as one. */
export function readUserDraft(stored: unknown): UserDraft | null {
  if (!isRecord(stored) || !isRecord(stored.fields)) return null;
  const f = stored.fields;
  if (!roleOrder.includes(f.role as Role) || typeof f.name !== "string") return null;
  if (stored.kind === "add") {
    if (typeof f.username !== "string" || (f.kind !== "pin" && f.kind !== "password")) return null;
    return { kind: "add", fields: { name: f.name, username: f.username, role: f.role as Role, kind: f.kind } };
  }
  if (stored.kind !== "edit" || typeof stored.userId !== "number" || typeof f.active !== "boolean") return null;
  if (!texts(f, ["limit"]) || !limitKinds.includes(f.limitKind as DiscountLimitKind) || !isRecord(f.perms)) return null;
  const held = f.perms;
  if (!permissionFlags.every((flag) => typeof held[flag] === "boolean")) return null;
  const perms = Object.fromEntries(permissionFlags.map((flag) => [flag, held[flag] as boolean])) as Record<PermissionFlag, boolean>;
  return {
    kind: "edit", userId: stored.userId,
    fields: { name: f.name, role: f.role as Role, active: f.active, perms, limitKind: f.limitKind as DiscountLimitKind, limit: f.limit as string },
  };
}

/** After a user list comes back: store it and refresh the status, whose user list the sign-in screen shows. */
function useStoreUsers() {
  const client = useQueryClient();
  return (rows: UserAdminRow[]) => {
    client.setQueryData(queryKeys.users(), rows);
    void client.invalidateQueries({ queryKey: queryKeys.appStatus() });
  };
}

export function UsersTab() {
  const { t } = useTranslation();
  const users = useQuery({ queryKey: queryKeys.users(), queryFn: () => api.listUsers() });
  // The user's kept form opens again: a new user at once, an edit once the list shows the user is still there.
  const draft = useKeptDraft(USER_FORM, readUserDraft);
  const [waiting, setWaiting] = useState(draft.found);
  const [dialog, setDialog] = useState<
    { kind: "add"; kept?: AddFields } | { kind: "edit"; user: UserAdminRow; kept?: EditFields } | { kind: "reset"; user: UserAdminRow } | null
  >(() => (draft.found?.kind === "add" ? { kind: "add", kept: draft.found.fields } : null));
  const { forget } = draft;
  useEffect(() => {
    if (waiting?.kind !== "edit" || !users.data) return;
    const user = users.data.find((u) => u.id === waiting.userId);
    if (user) setDialog({ kind: "edit", user, kept: waiting.fields });
    else forget();
    setWaiting(null);
  }, [waiting, users.data, forget]);
  const now = Date.now();
  return (
    <ListSection testId="users-tab" title={t("users.title")} addLabel={t("users.add")} onAdd={() => setDialog({ kind: "add" })}
      error={users.error}
      columns={[t("users.name"), t("users.username"), t("users.role"), t("users.signIn"), t("users.lastLogin")]}
      rows={users.data?.map((u) => (
        <tr key={u.id} className={u.isActive ? undefined : "muted"} data-testid={`user-row-${u.username}`}>
          <td>
            {u.name}
            {!u.isActive && <> ({t("users.inactive")})</>}
            {lockedNow(u.lockedUntil, now) && (
              <span className="warning"> {t("users.locked", { time: formatDateTime(u.lockedUntil ?? "") })}</span>
            )}
          </td>
          <td>{u.username}</td>
          <td>{t(`roles.${u.role}`)}</td>
          <td>{t(`users.${u.authKind}`)}</td>
          <td>{u.lastLoginAt ? formatDateTime(u.lastLoginAt) : "—"}</td>
          <td className="row-actions">
            <button type="button" onClick={() => setDialog({ kind: "edit", user: u })}>{t("common.edit")}</button>
            <button type="button" onClick={() => setDialog({ kind: "reset", user: u })}>{t("users.resetSecret")}</button>
          </td>
        </tr>
      ))}>
      {dialog?.kind === "add" && <AddUserDialog kept={dialog.kept} onClose={() => setDialog(null)} />}
      {dialog?.kind === "edit" && <EditUserDialog user={dialog.user} kept={dialog.kept} onClose={() => setDialog(null)} />}
      {dialog?.kind === "reset" && <ResetSecretDialog user={dialog.user} onClose={() => setDialog(null)} />}
    </ListSection>
  );
}

/** The role choice of the add and edit dialogs. */
function RoleField(props: { role: Role; onChange: (role: Role) => void; disabled: boolean }) {
  const { t } = useTranslation();
  return (
    <Field label={t("users.role")}>
      <select name="role" value={props.role} disabled={props.disabled} onChange={(e) => props.onChange(e.target.value as Role)}>
        {roleOrder.map((r) => <option key={r} value={r}>{t(`roles.${r}`)}</option>)}
      </select>
    </Field>
  );
}

/**
 * Keeps a user form's draft while `changed`, and answers the close that
 * forgets it, with where its boxes' texts are kept (`back`: the form came
 * back from its draft).
 */
function useUserDraft(value: UserDraft, changed: boolean, onClose: () => void, back: boolean) {
  const draft = useKeptDraft(USER_FORM, readUserDraft);
  const close = useKeepWhileChanged(draft, changed ? value : null, onClose);
  return { close, kept: { texts: draft.texts, back } };
}

const newUser: AddFields = { name: "", username: "", role: "cashier", kind: "pin" };

function AddUserDialog(props: { kept?: AddFields; onClose: () => void }) {
  const { t } = useTranslation();
  const store = useStoreUsers();
  const typed = props.kept ?? newUser;
  const [name, setName] = useState(typed.name);
  const [username, setUsername] = useState(typed.username);
  const [role, setRole] = useState<Role>(typed.role);
  const [kind, setKind] = useState<AuthKind>(typed.kind);
  const [secret, setSecret] = useState("");
  // The secret is never kept; typing one still counts as a change.
  const fields: AddFields = { name, username, role, kind };
  const changed = formChanged(newUser, fields);
  const { close, kept } = useUserDraft({ kind: "add", fields }, changed, props.onClose, props.kept != null);
  const save = useSubmit({
    mutationFn: () => api.createUser({
      name, username: username.trim().toLowerCase(), role, authKind: kind, secret,
    }),
    onSuccess: (rows) => {
      store(rows);
      close();
    },
  });
  const busy = save.isPending;
  return (
    <FormDialog kept={kept} title={t("users.add")} busy={busy} ready={name.trim() !== "" && secretValid(kind, secret)}
      onSubmit={() => save.mutate()} onClose={close} error={save.error} submitLabel={t("users.add")}
      testId="add-user-dialog" dirty={changed || secret !== ""}>
      <Field label={t("users.name")}>
        <input autoFocus name="name" value={name} disabled={busy} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label={t("users.username")} hint={t("setup.usernameHint", { defaultValue: t("validation.usernameFormat") })}>
        <input name="username" autoCapitalize="none" autoCorrect="off" spellCheck={false} value={username} disabled={busy}
          onChange={(e) => setUsername(e.target.value)} />
      </Field>
      <RoleField role={role} onChange={setRole} disabled={busy} />
      <SecretEntry kind={kind} secret={secret} disabled={busy} onChange={(k, s) => { setKind(k); setSecret(s); }} />
    </FormDialog>
  );
}

function EditUserDialog(props: { user: UserAdminRow; kept?: EditFields; onClose: () => void }) {
  const { t } = useTranslation();
  const store = useStoreUsers();
  const { user } = props;
  const [start] = useState<EditFields>(() => ({
    name: user.name, role: user.role, active: user.isActive,
    perms: Object.fromEntries(permissionFlags.map((flag) => [flag, user.permissions[flag]])) as Record<PermissionFlag, boolean>,
    limitKind: user.permissions.maxDiscountKind,
    limit: limitText(user.permissions.maxDiscountKind, user.permissions.maxDiscountValue),
  }));
  const typed = props.kept ?? start;
  const [name, setName] = useState(typed.name);
  const [role, setRole] = useState<Role>(typed.role);
  const [active, setActive] = useState(typed.active);
  const [perms, setPerms] = useState<Permissions>({ ...user.permissions, ...typed.perms });
  const [limitKind, setLimitKind] = useState<DiscountLimitKind>(typed.limitKind);
  const [limit, setLimit] = useState(typed.limit);
  const value = limitValue(limitKind, limit);
  const fields: EditFields = {
    name, role, active, limitKind, limit,
    perms: Object.fromEntries(permissionFlags.map((flag) => [flag, perms[flag]])) as Record<PermissionFlag, boolean>,
  };
  const changed = formChanged(start, fields);
  const { close, kept } = useUserDraft({ kind: "edit", userId: user.id, fields }, changed, props.onClose, props.kept != null);
  const save = useSubmit({
    mutationFn: (maxDiscountValue: number) => api.updateUser({
      id: user.id, name, role, isActive: active,
      permissions: { ...perms, maxDiscountKind: limitKind, maxDiscountValue },
    }),
    onSuccess: (rows) => {
      store(rows);
      close();
    },
  });
  const busy = save.isPending;
  return (
    <FormDialog kept={kept} title={`${t("common.edit")}: ${user.username}`} busy={busy} ready={value !== null}
      onSubmit={() => { if (value !== null) save.mutate(value); }} onClose={close} error={save.error}
      submitLabel={t("common.save")} testId="edit-user-dialog" dirty={changed}>
      <Field label={t("users.name")}>
        <input autoFocus name="name" value={name} disabled={busy} onChange={(e) => setName(e.target.value)} />
      </Field>
      <RoleField role={role} onChange={setRole} disabled={busy} />
      <Check checked={active} disabled={busy} onChange={setActive} label={t("users.active")} />
      <fieldset className="choice-group" disabled={busy}>
        <legend>{t("users.permissions")}</legend>
        {role === "admin" ? (
          <p>{t("users.adminAll")}</p>
        ) : (
          <>
            {permissionFlags.map((flag) => (
              <Check key={flag} name={flag} checked={perms[flag]} onChange={(on) => setPerms({ ...perms, [flag]: on })} label={t(`users.perms.${flag}`)} />
            ))}
            <Field label={t("users.maxDiscount")}>
              <select name="maxDiscountKind" value={limitKind}
                onChange={(e) => { setLimitKind(e.target.value as DiscountLimitKind); setLimit(""); }}>
                <option value="none">{t("users.noLimit")}</option>
                <option value="amount">{t("users.amount")}</option>
                <option value="percent">{t("users.percent")}</option>
              </select>
            </Field>
            {limitKind !== "none" && (
              <Field label={t(`users.${limitKind}`)} error={value === null ? t("errors.discountLimit") : undefined}>
                {limitKind === "amount" ? (
                  <MoneyTextField name="maxDiscountValue" value={limit} onChange={setLimit} />
                ) : (
                  <input name="maxDiscountValue" inputMode="decimal" {...selectOnFocus} aria-invalid={value === null}
                    value={limit} onChange={(e) => setLimit(e.target.value)} />
                )}
              </Field>
            )}
          </>
        )}
      </fieldset>
    </FormDialog>
  );
}

function ResetSecretDialog(props: { user: UserAdminRow; onClose: () => void }) {
  const { t } = useTranslation();
  const [kind, setKind] = useState<AuthKind>(props.user.authKind);
  const [secret, setSecret] = useState("");
  const save = useSubmit({
    mutationFn: () => api.resetUserSecret(props.user.id, kind, secret),
    onSuccess: () => props.onClose(),
  });
  const busy = save.isPending;
  return (
    <FormDialog title={`${t("users.resetSecret")}: ${props.user.name}`} busy={busy} ready={secretValid(kind, secret)}
      onSubmit={() => save.mutate()} onClose={props.onClose} error={save.error} submitLabel={t("users.resetSecret")}
      dirty={secret !== "" || kind !== props.user.authKind}>
      <SecretEntry kind={kind} secret={secret} disabled={busy} onChange={(k, s) => { setKind(k); setSecret(s); }} />
    </FormDialog>
  );
}
