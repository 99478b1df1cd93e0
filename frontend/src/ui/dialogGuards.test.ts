// Every way out of a dialog that holds a form asks while the form holds
// changes. The dialogs are found in the page's sources, not listed: every
// `Dialog` and `FormDialog` drawn anywhere. One holds a form when its content
// draws a box a person types or chooses in (an input, a choice, a text area,
// or a component that draws one, followed through the sources; a search box
// is no typed work), or when the component that draws it keeps a draft
// (ui/keptDrafts): a form that keeps a draft holds changes. Such a dialog
// closes through its form's guard (a `Dialog` with a `guard`, a `FormDialog`
// with its `dirty` state), and no button inside it calls the close the guard
// holds, which would throw the changes away without the question.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const SRC = resolve(dirname(fileURLToPath(import.meta.url)), "..");
/** The boxes of the page that take what a person types or chooses. */
const FIELD_TAGS = new Set(["input", "select", "textarea"]);
/** A search box: what it holds only finds things, and is not lost work. */
const NOT_WORK = new Set(["SearchInput"]);
/** The hook through which a form keeps its draft while it holds changes. */
const KEEPS_DRAFT = new Set(["useKeepWhileChanged"]);

interface Source {
  file: string;
  ast: ts.SourceFile;
  /** Local name of an imported component → the file and the name it has there. */
  imports: Map<string, { file: string; name: string }>;
  /** The components (functions with a capital name) defined in the file. */
  components: Map<string, ts.Node>;
}

function sourceFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return e.name === "generated" || e.name === "test" ? [] : sourceFiles(path);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [path] : [];
  });
}

function withExtension(base: string): string {
  for (const ext of [".tsx", ".ts", "/index.tsx", "/index.ts"]) {
    try {
      readFileSync(base + ext);
      return base + ext;
    } catch {
      // Not this one.
    }
  }
  return base;
}

function read(file: string): Source {
  const ast = ts.createSourceFile(file, readFileSync(file, "utf8"), ts.ScriptTarget.Latest, true,
    file.endsWith(".tsx") ? ts.ScriptKind.TSX : ts.ScriptKind.TS);
  const imports = new Map<string, { file: string; name: string }>();
  const components = new Map<string, ts.Node>();
  const capital = (name: string) => /^[A-Z]/.test(name);
  for (const st of ast.statements) {
    if (ts.isImportDeclaration(st) && ts.isStringLiteral(st.moduleSpecifier) && st.moduleSpecifier.text.startsWith(".")) {
      const from = withExtension(resolve(dirname(file), st.moduleSpecifier.text));
      const named = st.importClause?.namedBindings;
      if (named && ts.isNamedImports(named)) {
        for (const el of named.elements) imports.set(el.name.text, { file: from, name: (el.propertyName ?? el.name).text });
      }
    } else if (ts.isFunctionDeclaration(st) && st.name && capital(st.name.text)) {
      components.set(st.name.text, st);
    } else if (ts.isVariableStatement(st)) {
      for (const d of st.declarationList.declarations) {
        if (ts.isIdentifier(d.name) && capital(d.name.text) && d.initializer) components.set(d.name.text, d.initializer);
      }
    }
  }
  return { file, ast, imports, components };
}

const sources = new Map(sourceFiles(SRC).map((f) => [f, read(f)]));

const DIALOGS = new Set(["Dialog", "FormDialog"]);
const tagName = (el: ts.JsxOpeningLikeElement) => el.tagName.getText();
const isDialog = (n: ts.Node) => (ts.isJsxElement(n) && DIALOGS.has(tagName(n.openingElement))) ||
  (ts.isJsxSelfClosingElement(n) && DIALOGS.has(tagName(n)));
/**
 * The JSX elements under `node`. With `ownOnly`, not those of a dialog drawn
 * inside it: that dialog's form is its own, and it answers for it itself.
 */
const openings = (node: ts.Node, ownOnly = false): ts.JsxOpeningLikeElement[] => {
  const found: ts.JsxOpeningLikeElement[] = [];
  const visit = (n: ts.Node) => {
    if (ownOnly && n !== node && isDialog(n)) return;
    if (ts.isJsxOpeningElement(n) || ts.isJsxSelfClosingElement(n)) found.push(n);
    ts.forEachChild(n, visit);
  };
  visit(node);
  return found;
};

/** Whether the component `name`, as seen from `src`, draws a box that takes typing (followed through the sources). */
const drawing = new Map<string, boolean>();
function drawsField(src: Source, name: string): boolean {
  if (NOT_WORK.has(name)) return false;
  const local = src.components.get(name);
  const imported = src.imports.get(name);
  const at = local ? { file: src.file, name } : imported;
  if (!at) return false;
  const key = `${at.file}#${at.name}`;
  const known = drawing.get(key);
  if (known !== undefined) return known;
  drawing.set(key, false);
  const owner = sources.get(at.file);
  const body = owner?.components.get(at.name);
  const draws = !!owner && !!body && contentDrawsField(owner, body);
  drawing.set(key, draws);
  return draws;
}

function contentDrawsField(src: Source, node: ts.Node): boolean {
  return openings(node, true).some((el) => {
    const name = tagName(el);
    return FIELD_TAGS.has(name) || (/^[A-Z]/.test(name) && drawsField(src, name.split(".")[0]));
  });
}

