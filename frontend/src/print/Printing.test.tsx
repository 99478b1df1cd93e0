// @vitest-environment jsdom
// The print host and the labels dialog on a fake command layer: each print is
// laid out with its size before the window prints, requests are served in
// the order made, a batch prints one label to a page in the back end's
// order, and a refusal stays in the dialog.
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyRegion, regionForCountry } from "../format/region";
import type { Label } from "../generated/bindings";
import { CommandError } from "../api/commandError";
import { api } from "../test/apiMock";
import { renderScreen } from "../test/render";

vi.mock("../api/commands", () => import("../test/apiMock"));
// Whether the page runs inside the window shell (there it is served on the
// program's own scheme, which jsdom cannot load).
const shell = vi.hoisted(() => ({ inside: false }));
vi.mock("../api/invoke", async (original) => ({
  ...(await original<typeof import("../api/invoke")>()),
  insideWindowShell: () => shell.inside,
}));

const { PrintHost, usePrint } = await import("./PrintHost");
const { LabelsDialog } = await import("./LabelsDialog");

type PrintFn = ReturnType<typeof usePrint>;

/** What the print container held each time the window printed. */
let printed: { size: string | undefined; paper: string | undefined; text: string; rule: string }[] = [];

function snapshot() {
  const root = document.querySelector<HTMLElement>(".print-root");
  printed.push({
    size: root?.dataset.printSize,
    paper: root?.dataset.paperMm,
    text: root?.querySelector(".print-content")?.textContent ?? "",
    rule: root?.querySelector("style")?.textContent ?? "",
  });
}

function label(name: string, over: Partial<Label> = {}): Label {
  return {
    name, name2: "", code: `${name}-code`, barcodeText: `${name}-code`,
    barcodeSvg: '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 66 40"><g fill="#000"><rect x="10" y="0" width="2" height="40"/></g></svg>',
    retailPricePaisa: 150_000, discountedPricePaisa: null, rackLocation: "", ...over,
  };
}

beforeEach(() => {
  applyRegion(regionForCountry("PK", "Asia/Karachi"));
  printed = [];
  window.print = vi.fn(snapshot);
  api.printWindow.mockImplementation(async () => {
    snapshot();
    return null;
  });
});
afterEach(() => {
  cleanup();
  vi.clearAllMocks();
  shell.inside = false;
});

function hostWith(onReady: (print: PrintFn) => void) {
  function Grab() {
    const print = usePrint();
    useEffect(() => onReady(print), [print]);
    return null;
  }
  renderScreen(<PrintHost><Grab /></PrintHost>);
}

describe("print host", () => {
  it("lays each print out in its size before printing, one after another in the order asked", async () => {
    let print!: PrintFn;
    hostWith((p) => (print = p));
    await Promise.all([print(<p>first</p>, "a5"), print(<p>second</p>, "label"), print(<p>third</p>, "a4l")]);
    expect(printed.map((p) => [p.size, p.text])).toEqual([["a5", "first"], ["label", "second"], ["a4l", "third"]]);
    expect(printed[1].paper).toBe("50x30");
    expect(printed[1].rule).toContain("@page { size: 50mm 30mm; margin: 1mm 1mm; }");
    // The host keeps the last document, in a container of its size.
    expect(document.querySelector(".print-root")?.className).toBe("print-root print-a4l");
    expect(api.printWindow).not.toHaveBeenCalled();
  });

  it("asks the window to print when the page runs inside it, and goes on after a failed print", async () => {
    shell.inside = true;
    api.printWindow.mockRejectedValueOnce(new CommandError("internal", "errors.internal"));
    let print!: PrintFn;
    hostWith((p) => (print = p));
    let failure: unknown = null;
    const first = print(<p>lost</p>, "a4").catch((e) => (failure = e));
    await Promise.all([first, print(<p>roll</p>, "thermal80")]);
    expect(failure).toBeInstanceOf(CommandError);
    expect(window.print).not.toHaveBeenCalled();
    expect(printed.map((p) => p.text)).toEqual(["roll"]);
    expect(printed[0].rule).toMatch(/@page \{ size: 80mm \d+mm; margin: 2mm 3mm; \}/);
  });
});

