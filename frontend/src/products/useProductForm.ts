// The product form's state in its reducer, bound to the lists it chooses
// from (the result cache's, so a refetch changes the choices and never what
// was typed) and to its save. A change of the product takes back the last
// refusal; a box saying whether it reads does not. A kept draft opens the
// form again as it was left.
import { useQuery } from "@tanstack/react-query";
import { useCallback, useReducer } from "react";
import { api } from "../api/commands";
import { queryKeys } from "../api/queryClient";
import type { ProductDetail, ProductInput } from "../generated/bindings";
import { useSubmit } from "../ui/useSubmit";
import {
  changesProduct, initialProductForm, productFormReducer, reopenedProductForm, type ProductDraft, type ProductFormAction,
} from "./productForm";

export function useProductForm(detail: ProductDetail | null, onSaved: (saved: ProductDetail) => void, kept?: ProductDraft) {
  const [state, dispatch] = useReducer(productFormReducer, null,
    () => (kept ? reopenedProductForm(kept) : initialProductForm(detail)));
  const lookups = useQuery({ queryKey: queryKeys.productLookups(), queryFn: () => api.productLookups() });
  const save = useSubmit({
    mutationFn: (input: ProductInput) => api.saveProduct(detail?.id ?? null, input),
    onSuccess: onSaved,
  });
  const { reset } = save;
  const change = useCallback((action: ProductFormAction) => {
    dispatch(action);
    if (changesProduct(action)) reset();
  }, [reset]);
  // Stable, since a box reports its validity from an effect that follows its callback.
  const markValid = useCallback((key: string, valid: boolean) => dispatch({ type: "validity", key, valid }), []);
  const dropValidity = useCallback((prefix: string) => dispatch({ type: "dropValidity", prefix }), []);
  return { state, change, markValid, dropValidity, lookups, save };
}
