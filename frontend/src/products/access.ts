import { useAppStatus } from "../shell/status";

/** Whether the signed-in user may change the catalogue (admins always may). */
export function useCanEditCatalogue(): boolean {
  return useAppStatus()?.permissions?.canAddInventory ?? false;
}
