// Small line glyphs drawn inline beside texts (the system fonts of a counter
// computer may have no emoji): a car, a copy mark, a warning triangle, a person
// and a padlock.
const paths = {
  car: "M3 16v-4l2-5h14l2 5v4zM3 16v2h3v-2M18 16v2h3v-2M7 13h.01M17 13h.01M5 12h14",
  copy: "M9 9h11v11H9zM5 15H4V4h11v1",
  warning: "M12 3l10 18H2zM12 10v5M12 18h.01",
  person: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4 21v-1a8 8 0 0 1 16 0v1",
  lock: "M6 11h12v10H6zM8 11V7a4 4 0 0 1 8 0v4M12 15v2",
} as const;

export function Glyph({ name, size = 16 }: { name: keyof typeof paths; size?: number }) {
  return (
    <svg className="glyph" width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor"
      strokeWidth={2} strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <path d={paths[name]} />
    </svg>
  );
}
