// The filter selects a report offers (the fields its catalogue entry names:
// customer, user, staff, category, brand, supplier), each filled from its own
// list only when offered.
import { useQuery } from "@tanstack/react-query";
import { useTranslation } from "react-i18next";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import { useAppStatus, useTerm } from "../shell/status";
import type { Choices, FilterField } from "./logic";

export function ReportFilters(props: {
  fields: readonly FilterField[]; choices: Choices; onChoose: (f: FilterField, v: number | null) => void;
}) {
  const { t } = useTranslation();
  const term = useTerm();
  const status = useAppStatus();
  const { fields } = props;
  const wants = (f: FilterField) => fields.includes(f);
  const customerFilter = {
    q: "", kind: null, salesPersonId: null, outstanding: false, dormantDays: null, today: null, includeInactive: true,
    limit: 300, offset: 0,
  };
  const customers = useQuery({
    queryKey: queryKeys.customers(customerFilter), queryFn: () => api.searchCustomers(customerFilter),
    enabled: wants("customer"),
  });
  const staff = useQuery({ queryKey: queryKeys.staff(true), queryFn: () => api.listStaff(true), enabled: wants("staff") });
  const lookups = useQuery({
    queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups(),
    enabled: wants("category") || wants("brand") || wants("supplier"),
  });
  const optionsOf = (f: FilterField): { id: number; name: string }[] => {
    switch (f) {
      case "customer": return (customers.data?.rows ?? []).map((c) => ({ id: c.id, name: c.name }));
      case "user": return (status?.users ?? []).map((u) => ({ id: u.id, name: u.name }));
      case "staff": return (staff.data ?? []).map((s) => ({ id: s.id, name: s.data.name }));
      case "category":
        return (lookups.data?.categories ?? []).map((c) => ({ id: c.id, name: c.parentId ? `— ${c.name}` : c.name }));
      case "brand": return (lookups.data?.brands ?? []).map((b) => ({ id: b.id, name: b.name }));
      case "supplier": return lookups.data?.suppliers ?? [];
    }
  };
  if (fields.length === 0) return null;
  return (
    <div className="report-filters">
      {fields.map((f) => (
        <label key={f} className="inline-field">
          <span>{f === "customer" ? term("customer") : t(`reports.filters.${f}`)}</span>
          <select name={`filter-${f}`} value={props.choices[f] ?? ""} data-testid={`report-filter-${f}`}
            onChange={(e) => props.onChoose(f, e.target.value === "" ? null : Number(e.target.value))}>
            <option value="">
              {f === "customer" ? t("reports.allOf", { what: term("customers").toLowerCase() }) : t(`reports.filtersAll.${f}`)}
            </option>
            {optionsOf(f).map((o) => <option key={o.id} value={o.id}>{o.name}</option>)}
          </select>
        </label>
      ))}
    </div>
  );
}
