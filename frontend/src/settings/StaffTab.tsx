// The shop's staff: service men, sales persons, mechanics and washers who
// appear on invoices; some of them may also sign in as users. A member's
// form keeps what was typed as the user's draft while it holds changes; it
// opens again on the same member (or as a new one), not on one since gone.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { formatDate } from "../format/format";
import type { StaffData, StaffMember, StaffRole } from "../generated/bindings";
import { api } from "../api/commands";
import { Field } from "../ui/Field";
import { queryKeys } from "../api/queryClient";
import { FormDialog } from "../ui/Dialog";
import { ListSection } from "../ui/ListSection";
import { Check } from "../ui/Check";
import { DateField } from "../format/DateField";
import { activeRegion, dateFormatOf } from "../format/region";
import { useSubmit } from "../ui/useSubmit";
import { useMarkedBoxes } from "../ui/markedBoxes";
import { isRecord, numberOrNull, useKeepWhileChanged, useKeptDraft } from "../ui/keptDrafts";
import { formChanged } from "../ui/discardGuard";

const roleOrder: StaffRole[] = ["service_man", "sales_person", "mechanic", "washer", "other"];

const STAFF_FORM = "staffForm";

/** A staff member's form as its user left it: the member it edits (none: a new one) and what was typed. */
export interface StaffDraft {
  memberId: number | null;
  data: StaffData;
}

/** A stored staff form, or null when it does not read as one. */
export function readStaffDraft(stored: unknown): StaffDraft | null {
  if (!isRecord(stored) || !numberOrNull(stored.memberId) || !isRecord(stored.data)) return null;
  const d = stored.data;
  const texts = [d.name, d.phone, d.cnic].every((v) => typeof v === "string");
  if (!texts || !roleOrder.includes(d.role as StaffRole) || !numberOrNull(d.userId) || typeof d.isActive !== "boolean") return null;
  if (d.joiningDate !== null && typeof d.joiningDate !== "string") return null;
  const data: StaffData = {
    name: d.name as string, role: d.role as StaffRole, phone: d.phone as string, cnic: d.cnic as string,
    userId: d.userId, joiningDate: d.joiningDate, isActive: d.isActive,
  };
  return { memberId: stored.memberId, data };
}

const newMember: StaffData = {
  name: "", role: "service_man", phone: "", cnic: "", userId: null, joiningDate: null, isActive: true,
};

export function StaffTab() {
  const { t } = useTranslation();
  const staff = useQuery({ queryKey: queryKeys.staff(true), queryFn: () => api.listStaff(true) });
  // The user's kept form opens again: a new member at once, a member's edit once the list shows it is still there.
  const draft = useKeptDraft(STAFF_FORM, readStaffDraft);
  const [waiting, setWaiting] = useState(draft.found);
  const [editing, setEditing] = useState<{ member: StaffMember | null; kept?: StaffDraft } | null>(
    () => (draft.found && draft.found.memberId === null ? { member: null, kept: draft.found } : null));
  const { forget } = draft;
  useEffect(() => {
    if (!waiting || waiting.memberId === null || !staff.data) return;
    const member = staff.data.find((m) => m.id === waiting.memberId);
    if (member) setEditing({ member, kept: waiting });
    else forget();
    setWaiting(null);
  }, [waiting, staff.data, forget]);
  return (
    <ListSection testId="staff-tab" title={t("staff.title")} addLabel={t("staff.add")} onAdd={() => setEditing({ member: null })}
      note={t("staff.hint")} error={staff.error}
      columns={[t("staff.name"), t("staff.role"), t("staff.phone"), t("staff.user"), t("staff.joiningDate")]}
      rows={staff.data?.map((m) => (
        <tr key={m.id} className={m.data.isActive ? undefined : "muted"} data-testid="staff-row">
          <td>{m.data.name}</td>
          <td>{t(`staff.roles.${m.data.role}`)}</td>
          <td className="mono">{m.data.phone}</td>
          <td>{m.userName ?? "—"}</td>
          <td>{m.data.joiningDate ? formatDate(m.data.joiningDate) : ""}</td>
          <td><button type="button" onClick={() => setEditing({ member: m })}>{t("common.edit")}</button></td>
        </tr>
      ))}>
      {editing && <StaffDialog member={editing.member} kept={editing.kept} onClose={() => setEditing(null)} />}
    </ListSection>
  );
}

