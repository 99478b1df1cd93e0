// The state a typed entry box keeps: the text as the person types it, whether
// it reads, and the owner's value taken in only when the typed text does not
// already mean it (so "1,0" being typed is not rewritten to "10").
import { useEffect, useRef, useState, type ChangeEvent } from "react";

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
  return { text, setText, textRef, invalid, onChange };
}
