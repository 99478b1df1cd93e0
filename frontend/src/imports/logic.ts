// The CSV buttons' pure rules: the proposed export file name, what the
// preview lets the person do, and the columns each list's file carries.

export const productColumns = [
  "code", "barcode", "name", "name_2", "kind", "category", "brand", "unit", "retail_price", "discounted_price",
  "cost_price", "reorder_point", "oil_grade", "rack_location", "part_number", "tyre_size", "active",
] as const;

export const customerColumns = [
  "name", "company", "phone", "phone2", "email", "address", "area", "city", "cnic", "ntn", "kind", "credit_limit",
  "reg_no", "vehicle_type", "make", "model", "model_year", "odometer_km",
] as const;

/** "customers-2026-12-12.csv": the list's name and the computer's date in UTC. */
export function exportFileName(name: string, now: Date): string {
  return `${name}-${now.toISOString().slice(0, 10)}.csv`;
}

/** Import is offered for a preview with rows and without issues, and not while one runs. */
export function canImport(preview: { rows: number; issues: readonly unknown[] }, running: boolean): boolean {
  return preview.rows > 0 && preview.issues.length === 0 && !running;
}
