// The print host: every print of the page is laid out here and then printed
// from the main window. It holds one document at a time, drawn outside the
// application's own content in a container that carries the document's size
// (the class "print-<size>", data attributes with the paper and its margins
// in millimetres, which the window shell prints on) and a style element with
// the size's page rule. The print style sheet hides
// everything but that container, so printing the window prints the document.
import {
  createContext, useCallback, useContext, useLayoutEffect, useRef, useState, type ReactNode,
} from "react";
import { createPortal } from "react-dom";
import { api } from "../api/commands";
import { insideWindowShell } from "../api/invoke";
import { marginsMm, pageRule, paperMm, PAGE_SPECS, type PrintSize } from "./sizes";
import "./print.css";

/** Lays `content` out at `size` and prints it; resolves once the print has been handed on. */
export type PrintFn = (content: ReactNode, size: PrintSize) => Promise<void>;

interface PrintDoc {
  content: ReactNode;
  size: PrintSize;
  /** The time the print was asked for (kept unique: a later request never reuses an id). */
  id: number;
  /** The content's height in CSS pixels, measured for the roll, whose paper follows it. */
  heightPx?: number;
}

const PrintContext = createContext<PrintFn | null>(null);

/** The print function of the page's print host. */
export function usePrint(): PrintFn {
  const print = useContext(PrintContext);
  if (!print) throw new Error("usePrint needs a PrintHost around the page");
  return print;
}

/** Resolves after two display frames, so what was just committed has been laid out. */
function twoFrames(): Promise<void> {
  const frame = (cb: () => void) =>
    typeof requestAnimationFrame === "function" ? requestAnimationFrame(() => cb()) : setTimeout(cb, 16);
  return new Promise((resolve) => frame(() => frame(resolve)));
}

/** Hands the laid-out window to the printer: the window shell's print, or the browser's own. */
async function printWindow(): Promise<void> {
  if (insideWindowShell()) {
    await api.printWindow();
  } else {
    window.print();
  }
}

export function PrintHost({ children }: { children: ReactNode }) {
  const [doc, setDoc] = useState<PrintDoc | null>(null);
  const contentRef = useRef<HTMLDivElement>(null);
  // Resolvers waiting for a document to be committed, by document id and height.
  const waiting = useRef(new Map<string, () => void>());
  const queue = useRef<Promise<void>>(Promise.resolve());
  const lastId = useRef(0);

  useLayoutEffect(() => {
    if (!doc) return;
    const key = `${doc.id}:${doc.heightPx ?? ""}`;
    const resolve = waiting.current.get(key);
    if (resolve) {
      waiting.current.delete(key);
      resolve();
    }
  }, [doc]);

  /** Shows `next` and resolves once React has committed it. */
  const show = useCallback((next: PrintDoc) => {
    const committed = new Promise<void>((resolve) => {
      waiting.current.set(`${next.id}:${next.heightPx ?? ""}`, resolve);
    });
    setDoc(next);
    return committed;
  }, []);

  const run = useCallback(
    async (content: ReactNode, size: PrintSize) => {
      const id = Math.max(Date.now(), lastId.current + 1);
      lastId.current = id;
      const next: PrintDoc = { content, size, id };
      await show(next);
      await twoFrames();
      if (PAGE_SPECS[size].heightMm === null) {
        // The roll is cut where the content ends: its page rule takes the measured height.
        const heightPx = contentRef.current?.getBoundingClientRect().height ?? 0;
        await show({ ...next, heightPx });
        await twoFrames();
      }
      await printWindow();
    },
    [show],
  );

  const print = useCallback<PrintFn>(
    (content, size) => {
      // One print at a time, in the order asked: a request waits until the one
      // before it has been handed on, whether that one succeeded or not.
      const mine = queue.current.then(() => run(content, size));
      queue.current = mine.catch(() => undefined);
      return mine;
    },
    [run],
  );

  const paper = doc ? paperMm(doc.size, doc.heightPx) : null;
  return (
    <PrintContext.Provider value={print}>
      {children}
      {doc && paper &&
        createPortal(
          <div className={`print-root print-${doc.size}`} data-testid="print-root" data-print-size={doc.size}
            data-paper-mm={`${paper.width}x${paper.height}`} data-margin-mm={marginsMm(doc.size)} key={doc.id}>
            <style>{pageRule(doc.size, doc.heightPx)}</style>
            <div className="print-content" ref={contentRef}>{doc.content}</div>
          </div>,
          document.body,
        )}
    </PrintContext.Provider>
  );
}
