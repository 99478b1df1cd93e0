// The application status as the screens read it, and the helpers built on
// it: whether a module is on, and the industry's words.
import { createContext, useCallback, useContext } from "react";
import { useTranslation } from "react-i18next";
import type { AppStatus } from "../generated/bindings";
import { termKeys } from "./logic";

export const AppStatusContext = createContext<AppStatus | null>(null);

/** The application status (null outside the root's ready states). */
export function useAppStatus(): AppStatus | null {
  return useContext(AppStatusContext);
}

/** True when the business module `id` is switched on; false without a status. */
export function useModuleOn(id: string): boolean {
  const status = useAppStatus();
  return !!status && (status.modules as string[]).includes(id);
}

/**
 * The industry-word translator: term("products") reads "Parts" in a
 * spare-parts shop and "Products" where the industry has no word of its own.
 */
export function useTerm(): (word: string) => string {
  const { t } = useTranslation();
  const industry = useAppStatus()?.industry ?? "";
  return useCallback((word: string) => t(termKeys(industry, word)), [t, industry]);
}
