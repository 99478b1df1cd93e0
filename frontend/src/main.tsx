// The page's entry: the catalogue, the result cache, the hash router (in its
// data mode, whose blocker holds a move away from a form with changes) and
// the print host around the root, mounted once into #root.
import "@fontsource/inter/400.css";
import "@fontsource/inter/500.css";
import "@fontsource/inter/600.css";
import "@fontsource/inter/700.css";
import "./urdu-font.css";
import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClientProvider } from "@tanstack/react-query";
import { I18nextProvider } from "react-i18next";
import { createHashRouter, RouterProvider } from "react-router-dom";
import { i18n } from "./i18n/i18n";
import { PrintHost } from "./print/PrintHost";
import { queryClient } from "./api/queryClient";
import { Root } from "./shell/Root";

// The browser's own context menu is off for the whole page.
document.addEventListener("contextmenu", (e) => e.preventDefault());

// Every address is the root's: the signed-in frame routes below it.
const router = createHashRouter([{
  path: "*",
  element: (
    <PrintHost>
      <Root />
    </PrintHost>
  ),
}]);

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <I18nextProvider i18n={i18n}>
      <QueryClientProvider client={queryClient}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </I18nextProvider>
  </StrictMode>,
);
