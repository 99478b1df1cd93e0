// @vitest-environment jsdom
import { cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CommandError } from "../api/commandError";
import { ReasonDialog } from "./ReasonDialog";
import type { RefusalRead } from "./refusal";
import { renderScreen } from "../test/render";

afterEach(cleanup);

function open(onConfirm: (reason: string) => Promise<unknown>, onClose = vi.fn()) {
  renderScreen(<ReasonDialog title="Delete invoice" confirmLabel="Delete" onConfirm={onConfirm} onClose={onClose}
    refusal={null} />);
  return {
    onClose,
    input: screen.getByPlaceholderText("Why? (at least 3 characters)") as HTMLInputElement,
    confirm: screen.getByText("Delete", { selector: "button" }) as HTMLButtonElement,
  };
}

describe("ReasonDialog", () => {
  it("confirms only with at least 3 characters and passes the trimmed reason", async () => {
    const onConfirm = vi.fn().mockResolvedValue(null);
    const d = open(onConfirm);
    fireEvent.change(d.input, { target: { value: "  ab  " } });
    expect(d.confirm.disabled).toBe(true);
    fireEvent.change(d.input, { target: { value: "  wrong bill  " } });
    expect(d.confirm.disabled).toBe(false);
    fireEvent.click(d.confirm);
    await waitFor(() => expect(d.onClose).toHaveBeenCalled());
    expect(onConfirm).toHaveBeenCalledWith("wrong bill");
  });

  it("shows the failure's text and stays open", async () => {
    const d = open(() => Promise.reject(new CommandError("validation", "errors.dayClosed")));
    fireEvent.change(d.input, { target: { value: "typo" } });
    fireEvent.click(d.confirm);
    expect(await screen.findByText("This day is closed. The owner can reopen it to make changes.")).toBeTruthy();
    expect(d.onClose).not.toHaveBeenCalled();
  });

  it("cannot be dismissed while the action runs", async () => {
    let finish: (v: unknown) => void = () => {};
    const d = open(() => new Promise((r) => (finish = r)));
    fireEvent.change(d.input, { target: { value: "typo" } });
    fireEvent.click(d.confirm);
    fireEvent.click(screen.getByText("Cancel"));
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(d.onClose).not.toHaveBeenCalled();
    finish(null);
    await waitFor(() => expect(d.onClose).toHaveBeenCalledTimes(1));
  });
});

describe("a deletion heard before its reason", () => {
  const ask = (refusal: RefusalRead) => {
    const onConfirm = vi.fn().mockResolvedValue(null);
    const onClose = vi.fn();
    renderScreen(<ReasonDialog title="Delete invoice" confirmLabel="Delete" onConfirm={onConfirm}
      onClose={onClose} refusal={refusal} />);
    return { onConfirm, onClose };
  };
  const reasonBox = () => screen.queryByPlaceholderText("Why? (at least 3 characters)");

  it.each([
    ["a refusal", { data: "errors.dayClosed", error: null }, "This day is closed. The owner can reopen it to make changes."],
    ["a failed read", { data: undefined, error: new CommandError("not_found", "errors.notFound") }, null],
    ["a read not yet answered", { data: undefined, error: null }, null],
  ])("asks nothing on %s, and closes without a question", (_case, refusal: RefusalRead, text) => {
    const d = ask(refusal);
    expect(reasonBox()).toBeNull();
    expect(screen.queryByRole("button", { name: "Delete" })).toBeNull();
    if (text) expect(screen.getByTestId("delete-refused").textContent).toBe(text);
    fireEvent.click(screen.getByRole("button", { name: text || refusal.error ? "Close" : "Cancel" }));
    expect(d.onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByText("Discard your changes?")).toBeNull();
    expect(d.onConfirm).not.toHaveBeenCalled();
  });

  it("asks the reason when the back end lets the deletion go", () => {
    ask({ data: null, error: null });
    expect(reasonBox()).not.toBeNull();
    expect(screen.getByRole("button", { name: "Delete" })).toBeTruthy();
  });
});
