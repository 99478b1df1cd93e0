// The customers page's rules that need no screen: which optional customer
// fields the shop shows, the empty customer and vehicle, the filters the list
// and the merge search send, who may delete or merge, and the short texts of
// a row and of a vehicle. Every rule on what may be saved is the back end's.
import { formatNumber } from "../format/format";
import type {
  CustomerData, CustomerDetail, CustomerFilter, CustomerRow, Role, Vehicle, VehicleData, VehicleType,
} from "../generated/bindings";
import { isRecord, numberOrNull } from "../ui/keptDrafts";

export const PAGE_STEP = 100;
export const SEARCH_DEBOUNCE_MS = 200;
export const PHONE_CHECK_DEBOUNCE_MS = 300;
/** Digits a typed mobile number needs before the duplicate check asks. */
export const PHONE_CHECK_DIGITS = 7;
export const MERGE_SEARCH_LIMIT = 50;
/** "Not seen for 60+ days". */
export const DORMANT_DAYS = 60;

const alwaysShown = ["phone", "address", "company"];
export const customerFieldModules: Readonly<Record<string, string>> = {
  vehicles: "vehicles",
  credit_limit: "credit",
  loyalty_card: "loyalty",
};

/** Whether the customer form or list shows the optional field `name` for this shop. */
export function customerFieldOn(name: string, modules: readonly string[], profileFields: readonly string[]): boolean {
  if (alwaysShown.includes(name)) return true;
  const module = customerFieldModules[name];
  if (module !== undefined) return modules.includes(module);
  return profileFields.includes(name);
}

/** The vehicle types in the order the forms offer them. */
export const vehicleTypes: readonly VehicleType[] = ["car", "bike", "suv", "van", "pickup", "truck", "rickshaw", "other"];

/** The "next change after" presets in km, with their button texts. */
export const intervalPresets: readonly { km: number; label: string }[] = [
  { km: 3000, label: "3k" },
  { km: 5000, label: "5k" },
  { km: 10000, label: "10k" },
];

/** A new customer as the form opens it. */
export function newCustomerData(): CustomerData {
  return {
    kind: "individual", name: "", companyName: "", phone: "", phone2: "", email: "", address: "", area: "", city: "",
    cnic: "", ntn: "", gstNumber: "", notes: "", salesPersonId: null, discountKind: "none", maxDiscountValue: 0,
    creditLimitPaisa: null, isActive: true,
  };
}

/**
 * The names under which a customer form keeps its draft: the customers
 * page's form, and the new customer of the counter's and the job board's
 * pickers, so that each opens again where it was left and nowhere else.
 */
export const CUSTOMER_FORM = "customerForm";
export const COUNTER_CUSTOMER_FORM = "counterCustomerForm";
export const JOB_CUSTOMER_FORM = "jobCustomerForm";

/**
 * A customer form as its user left it: the customer it was opened on (null
 * for a new one), the fields as typed and the percent box's text.
 */
export interface CustomerDraft {
  initial: CustomerDetail | null;
  data: CustomerData;
  percentText: string;
}

/** A stored customer draft, or null when it does not read as one. */
export function readCustomerDraft(stored: unknown): CustomerDraft | null {
  if (!isRecord(stored)) return null;
  const { initial, data, percentText } = stored;
  if (initial !== null && !(isRecord(initial) && typeof initial.id === "number" && isRecord(initial.data)
    && Array.isArray(initial.vehicles))) return null;
  if (!isRecord(data) || typeof data.name !== "string" || typeof data.phone !== "string") return null;
  if (typeof percentText !== "string") return null;
  return { initial: initial as CustomerDetail | null, data: { ...newCustomerData(), ...data } as CustomerData, percentText };
}

/** A new vehicle of customer `customerId` as the vehicle form opens it. */
export function newVehicleData(customerId: number): VehicleData {
  return {
    customerId, regNo: "", vehicleType: "car", make: "", model: "", modelYear: null, color: "", lastOdometerKm: null,
    intervalKm: null, notes: "", isActive: true,
  };
}

/**
 * The names under which a vehicle form keeps its draft: the counter's, and
 * that of each customer form (named after the form), so that a vehicle
 * opens again over the customer form it was typed in.
 */
export const COUNTER_VEHICLE_FORM = "counterVehicleForm";
export const vehicleFormOf = (customerForm: string) => `${customerForm}Vehicle`;

/** A vehicle form as its user left it: the customer, the vehicle it edits (null: a new one) and the fields as typed. */
export interface VehicleDraft {
  customerId: number;
  vehicle: Vehicle | null;
  data: VehicleData;
}

