// The state a typed entry box keeps: the text as the person types it, whether
// it reads, and the owner's value taken in only when the typed text does not
// already mean it (so "1,0" being typed is not rewritten to "10"). Inside a
// kept form (ui/keptBoxes) the text is kept with the form's draft, and the
// box that comes back with it reads it again: a refused text is marked again
// and its owner hears so, as after the keystroke.
import { useEffect, useRef, useState, type ChangeEvent } from "react";
import { useKeptText } from "../ui/keptBoxes";

export type Reading<T> = { valid: true; value: T } | { valid: false };

export function useTypedBox<T>(
  value: T,
  read: (text: string) => Reading<T>,
  show: (value: T) => string,
  onValue: (value: T) => void,
  onValidity?: (valid: boolean) => void,
) {
  const [text, setText] = useState(() => show(value));
  const [invalid, setInvalid] = useState(false);
  const textRef = useRef(text);
  textRef.current = text;
  const readRef = useRef(read);
  readRef.current = read;
  const showRef = useRef(show);
  showRef.current = show;
  const invalidRef = useRef(invalid);
  invalidRef.current = invalid;
  const validityRef = useRef(onValidity);
  validityRef.current = onValidity;

  useEffect(() => {
    const reading = readRef.current(textRef.current);
    if (reading.valid && reading.value === value) return;
    setText(showRef.current(value));
    setInvalid(false);
    // A box marked before reads again: its owner hears so, as after a keystroke.
    if (invalidRef.current) validityRef.current?.(true);
    // Only a change of the owner's value replaces the text.
  }, [value]);

  const onChange = (e: ChangeEvent<HTMLInputElement>) => {
    const next = e.target.value;
    setText(next);
    const reading = read(next);
    setInvalid(!reading.valid);
    onValidity?.(reading.valid);
    if (reading.valid) onValue(reading.value);
  };
  // The text the box comes back with is read by the box's own rule again; the owner keeps the value it kept
  // (the last one the text read as), and hears of a text that does not read, as after a keystroke.
  const ref = useKeptText(text, show(value), (kept) => {
    setText(kept);
    const reading = readRef.current(kept);
    setInvalid(!reading.valid);
    if (!reading.valid) validityRef.current?.(false);
  });
  return { text, setText, textRef, invalid, onChange, ref };
}
