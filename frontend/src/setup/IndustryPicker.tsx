// The business-type cards of the setup wizard, grouped and searchable.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { filterIndustries } from "./logic";
import type { IndustryCard } from "../generated/bindings";
import "./industryPicker.css";

// Line drawings of the business types, drawn inline: a counter computer may
// have no colour emoji font.
const iconPaths: Record<string, string> = {
  droplet: "M12 3c-4 5-6 8-6 11a6 6 0 0 0 12 0c0-3-2-6-6-11z",
  "circle-dot": "M12 3a9 9 0 1 0 0 18 9 9 0 0 0 0-18zM12 9a3 3 0 1 0 0 6 3 3 0 0 0 0-6z",
  wrench: "M14.7 6.3a4 4 0 0 0-5.4 5.1L3 17.7 6.3 21l6.3-6.3a4 4 0 0 0 5.1-5.4l-2.5 2.5-2.8-.7-.7-2.8z",
  sparkles: "M11 3l1.8 5.2L18 10l-5.2 1.8L11 17l-1.8-5.2L4 10l5.2-1.8zM19 14l.8 2.2L22 17l-2.2.8L19 20l-.8-2.2L16 17l2.2-.8z",
  cog: "M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM12 5a7 7 0 1 0 0 14 7 7 0 0 0 0-14zM12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9 7 7M17 17l2.1 2.1M4.9 19.1 7 17M17 7l2.1-2.1",
  bike: "M5 18a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM19 18a3 3 0 1 0 0-6 3 3 0 0 0 0 6zM5 15l4-7h5l5 7M9 8l3 7h2M14 8h3",
  "shopping-basket": "M3 10h18l-2 10H5zM7 10l4-6M17 10l-4-6M9 14v3M12 14v3M15 14v3",
  store: "M3 9l2-5h14l2 5zM3 9a3 3 0 0 0 6 0 3 3 0 0 0 6 0 3 3 0 0 0 6 0M5 12v9h14v-9M10 21v-5h4v5",
  shirt: "M8 3 3 6l2 5 3-1v11h8V10l3 1 2-5-5-3a4 4 0 0 1-8 0z",
  smartphone: "M7 2h10a1 1 0 0 1 1 1v18a1 1 0 0 1-1 1H7a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1zM11 18h2",
  hammer: "M13 3h5l3 3-3 3-2-2-9 9-3-3 9-9-2-2zM4 21l3-3",
  "shopping-bag": "M5 7h14l-1 14H6zM9 7a3 3 0 0 1 6 0v2M9 7v2",
};

/** The card's icon; an unknown name shows the shopping bag. */
export function industryIcon(name: string, size = 28) {
  return (
    <svg width={size} height={size} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.7}
      strokeLinecap="round" strokeLinejoin="round" aria-hidden="true" data-icon={name in iconPaths ? name : "shopping-bag"}>
      <path d={iconPaths[name] ?? iconPaths["shopping-bag"]} />
    </svg>
  );
}

export function IndustryPicker(props: {
  cards: IndustryCard[];
  value: string;
  onChoose: (card: IndustryCard) => void;
  error?: string;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState("");
  const text = (c: IndustryCard) => `${t(`industries.${c.id}.name`)} ${t(`industries.${c.id}.description`)}`;
  const shown = filterIndustries(props.cards, query, text);
  return (
    <div className="industry-picker">
      <p>{t("setup.businessIntro")}</p>
      <input type="search" autoFocus placeholder={t("setup.searchIndustry")} value={query}
        aria-label={t("setup.searchIndustry")} onChange={(e) => setQuery(e.target.value)} />
      {props.error && <div className="field-error" role="alert">{t(props.error)}</div>}
      {shown.length === 0 && <p>{t("setup.noIndustry")}</p>}
      {["automotive", "retail"].map((group) => {
        const cards = shown.filter((c) => c.group === group);
        if (cards.length === 0) return null;
        return (
          <section key={group}>
            <h3>{t(`industries.groups.${group}`)}</h3>
            <div className="industry-grid" role="radiogroup">
              {cards.map((c) => (
                <label key={c.id} className={`industry-card${props.value === c.id ? " chosen" : ""}`} data-testid={`industry-${c.id}`}>
                  <input type="radio" name="industry" value={c.id} checked={props.value === c.id}
                    onChange={() => props.onChoose(c)} />
                  <span className="industry-icon" aria-hidden="true">{industryIcon(c.icon)}</span>
                  <strong>{t(`industries.${c.id}.name`)}</strong>
                  <span className="industry-description">{t(`industries.${c.id}.description`)}</span>
                </label>
              ))}
            </div>
          </section>
        );
      })}
    </div>
  );
}
