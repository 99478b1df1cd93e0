// The navigation row's entries, in display order, each with at most one
// condition: a module that must be on, admin only, or a permission flag.
import type { AppStatus, Permissions } from "../generated/bindings";

export type NavIcon =
  | "home" | "clipboard" | "receipt" | "page" | "bell" | "package" | "people" | "boxes" | "wallet" | "chart" | "gear";

export interface NavEntry {
  path: string;
  /** A catalogue key, or an industry word (looked up with useTerm). */
  label: { key: string } | { term: string };
  icon: NavIcon;
  exact?: boolean;
  module?: string;
  adminOnly?: boolean;
  permission?: keyof Permissions;
}

export const navEntries: readonly NavEntry[] = [
  { path: "/", label: { key: "nav.home" }, icon: "home", exact: true },
  { path: "/job-cards", label: { key: "nav.jobCards" }, icon: "clipboard", module: "job_cards" },
  { path: "/pos", label: { key: "nav.pos" }, icon: "receipt" },
  { path: "/sales", label: { key: "nav.sales" }, icon: "page" },
  { path: "/due", label: { key: "nav.due" }, icon: "bell" },
  { path: "/products", label: { term: "products" }, icon: "package" },
  { path: "/customers", label: { term: "customers" }, icon: "people" },
  { path: "/inventory", label: { key: "nav.inventory" }, icon: "boxes" },
  { path: "/accounts", label: { key: "nav.accounts" }, icon: "wallet", permission: "canSeeExpenses" },
  { path: "/reports", label: { key: "nav.reports" }, icon: "chart", permission: "canSeeReports" },
  { path: "/settings", label: { key: "nav.settings" }, icon: "gear", adminOnly: true },
];

type NavStatus = Pick<AppStatus, "modules" | "permissions" | "session">;

/** The entries the signed-in user sees, in table order. */
export function visibleNavEntries(status: NavStatus): NavEntry[] {
  const isAdmin = status.session?.role === "admin";
  return navEntries.filter((e) => {
    if (e.module && !status.modules.includes(e.module as AppStatus["modules"][number])) return false;
    if (e.adminOnly && !isAdmin) return false;
    if (e.permission && !isAdmin && status.permissions?.[e.permission] !== true) return false;
    return true;
  });
}
