// The "New customer" of the customer picker, shared by the counter and the
// job board: the empty customer form in place of the picker.
import { useRef } from "react";
import type { CustomerDetail } from "../generated/bindings";
import type { NewCustomerForm } from "../ui/CustomerPicker";
import { CustomerFormDialog } from "./CustomerFormDialog";

/**
 * The empty customer form inside the picker. It may stay open after its
 * first save to take vehicles; when it goes, the customer saved last is
 * picked with its first vehicle, and without a save the picker returns.
 */
function NewCustomer(props: { saved: (customerId: number, vehicleId: number | null) => void; cancel: () => void }) {
  const last = useRef<CustomerDetail | null>(null);
  return (
    <CustomerFormDialog initial={null} onSaved={(detail) => { last.current = detail; }}
      onClose={() => {
        const detail = last.current;
        if (detail) props.saved(detail.id, detail.vehicles[0]?.id ?? null);
        else props.cancel();
      }} />
  );
}

export const newCustomerForm: NewCustomerForm = (saved, cancel) => <NewCustomer saved={saved} cancel={cancel} />;
