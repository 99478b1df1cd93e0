// Renders a screen the way the app holds it: the catalogue texts, a fresh
// query cache, the kept drafts and counter bills and, when given, the
// application status and an address (in the router's data mode, as the page).
import { configure, render, type RenderResult } from "@testing-library/react";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { createMemoryRouter, RouterProvider } from "react-router-dom";
import { i18n } from "../i18n/i18n";
import type { AppStatus } from "../shell/appStatus";
import { makeQueryClient } from "../api/queryClient";
import { AppStatusContext } from "../shell/status";
import { KeptBillsProvider, type KeptBills } from "../pos/keptBill";
import { KeptDraftsProvider, type KeptDrafts } from "../ui/keptDrafts";

// The suite runs beside builds on a shared machine: a screen's first answer
// may take more than the library's default second to show.
configure({ asyncUtilTimeout: 5000 });

export interface RenderOptions {
  /** The status the screen reads through useAppStatus (a partial record is enough). */
  status?: Partial<AppStatus>;
  /** The address the screen opens on; without one there is no router. */
  route?: string;
  /** The navigation state of that address. */
  routeState?: unknown;
  client?: QueryClient;
  /** The program's kept drafts; a fresh store when not given. */
  keptDrafts?: KeptDrafts;
  /** The program's kept counter bills; those of the kept drafts when not given. */
  keptBills?: KeptBills;
}

/** Renders `node` with the app's providers; answers the render result and the query cache. */
export function renderScreen(node: ReactNode, options: RenderOptions = {}): RenderResult & { client: QueryClient } {
  const client = options.client ?? makeQueryClient();
  let tree = (
    <KeptDraftsProvider drafts={options.keptDrafts}>
      <KeptBillsProvider bills={options.keptBills}>{node}</KeptBillsProvider>
    </KeptDraftsProvider>
  );
  if (options.status) {
    tree = <AppStatusContext.Provider value={options.status as AppStatus}>{tree}</AppStatusContext.Provider>;
  }
  if (options.route !== undefined) {
    const at = new URL(options.route, "http://page");
    const entry = { pathname: at.pathname, search: at.search, state: options.routeState ?? null };
    const router = createMemoryRouter([{ path: "*", element: tree }], { initialEntries: [entry] });
    tree = <RouterProvider router={router} />;
  }
  const result = render(
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={client}>{tree}</QueryClientProvider>
    </I18nextProvider>,
  );
  return { ...result, client };
}