/** A stored vehicle draft, or null when it does not read as one. */
export function readVehicleDraft(stored: unknown): VehicleDraft | null {
  if (!isRecord(stored) || typeof stored.customerId !== "number") return null;
  const { customerId, vehicle, data } = stored;
  if (vehicle !== null && !(isRecord(vehicle) && typeof vehicle.id === "number" && isRecord(vehicle.data))) return null;
  if (!isRecord(data) || data.customerId !== customerId || typeof data.regNo !== "string") return null;
  if (!vehicleTypes.includes(data.vehicleType as VehicleType)) return null;
  if (![data.modelYear, data.lastOdometerKm, data.intervalKm].every(numberOrNull)) return null;
  return { customerId, vehicle: vehicle as Vehicle | null, data: { ...newVehicleData(customerId), ...data } as VehicleData };
}

/**
 * The vehicle a kept draft edits as the customer now has it (null for a new
 * one), or undefined when the draft no longer fits: another customer, or a
 * vehicle the customer no longer has.
 */
export function keptVehicleOf(draft: VehicleDraft, customer: Pick<CustomerDetail, "id" | "vehicles">): Vehicle | null | undefined {
  if (draft.customerId !== customer.id) return undefined;
  if (draft.vehicle === null) return null;
  const id = draft.vehicle.id;
  return customer.vehicles.find((v) => v.id === id);
}

/** The filter the customer list sends. */
export function customerFilter(input: { q: string; owes: boolean; notSeen: boolean; limit: number }): CustomerFilter {
  return {
    q: input.q, kind: null, salesPersonId: null, outstanding: input.owes, dormantDays: input.notSeen ? DORMANT_DAYS : null,
    today: null, includeInactive: false, limit: input.limit, offset: 0,
  };
}

/** The filter the merge dialog's search sends: inactive customers too, at most 50. */
export function mergeFilter(q: string): CustomerFilter {
  return {
    q, kind: null, salesPersonId: null, outstanding: false, dormantDays: null, today: null, includeInactive: true,
    limit: MERGE_SEARCH_LIMIT, offset: 0,
  };
}

/** What the merge search starts with: the kept customer's mobile number, or the name when there is none. */
export function mergeStartText(keep: Pick<CustomerRow, "phone" | "name">): string {
  return keep.phone.trim() !== "" ? keep.phone : keep.name;
}

/** The ticked ids after a tick or untick of `id`, in ticking order. */
export function toggleTick(ticked: readonly number[], id: number): number[] {
  return ticked.includes(id) ? ticked.filter((x) => x !== id) : [...ticked, id];
}

/** Whether the merge can be sent. */
export function mergeReady(ticked: readonly number[], reason: string, busy: boolean): boolean {
  return ticked.length > 0 && reason.trim().length >= 3 && !busy;
}

/** Whether the duplicate-phone check asks about this typed number. */
export function phoneWorthChecking(phone: string): boolean {
  return phone.replace(/\D/g, "").length >= PHONE_CHECK_DIGITS;
}

/** Who may do what on the customers page. */
export function customerAccess(role: Role | null | undefined): { canDelete: boolean; canMerge: boolean; canCsv: boolean } {
  const manager = role === "admin" || role === "manager";
  return { canDelete: manager, canMerge: role === "admin", canCsv: manager };
}

/** The list's "City" cell: area and city, blanks left out. */
export function placeText(area: string, city: string): string {
  return [area, city].map((s) => s.trim()).filter(Boolean).join(", ");
}

/** The colour class of a balance: red when the customer owes, green when the shop does. */
export function balanceClass(paisa: number): string {
  if (paisa > 0) return "owes";
  if (paisa < 0) return "in-credit";
  return "";
}

/** Make, model and year of a vehicle, joined by spaces. */
export function vehicleTitle(data: Pick<VehicleData, "make" | "model" | "modelYear">): string {
  return [data.make.trim(), data.model.trim(), data.modelYear != null ? String(data.modelYear) : ""].filter(Boolean).join(" ");
}

/** The reading at the right of a vehicle: the next-due km, else the odometer, else nothing. */
export function vehicleReading(v: Pick<Vehicle, "nextDueKm"> & { data: Pick<VehicleData, "lastOdometerKm"> }):
  { kind: "due"; km: string } | { kind: "odometer"; km: string } | null {
  if (v.nextDueKm != null) return { kind: "due", km: formatNumber(v.nextDueKm, 0) };
  if (v.data.lastOdometerKm != null) return { kind: "odometer", km: formatNumber(v.data.lastOdometerKm, 0) };
  return null;
}

/** The next-due reading the vehicle form shows: odometer + interval when both are set. */
export function nextDueKm(data: Pick<VehicleData, "lastOdometerKm" | "intervalKm">): number | null {
  if (data.lastOdometerKm == null || data.intervalKm == null) return null;
  return data.lastOdometerKm + data.intervalKm;
}

/** The customer after a change of the usual discount's kind: the value starts again at 0. */
export function changeDiscountKind(data: CustomerData, kind: CustomerData["discountKind"]): CustomerData {
  return kind === data.discountKind ? data : { ...data, discountKind: kind, maxDiscountValue: 0 };
}
