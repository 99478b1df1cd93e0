// The product form's state, changed only through the actions below: the
// product as typed, the picture change, the boxes marked unreadable, and the
// texts of the two boxes that keep what was typed beside the number sent.
// Nothing here checks what the back end checks; the save waits only for a
// name and for every box to read.
import { formatQty } from "../format/format";
import type {
  CommissionKind, ImageChange, MembershipPlan, ProductData, ProductDetail, ProductKind, ProductInput, ProductRow,
} from "../generated/bindings";
import { formChanged } from "../ui/discardGuard";
import { isRecord } from "../ui/keptDrafts";
import { markBox, unmarkPrefix } from "../ui/markedBoxes";
import {
  basisPointsText, changeKind, choosePlan, decimalText, newProductData, percentBasisPoints, reorderMilli, setPackagePrice,
  withSupply,
} from "./logic";

export interface ProductFormState {
  /** The product as the form opened it: a change from it asks before it is thrown away. */
  start: ProductData;
  data: ProductData;
  image: ImageChange;
  /** The last picture chosen was over the size limit and was not taken. */
  imageTooLarge: boolean;
  /** The boxes that do not read, by key ("retailPrice", "variant:…", "pack:…"). */
  invalid: ReadonlySet<string>;
  /** The reorder and commission percentage boxes as typed. */
  texts: { reorder: string; percent: string };
}

export type ProductFormAction =
  | { type: "patch"; fields: Partial<ProductData> }
  | { type: "change"; change: (data: ProductData) => ProductData }
  | { type: "kind"; kind: ProductKind }
  | { type: "packagePrice"; vehicleType: string; price: number | null }
  | { type: "plan"; plan: string }
  | { type: "membership"; fields: Partial<MembershipPlan> }
  | { type: "addSupply"; row: ProductRow; qtyMilli: number }
  | { type: "supplyQty"; variantId: number; qtyMilli: number }
  | { type: "removeSupply"; variantId: number }
  | { type: "reorderText"; text: string }
  | { type: "percentText"; text: string }
  | { type: "commissionKind"; kind: CommissionKind }
  | { type: "image"; image: ImageChange }
  | { type: "imageTooLarge"; tooLarge: boolean }
  | { type: "validity"; key: string; valid: boolean }
  | { type: "dropValidity"; prefix: string };

/** The form as it opens on `detail` (a new product without one). */
export function initialProductForm(detail: ProductDetail | null): ProductFormState {
  const start = detail ? { ...newProductData(), ...detail.data } : newProductData();
  return {
    start, data: start, image: { kind: "keep" }, imageTooLarge: false, invalid: new Set(),
    texts: { reorder: start.reorderPointMilli ? formatQty(start.reorderPointMilli) : "", percent: basisPointsText(start.commissionValue) },
  };
}

function withData(state: ProductFormState, data: ProductData): ProductFormState {
  return { ...state, data };
}

export function productFormReducer(state: ProductFormState, action: ProductFormAction): ProductFormState {
  const { data } = state;
  switch (action.type) {
    case "patch":
      return withData(state, { ...data, ...action.fields });
    case "change":
      return withData(state, action.change(data));
    case "kind":
      return withData(state, changeKind(data, action.kind));
    case "packagePrice":
      return withData(state, setPackagePrice(data, action.vehicleType, action.price));
    case "plan":
      return withData(state, { ...data, membership: choosePlan(data.membership, action.plan) });
    case "membership":
      return data.membership ? withData(state, { ...data, membership: { ...data.membership, ...action.fields } }) : state;
    case "addSupply":
      return withData(state, { ...data, packageSupplies: withSupply(data.packageSupplies ?? [], action.row, action.qtyMilli) });
    case "supplyQty":
      return withData(state, {
        ...data,
        packageSupplies: (data.packageSupplies ?? []).map((s) => (s.variantId === action.variantId ? { ...s, qtyMilli: action.qtyMilli } : s)),
      });
    case "removeSupply":
      return withData(state, { ...data, packageSupplies: (data.packageSupplies ?? []).filter((s) => s.variantId !== action.variantId) });
    case "reorderText":
      return {
        ...state, texts: { ...state.texts, reorder: decimalText(action.text) },
        data: { ...data, reorderPointMilli: reorderMilli(action.text) },
      };
    case "percentText":
      return {
        ...state, texts: { ...state.texts, percent: decimalText(action.text) },
        data: { ...data, commissionValue: percentBasisPoints(action.text) },
      };
    case "commissionKind":
      // A new kind starts from nothing: the old value, its text and its unreadable box go.
      return {
        ...dropValidity(state, "commission"), texts: { ...state.texts, percent: "0" },
        data: { ...data, commissionKind: action.kind, commissionValue: 0 },
      };
    case "image":
      return { ...state, image: action.image, imageTooLarge: action.image.kind === "remove" ? false : state.imageTooLarge };
    case "imageTooLarge":
      return state.imageTooLarge === action.tooLarge ? state : { ...state, imageTooLarge: action.tooLarge };
    case "validity":
      return withInvalid(state, markBox(state.invalid, action.key, action.valid));
    case "dropValidity":
      return dropValidity(state, action.prefix);
  }
}

