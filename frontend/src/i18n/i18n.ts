// The page's one text catalogue, installed once before the first screen is
// drawn: English only, "{{name}}" placeholders filled from the caller's
// values or else from the regional default variables, "_one"/"_other"
// plural pairs chosen by `count`, and texts inserted as plain text (React
// escapes them; the catalogue never holds markup).
import i18next, { type TFunction } from "i18next";
import { catalogueVariables } from "../format/region";
import { en } from "./en";

export const i18n = i18next.createInstance();

void i18n.init({
  lng: "en",
  fallbackLng: "en",
  supportedLngs: ["en"],
  // Keys come from the back end too; only "." separates their names.
  nsSeparator: false,
  resources: { en: { translation: en } },
  initAsync: false,
  returnNull: false,
  showSupportNotice: false,
  returnObjects: false,
  interpolation: {
    escapeValue: false,
    // The same object that applyRegion updates in place, so texts rendered
    // after a change of region carry the new tax words and symbol.
    defaultVariables: catalogueVariables,
  },
});

/** Translates a key: the text with its placeholders filled, or the key itself when missing. */
export const t: TFunction = i18n.t.bind(i18n);

/** True when the catalogue holds a text (not a namespace) under `key`. */
export function hasText(key: string): boolean {
  if (!key || !i18n.exists(key)) return false;
  const value = i18n.getResource("en", "translation", key);
  return typeof value === "string";
}
