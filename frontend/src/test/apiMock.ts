// The command layer as tests see it: every method of `api` is a mock made on
// first use, so a test sets only the answers it needs. A test file mocks
// the layer with
//   vi.mock("../api/commands", () => import("./apiMock"));
// and imports `api` from here to set answers and read the calls.
import { vi, type Mock } from "vitest";
import type { Api } from "../api/commands";

// Loose on purpose: tests answer with partial records and read calls freely.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type ApiMock = { [K in keyof Api]: Mock<(...args: any[]) => any> };

const made = new Map<string, Mock>();

export const api = new Proxy({} as ApiMock, {
  get(_target, name) {
    if (typeof name !== "string") return undefined;
    let fn = made.get(name);
    if (!fn) {
      fn = vi.fn();
      made.set(name, fn);
    }
    return fn;
  },
});

export const commandBindings = {};