/** The same state when the marks did not change, so a box reporting on every draw costs no new draw. */
function withInvalid(state: ProductFormState, invalid: ReadonlySet<string>): ProductFormState {
  return invalid === state.invalid ? state : { ...state, invalid };
}

function dropValidity(state: ProductFormState, prefix: string): ProductFormState {
  return withInvalid(state, unmarkPrefix(state.invalid, prefix));
}

/** Whether the action changes what would be saved (and so takes back the last refusal). */
export function changesProduct(action: ProductFormAction): boolean {
  return action.type !== "validity" && action.type !== "dropValidity" && action.type !== "imageTooLarge";
}

/** Why the save waits, as a text key, or null when it may go. */
export function saveHeldBy(state: ProductFormState): "validation.nameNeeded" | "validation.fixMarked" | null {
  if (state.data.name.trim() === "") return "validation.nameNeeded";
  return state.invalid.size > 0 ? "validation.fixMarked" : null;
}

/** Whether closing the form would throw something away. */
export function productFormDirty(state: ProductFormState): boolean {
  return state.invalid.size > 0 || state.image.kind !== "keep" || formChanged(state.start, state.data);
}

/** What the save sends: the product with its name trimmed, and the picture change. */
export function productToSave(state: ProductFormState): ProductInput {
  return { data: { ...state.data, name: state.data.name.trim() }, image: state.image };
}

/** What the product form keeps for its user while it holds changes: the product it opened on, and what was typed. */
export interface ProductDraft {
  detail: ProductDetail | null;
  data: ProductData;
  image: ImageChange;
  texts: { reorder: string; percent: string };
}

/** The kept drafts' name of the product form. */
export const PRODUCT_FORM = "productForm";

export function productDraft(detail: ProductDetail | null, state: ProductFormState): ProductDraft {
  return { detail, data: state.data, image: state.image, texts: state.texts };
}


/** A kept product form read back; null for anything this page cannot open again as it was. */
export function readProductDraft(stored: unknown): ProductDraft | null {
  if (!isRecord(stored)) return null;
  const { detail, data, image, texts } = stored;
  if (detail !== null && !(isRecord(detail) && typeof detail.id === "number" && isRecord(detail.data))) return null;
  if (!isRecord(data) || typeof data.name !== "string" || typeof data.kind !== "string") return null;
  if (!isRecord(image) || !["keep", "remove", "set"].includes(image.kind as string)) return null;
  if (!isRecord(texts) || typeof texts.reorder !== "string" || typeof texts.percent !== "string") return null;
  return stored as unknown as ProductDraft;
}

/**
 * The form opened again on a kept draft: its start is the product as the
 * form first opened on it, so what was typed still counts as a change.
 */
export function reopenedProductForm(draft: ProductDraft): ProductFormState {
  const opened = initialProductForm(draft.detail);
  return { ...opened, data: { ...opened.start, ...draft.data }, image: draft.image, texts: draft.texts };
}
