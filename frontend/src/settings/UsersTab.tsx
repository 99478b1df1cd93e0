// The users who sign in: their roles, sign-in kind and permission flags.
// Every rule on what may be saved is the back end's; refusals are shown in
// the dialog that sent them, with the entries kept as typed.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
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
import { useSubmit } from "../ui/useSubmit";

const roleOrder: Role[] = ["cashier", "manager", "admin"];

export const permissionFlags = [
  "canAddInventory", "canEditInvoice", "canDeleteInvoice", "canDeleteSupplier", "canSeeReports",
  "canSeeAnalytics", "canSeeExpenses", "canEditExpense", "canDeleteExpense", "canDownloadProducts",
  "canDownloadSales", "canDownloadPurchases", "showDashboardGraphs", "showDashboardStats",
] as const;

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
  const [dialog, setDialog] = useState<
    { kind: "add" } | { kind: "edit"; user: UserAdminRow } | { kind: "reset"; user: UserAdminRow } | null
  >(null);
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
      {dialog?.kind === "add" && <AddUserDialog onClose={() => setDialog(null)} />}
      {dialog?.kind === "edit" && <EditUserDialog user={dialog.user} onClose={() => setDialog(null)} />}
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

function AddUserDialog(props: { onClose: () => void }) {
  const { t } = useTranslation();
  const store = useStoreUsers();
  const [name, setName] = useState("");
  const [username, setUsername] = useState("");
  const [role, setRole] = useState<Role>("cashier");
  const [kind, setKind] = useState<AuthKind>("pin");
  const [secret, setSecret] = useState("");
  const save = useSubmit({
    mutationFn: () => api.createUser({
      name, username: username.trim().toLowerCase(), role, authKind: kind, secret,
    }),
    onSuccess: (rows) => {
      store(rows);
      props.onClose();
    },
  });
  const busy = save.isPending;
  return (
    <FormDialog title={t("users.add")} busy={busy} ready={name.trim() !== "" && secretValid(kind, secret)}
      onSubmit={() => save.mutate()} onClose={props.onClose} error={save.error} submitLabel={t("users.add")}
      testId="add-user-dialog">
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

function EditUserDialog(props: { user: UserAdminRow; onClose: () => void }) {
  const { t } = useTranslation();
  const store = useStoreUsers();
  const { user } = props;
  const [name, setName] = useState(user.name);
  const [role, setRole] = useState<Role>(user.role);
  const [active, setActive] = useState(user.isActive);
  const [perms, setPerms] = useState<Permissions>(user.permissions);
  const [limitKind, setLimitKind] = useState<DiscountLimitKind>(user.permissions.maxDiscountKind);
  const [limit, setLimit] = useState(limitText(user.permissions.maxDiscountKind, user.permissions.maxDiscountValue));
  const value = limitValue(limitKind, limit);
  const save = useSubmit({
    mutationFn: (maxDiscountValue: number) => api.updateUser({
      id: user.id, name, role, isActive: active,
      permissions: { ...perms, maxDiscountKind: limitKind, maxDiscountValue },
    }),
    onSuccess: (rows) => {
      store(rows);
      props.onClose();
    },
  });
  const busy = save.isPending;
  return (
    <FormDialog title={`${t("common.edit")}: ${user.username}`} busy={busy} ready={value !== null}
      onSubmit={() => { if (value !== null) save.mutate(value); }} onClose={props.onClose} error={save.error}
      submitLabel={t("common.save")} testId="edit-user-dialog">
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
                <input name="maxDiscountValue" inputMode="decimal" {...selectOnFocus}
                  value={limit} onChange={(e) => setLimit(e.target.value)} />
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
      onSubmit={() => save.mutate()} onClose={props.onClose} error={save.error} submitLabel={t("users.resetSecret")}>
      <SecretEntry kind={kind} secret={secret} disabled={busy} onChange={(k, s) => { setKind(k); setSecret(s); }} />
    </FormDialog>
  );
}
