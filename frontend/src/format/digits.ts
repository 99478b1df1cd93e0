// Digits as a number box reads them. A keyboard set to Urdu or Arabic types
// the Eastern Arabic digits (۰۱۲۳۴۵۶۷۸۹, U+06F0–U+06F9) or the Arabic-Indic
// ones (٠١٢٣٤٥٦٧٨٩, U+0660–U+0669); every box that reads a number, an
// amount, a quantity or a date passes its text through here first, so those
// digits mean what 0–9 mean and no box refuses them.

const ARABIC_INDIC_ZERO = 0x0660;
const EASTERN_ARABIC_ZERO = 0x06f0;

/** `text` with every Arabic-Indic and Eastern Arabic digit written as its digit 0–9; other characters as they are. */
export function westernDigits(text: string): string {
  return text.replace(/[\u0660-\u0669\u06f0-\u06f9]/g, (d) => {
    const code = d.charCodeAt(0);
    return String(code - (code >= EASTERN_ARABIC_ZERO ? EASTERN_ARABIC_ZERO : ARABIC_INDIC_ZERO));
  });
}
