// The "New customer" of the customer picker, shared by the counter and the
// job board: the empty customer form in place of the picker. Each keeps its
// draft under its own name, so a form left by a lock opens again in the
// picker it was typed in.
import { useRef } from "react";
import type { CustomerDetail } from "../generated/bindings";
import type { NewCustomerForm } from "../ui/CustomerPicker";
import { useKeptDraft } from "../ui/keptDrafts";
import { CustomerFormDialog } from "./CustomerFormDialog";
import { COUNTER_CUSTOMER_FORM, JOB_CUSTOMER_FORM, readCustomerDraft } from "./logic";

/**
 * The empty customer form inside the picker, or the user's kept draft of it.
 * It may stay open after its first save to take vehicles; when it goes, the
 * customer saved last is picked with its first vehicle, and without a save
 * the picker returns.
 */
function NewCustomer(props: { keptAs: string; saved: (customerId: number, vehicleId: number | null) => void; cancel: () => void }) {
  const { found } = useKeptDraft(props.keptAs, readCustomerDraft);
  const last = useRef<CustomerDetail | null>(found?.initial ?? null);
  return (
    <CustomerFormDialog initial={found?.initial ?? null} kept={found} keptAs={props.keptAs}
      onSaved={(detail) => { last.current = detail; }}
      onClose={() => {
        const detail = last.current;
        if (detail) props.saved(detail.id, detail.vehicles[0]?.id ?? null);
        else props.cancel();
      }} />
  );
}

const pickerForm = (keptAs: string): NewCustomerForm => ({
  keptAs,
  render: (saved, cancel) => <NewCustomer keptAs={keptAs} saved={saved} cancel={cancel} />,
});

/** The counter's new customer. */
export const counterCustomerForm = pickerForm(COUNTER_CUSTOMER_FORM);
/** The job board's new customer. */
export const jobCustomerForm = pickerForm(JOB_CUSTOMER_FORM);