function StaffDialog(props: { member: StaffMember | null; kept?: StaffDraft; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const users = useQuery({ queryKey: queryKeys.users(), queryFn: () => api.listUsers() });
  const start = props.member?.data ?? newMember;
  const [data, setData] = useState<StaffData>(props.kept?.data ?? start);
  const draft = useKeptDraft(STAFF_FORM, readStaffDraft);
  const changed = formChanged(start, data);
  const memberId = props.member?.id ?? null;
  const close = useKeepWhileChanged(draft, changed ? { memberId, data } : null, props.onClose);
  // A joining date that does not read is refused where it is typed and holds the save.
  const { anyInvalid: dateUnread, validity } = useMarkedBoxes();
  const save = useSubmit({
    mutationFn: () => api.saveStaff(props.member?.id ?? null, data),
    onSuccess: (rows) => {
      client.setQueryData(queryKeys.staff(true), rows);
      // The counter and other screens read the list without inactive members.
      void client.invalidateQueries({ queryKey: queryKeys.staff(false), exact: true });
      close();
    },
  });
  const busy = save.isPending;
  const set = (patch: Partial<StaffData>) => setData({ ...data, ...patch });
  const named = data.name.trim() !== "";
  const blocked = !named ? t("validation.nameNeeded") : dateUnread ? t("validation.fixMarked") : null;
  return (
    <FormDialog kept={{ texts: draft.texts, back: props.kept != null }} title={props.member ? t("staff.edit") : t("staff.add")} busy={busy} ready={named && !dateUnread} blocked={blocked}
      onSubmit={() => save.mutate()} onClose={close} error={save.error} submitLabel={t("common.save")}
      testId="staff-dialog" dirty={changed || dateUnread}>
      <fieldset disabled={busy}>
        <Field label={t("staff.name")}>
          <input autoFocus name="name" value={data.name} onChange={(e) => set({ name: e.target.value })} />
        </Field>
        <Field label={t("staff.role")}>
          <select name="role" value={data.role} onChange={(e) => set({ role: e.target.value as StaffRole })}>
            {roleOrder.map((r) => <option key={r} value={r}>{t(`staff.roles.${r}`)}</option>)}
          </select>
        </Field>
        <Field label={t("staff.user")}>
          <select name="userId" value={data.userId ?? ""}
            onChange={(e) => set({ userId: e.target.value === "" ? null : Number(e.target.value) })}>
            <option value="">{t("staff.noUser")}</option>
            {(users.data ?? []).map((u) => <option key={u.id} value={u.id}>{u.name}</option>)}
          </select>
        </Field>
        <Field label={t("staff.phone")}>
          <input name="phone" inputMode="tel" value={data.phone} onChange={(e) => set({ phone: e.target.value })} />
        </Field>
        <Field label={t("staff.cnic")}>
          <input name="cnic" value={data.cnic} onChange={(e) => set({ cnic: e.target.value })} />
        </Field>
        <Field label={t("staff.joiningDate")}
          error={dateUnread ? t("validation.dateAs", { format: dateFormatOf(activeRegion().dateFormat) }) : undefined}>
          <DateField optional name="joiningDate" value={data.joiningDate ?? ""} onValidity={validity("joiningDate")}
            onChange={(v) => set({ joiningDate: v === "" ? null : v })} />
        </Field>
        <Check checked={data.isActive} onChange={(on) => set({ isActive: on })} label={t("common.active")} />
      </fieldset>
    </FormDialog>
  );
}
