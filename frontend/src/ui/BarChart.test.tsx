// @vitest-environment jsdom
import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { BarChart } from "./BarChart";

afterEach(cleanup);

const points = [
  { label: "2026-12-11", value: 400 },
  { label: "2026-12-12", value: 0 },
  { label: "2026-12-13", value: 200 },
  { label: "2026-12-14", value: -50 },
];

describe("BarChart", () => {
  it("keeps a slot for a day without sales and draws no bar below zero", () => {
    const { container } = render(<BarChart points={points} format={(v) => String(v)} label="Sales" />);
    const bars = Array.from(container.querySelectorAll("rect"));
    expect(bars).toHaveLength(4);
    const xs = bars.map((b) => Number(b.getAttribute("x")));
    const hs = bars.map((b) => Number(b.getAttribute("height")));
    // Each point keeps its own quarter of the width, the empty day included.
    expect(xs).toEqual([3.75, 28.75, 53.75, 78.75]);
    expect(hs).toEqual([136, 0, 68, 0]);
    expect(container.querySelector("svg")?.getAttribute("aria-label")).toBe("Sales: 550");
    expect(container.querySelector("figcaption")?.textContent).toContain("11-12-2026");
  });

  it("draws an all-zero series as an empty chart that still names its first and last day", () => {
    const zero = points.map((p) => ({ ...p, value: 0 }));
    const { container } = render(<BarChart points={zero} format={(v) => String(v)} label="Sales" />);
    expect(Array.from(container.querySelectorAll("rect")).every((b) => b.getAttribute("height") === "0")).toBe(true);
    const caption = container.querySelectorAll("figcaption span");
    expect(caption[0].textContent).toBe("11-12-2026");
    expect(caption[1].textContent).toBe("14-12-2026");
  });
});