describe("labels dialog", () => {
  function open(variantIds: number[], onClose = vi.fn()) {
    renderScreen(
      <PrintHost>
        <LabelsDialog variantIds={variantIds} title="3 items on screen" onClose={onClose} />
      </PrintHost>,
    );
    return onClose;
  }

  it("prints 3 items × 2 copies as 6 label pages in the back end's order and closes", async () => {
    const answer = [label("A"), label("A"), label("B"), label("B"), label("C", { discountedPricePaisa: 120_000, rackLocation: "R2" }),
      label("C", { discountedPricePaisa: 120_000, rackLocation: "R2" })];
    api.productLabels.mockResolvedValue(answer);
    const onClose = open([7, 5, 9]);
    expect(screen.getByText("3 items on screen")).toBeTruthy();
    const copies = screen.getByLabelText("Copies of each") as HTMLInputElement;
    expect(document.activeElement).toBe(copies);
    expect(screen.getByText("3 labels")).toBeTruthy();
    fireEvent.change(copies, { target: { value: "2x" } });
    expect(copies.value).toBe("2");
    expect(screen.getByText("6 labels")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Print labels" }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(api.productLabels).toHaveBeenCalledWith([7, 5, 9], 2);
    expect(printed).toHaveLength(1);
    expect(printed[0].size).toBe("label");

    const pages = [...document.querySelectorAll<HTMLElement>(".print-root [data-testid=label]")];
    expect(pages.map((p) => p.querySelector(".label-name")?.textContent)).toEqual(["A", "A", "B", "B", "C", "C"]);
    expect(pages.map((p) => p.classList.contains("page-break"))).toEqual([true, true, true, true, true, false]);
    expect(pages[0].querySelector(".label-barcode svg")).not.toBeNull();
    expect(pages[0].querySelector(".label-code")?.textContent).toBe("A-code");
    expect(pages[0].querySelector(".label-price")?.textContent).toBe("Rs. 1,500");
    expect(pages[4].querySelector(".label-price s")?.textContent).toBe("Rs. 1,500");
    expect(pages[4].querySelector(".label-price")?.textContent).toBe("Rs. 1,500 Rs. 1,200");
    expect(pages[4].querySelector(".label-rack")?.textContent).toBe("R2");
  });

  it("leaves the price off when unticked, and draws no symbol the back end could not make", async () => {
    api.productLabels.mockResolvedValue([label("Tab\there", { barcodeSvg: null, barcodeText: "Tab\there" })]);
    open([4]);
    fireEvent.click(screen.getByLabelText("Show the price"));
    fireEvent.click(screen.getByRole("button", { name: "Print labels" }));
    await waitFor(() => expect(printed).toHaveLength(1));
    const page = document.querySelector(".print-root [data-testid=label]")!;
    expect(page.querySelector(".label-price")).toBeNull();
    expect(page.querySelector(".label-barcode")).toBeNull();
    expect(page.querySelector(".label-code")?.textContent).toBe("Tab\there");
  });

  it("prints only 1 to 100 copies of at least one item, and keeps a refusal in the dialog", async () => {
    api.productLabels.mockRejectedValue(new CommandError("validation", "errors.labelCount"));
    const onClose = open([1, 2]);
    const copies = screen.getByLabelText("Copies of each");
    const button = screen.getByRole("button", { name: "Print labels" }) as HTMLButtonElement;
    for (const [typed, enabled] of [["0", false], ["101", false], ["", false], ["100", true]] as const) {
      fireEvent.change(copies, { target: { value: typed } });
      expect(button.disabled).toBe(!enabled);
    }
    fireEvent.click(button);
    expect(await screen.findByText("Print 1 to 100 copies of at most 500 items.")).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(printed).toHaveLength(0);
    cleanup();
    open([]);
    expect((screen.getByRole("button", { name: "Print labels" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("0 labels")).toBeTruthy();
  });
});
