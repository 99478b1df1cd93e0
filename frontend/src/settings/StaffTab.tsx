// The shop's staff: service men, sales persons, mechanics and washers who
// appear on invoices; some of them may also sign in as users.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useState } from "react";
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

const roleOrder: StaffRole[] = ["service_man", "sales_person", "mechanic", "washer", "other"];

const newMember: StaffData = {
  name: "", role: "service_man", phone: "", cnic: "", userId: null, joiningDate: null, isActive: true,
};

export function StaffTab() {
  const { t } = useTranslation();
  const staff = useQuery({ queryKey: queryKeys.staff(true), queryFn: () => api.listStaff(true) });
  const [editing, setEditing] = useState<{ member: StaffMember | null } | null>(null);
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
      {editing && <StaffDialog member={editing.member} onClose={() => setEditing(null)} />}
    </ListSection>
  );
}

function StaffDialog(props: { member: StaffMember | null; onClose: () => void }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const users = useQuery({ queryKey: queryKeys.users(), queryFn: () => api.listUsers() });
  const [data, setData] = useState<StaffData>(props.member?.data ?? newMember);
  // A joining date that does not read is refused where it is typed and holds the save.
  const { anyInvalid: dateUnread, validity } = useMarkedBoxes();
  const save = useSubmit({
    mutationFn: () => api.saveStaff(props.member?.id ?? null, data),
    onSuccess: (rows) => {
      client.setQueryData(queryKeys.staff(true), rows);
      // The counter and other screens read the list without inactive members.
      void client.invalidateQueries({ queryKey: queryKeys.staff(false), exact: true });
      props.onClose();
    },
  });
  const busy = save.isPending;
  const set = (patch: Partial<StaffData>) => setData({ ...data, ...patch });
  const named = data.name.trim() !== "";
  const blocked = !named ? t("validation.nameNeeded") : dateUnread ? t("validation.fixMarked") : null;
  return (
    <FormDialog title={props.member ? t("staff.edit") : t("staff.add")} busy={busy} ready={named && !dateUnread} blocked={blocked}
      onSubmit={() => save.mutate()} onClose={props.onClose} error={save.error} submitLabel={t("common.save")}
      testId="staff-dialog">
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
