// The business-type cards of the setup wizard, grouped and searchable.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { filterIndustries } from "./logic";
import type { IndustryCard } from "../generated/bindings";
import "./industryPicker.css";

const icons: Record<string, string> = {
  droplet: "💧", "circle-dot": "⭕", wrench: "🔧", sparkles: "✨", cog: "⚙️", bike: "🏍️",
  "shopping-basket": "🧺", store: "🏬", shirt: "👕", smartphone: "📱", hammer: "🔨", "shopping-bag": "🛍️",
};

/** The card's icon; an unknown name shows the shopping bag. */
export function industryIcon(name: string): string {
  return icons[name] ?? icons["shopping-bag"];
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
