// @vitest-environment jsdom
// No key of the page acts behind a dialog or a question. Every key listener
// of the window or the document is found in the page's sources (not listed
// by hand) and must ask, before it acts, whether a dialog or question is
// open (`anyDialogOpen`), or, for a dialog's own keys, whether that dialog
// is on top (`isOnTop`, `isTopDialog`). Only the lock acts over dialogs: a
// person leaving the till locks it whatever is open, and the lock keeps what
// the dialogs hold. Then "/" of a search box with a question open.
import { cleanup, fireEvent, screen } from "@testing-library/react";
import ts from "typescript";
import { afterEach, describe, expect, it } from "vitest";
import { files } from "../test/pageSources";
import { renderScreen } from "../test/render";
import { SearchInput } from "./SearchInput";

/** The calls that ask whether the page's keys are free: any dialog open, or the dialog on top. */
const ASKS = new Set(["anyDialogOpen", "isOnTop", "isTopDialog"]);

/** The declarations of `name` in `ast` (a constant, a function), by their bodies or values. */
function declarations(ast: ts.SourceFile, name: string): ts.Node[] {
  const found: ts.Node[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isVariableDeclaration(node) && ts.isIdentifier(node.name) && node.name.text === name && node.initializer) {
      found.push(node.initializer);
    } else if (ts.isFunctionDeclaration(node) && node.name?.text === name && node.body) {
      found.push(node.body);
    }
    ts.forEachChild(node, visit);
  };
  visit(ast);
  return found;
}

/** The names `node` calls (`f(…)`), and whether it calls one of ASKS, following the file's own functions. */
function asks(ast: ts.SourceFile, node: ts.Node, seen: Set<string> = new Set()): boolean {
  let found = false;
  const visit = (n: ts.Node) => {
    if (found) return;
    if (ts.isCallExpression(n) && ts.isIdentifier(n.expression)) {
      const name = n.expression.text;
      if (ASKS.has(name)) {
        found = true;
        return;
      }
      if (!seen.has(name)) {
        seen.add(name);
        if (declarations(ast, name).some((d) => asks(ast, d, seen))) {
          found = true;
          return;
        }
      }
    }
    ts.forEachChild(n, visit);
  };
  visit(node);
  return found;
}

interface Listener {
  at: string;
  /** The listener: the function given, or the name it is given by. */
  handler: ts.Node;
  ast: ts.SourceFile;
}

/** Every `window.addEventListener("keydown", …)` and `document.addEventListener("keydown", …)` of the sources. */
const listeners: Listener[] = [...files].flatMap(([file, text]) => {
  const ast = ts.createSourceFile(file, text, ts.ScriptTarget.Latest, true, file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const out: Listener[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isCallExpression(node) && ts.isPropertyAccessExpression(node.expression)
      && node.expression.name.text === "addEventListener" && ts.isIdentifier(node.expression.expression)
      && ["window", "document"].includes(node.expression.expression.text)) {
      const [kind, handler] = node.arguments;
      if (kind && ts.isStringLiteral(kind) && /^key/.test(kind.text) && handler) {
        const line = ast.getLineAndCharacterOfPosition(node.getStart()).line + 1;
        out.push({ at: `${file}:${line}`, handler, ast });
      }
    }
    ts.forEachChild(node, visit);
  };
  visit(ast);
  return out;
});

/** The lock: Ctrl+L locks anywhere in the signed-in frame, over any dialog. */
const isLock = (l: Listener) => asksName(l, "isLockShortcut");

function asksName(l: Listener, name: string): boolean {
  const body = ts.isIdentifier(l.handler) ? declarations(l.ast, l.handler.text) : [l.handler];
  return body.some((b) => b.getText().includes(`${name}(`));
}

describe("the page's keys", () => {
  it("finds the key listeners of the window and the document", () => {
    const where = new Set(listeners.map((l) => l.at.replace(/:\d+$/, "")));
    // The finder would pass vacuously on none: the counter's, the search box's, the job board's and the lock's among them.
    for (const file of ["pos/useCounterKeys.ts", "ui/SearchInput.tsx", "jobcards/JobCards.tsx", "jobcards/useJobCard.tsx", "shell/MainLayout.tsx"]) {
      expect(where.has(file), file).toBe(true);
    }
    expect(listeners.filter(isLock).map((l) => l.at.replace(/:\d+$/, ""))).toEqual(["shell/MainLayout.tsx"]);
  });

  it("lets none act while a dialog or a question is open, but the lock", () => {
    const unasked = listeners.filter((l) => !isLock(l)).filter((l) => {
      const bodies = ts.isIdentifier(l.handler) ? declarations(l.ast, l.handler.text) : [l.handler];
      return !bodies.some((b) => asks(l.ast, b));
    }).map((l) => l.at);
    expect(unasked, "a key listener that acts behind a dialog: ask anyDialogOpen() (or isOnTop for a dialog's own keys)").toEqual([]);
  });
});

describe("the search box's / key", () => {
  afterEach(cleanup);

  it("moves the focus into the box only while no dialog or question is open", () => {
    renderScreen(<><SearchInput value="" onChange={() => {}} placeholder="Search" /><button type="button">Elsewhere</button></>);
    const box = screen.getByRole("searchbox", { name: "Search" });
    // A question over the page (a leave question is an alert dialog, not a dialog).
    const question = document.createElement("div");
    question.setAttribute("role", "alertdialog");
    question.setAttribute("aria-modal", "true");
    document.body.append(question);
    screen.getByRole("button", { name: "Elsewhere" }).focus();
    fireEvent.keyDown(document.activeElement!, { key: "/" });
    expect(document.activeElement).not.toBe(box);
    question.remove();
    fireEvent.keyDown(document.activeElement!, { key: "/" });
    expect(document.activeElement).toBe(box);
  });
});