/** The component (or hook) a JSX element is drawn by: its outermost enclosing function. */
function owner(node: ts.Node): ts.Node {
  let fn: ts.Node = node;
  for (let n: ts.Node | undefined = node; n; n = n.parent) {
    if (ts.isFunctionDeclaration(n) || ts.isArrowFunction(n) || ts.isFunctionExpression(n)) fn = n;
  }
  return fn;
}

function calls(node: ts.Node, names: Set<string>): ts.CallExpression[] {
  const found: ts.CallExpression[] = [];
  const visit = (n: ts.Node) => {
    if (ts.isCallExpression(n) && names.has(n.expression.getText())) found.push(n);
    ts.forEachChild(n, visit);
  };
  visit(node);
  return found;
}

const attribute = (el: ts.JsxOpeningLikeElement, name: string) =>
  el.attributes.properties.find((p): p is ts.JsxAttribute => ts.isJsxAttribute(p) && p.name.getText() === name);
const valueOf = (attr: ts.JsxAttribute | undefined) => {
  const init = attr?.initializer;
  return init && ts.isJsxExpression(init) ? init.expression : undefined;
};

/** The closes that a guard holds back: given to the dialog, or to the hook that made its guard. */
function guardedCloses(el: ts.JsxOpeningLikeElement, fn: ts.Node): Set<string> {
  const closes = new Set<string>();
  const onClose = valueOf(attribute(el, "onClose"));
  if (onClose) closes.add(onClose.getText());
  const guard = valueOf(attribute(el, "guard"));
  for (const made of calls(fn, new Set(["useDiscardGuard"]))) {
    const decl = made.parent;
    if (guard && ts.isVariableDeclaration(decl) && decl.name.getText() === guard.getText() && made.arguments[1]) {
      closes.add(made.arguments[1].getText());
    }
  }
  return closes;
}

/** The presses inside the dialog (not in a dialog drawn inside it) that call one of `closes` directly. */
function bypasses(dialog: ts.Node, closes: Set<string>): string[] {
  return openings(dialog, true).flatMap((el) => {
    const press = valueOf(attribute(el, "onClick"));
    if (!press) return [];
    const direct = closes.has(press.getText());
    const wrapped = ts.isArrowFunction(press) && calls(press, closes).length > 0;
    return direct || wrapped ? [`<${tagName(el)} onClick={${press.getText()}}>`] : [];
  });
}

interface DrawnDialog {
  at: string;
  kind: "Dialog" | "FormDialog";
  holdsForm: boolean;
  /** What it closes through: the guard or dirty state given, as written. */
  closesThrough: string | null;
  bypasses: string[];
}

const NO_GUARD = new Set(["null", "undefined", "false"]);

function drawnDialogs(): DrawnDialog[] {
  const all: DrawnDialog[] = [];
  for (const src of sources.values()) {
    for (const el of openings(src.ast)) {
      const kind = tagName(el);
      if (!DIALOGS.has(kind)) continue;
      const whole = ts.isJsxOpeningElement(el) ? el.parent : el;
      const fn = owner(el);
      const keepsDraft = calls(fn, KEEPS_DRAFT).length > 0;
      const holdsForm = keepsDraft || kind === "FormDialog" || contentDrawsField(src, whole);
      const through = valueOf(attribute(el, kind === "Dialog" ? "guard" : "dirty"));
      const line = src.ast.getLineAndCharacterOfPosition(el.getStart()).line + 1;
      all.push({
        at: `${relative(SRC, src.file)}:${line}`,
        kind: kind as DrawnDialog["kind"],
        holdsForm,
        closesThrough: through?.getText() ?? null,
        bypasses: through && !NO_GUARD.has(through.getText()) ? bypasses(whole, guardedCloses(el, fn)) : [],
      });
    }
  }
  return all;
}


describe("every dialog that holds a form", () => {
  const dialogs = drawnDialogs();

  it("is found in the sources, the form dialogs and the kept drafts' dialogs among them", () => {
    // The scan reaches the dialogs (a broken scan would pass everything).
    expect(dialogs.length).toBeGreaterThan(40);
    expect(dialogs.filter((d) => d.holdsForm).length).toBeGreaterThan(30);
    const at = (file: string) => dialogs.filter((d) => d.at.startsWith(file));
    expect(at("accounts/CustomerAccountDialog.tsx").map((d) => d.holdsForm)).toEqual([true]);
    expect(at("pos/HeldBillsDialog.tsx").map((d) => d.holdsForm)).toEqual([false]);
    expect(at("ui/CustomerPicker.tsx").map((d) => d.holdsForm)).toEqual([false]);
  });

  it("closes through its form's guard, so every way out asks while it holds changes", () => {
    const unguarded = dialogs.filter((d) => d.holdsForm && (d.closesThrough === null || NO_GUARD.has(d.closesThrough)));
    expect(unguarded.map((d) => `${d.at} ${d.kind} closes through ${d.closesThrough}`)).toEqual([]);
  });

  it("has no button that closes it past the guard", () => {
    const past = dialogs.filter((d) => d.bypasses.length > 0);
    expect(past.map((d) => `${d.at}: ${d.bypasses.join(", ")}`)).toEqual([]);
  });
});
