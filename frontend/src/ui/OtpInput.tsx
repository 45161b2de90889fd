// Six single-character boxes for a one-time code; typing moves on, Backspace
// moves back, a pasted code fills every box.
import { useRef } from "react";

export const OTP_LENGTH = 6;

export function OtpInput(props: { value: string; onChange: (code: string) => void; label: string; id: string }) {
  const boxes = useRef<(HTMLInputElement | null)[]>([]);
  const chars = Array.from({ length: OTP_LENGTH }, (_, i) => props.value[i] ?? "");

  const setAt = (i: number, text: string) => {
    const next = [...chars];
    const typed = text.replace(/\s/g, "");
    if (typed.length > 1) {
      // A paste: spread it over the boxes from here on.
      for (let k = 0; k < typed.length && i + k < OTP_LENGTH; k++) next[i + k] = typed[k] ?? "";
      props.onChange(next.join(""));
      boxes.current[Math.min(i + typed.length, OTP_LENGTH - 1)]?.focus();
      return;
    }
    next[i] = typed;
    props.onChange(next.join("").slice(0, OTP_LENGTH));
    if (typed && i < OTP_LENGTH - 1) boxes.current[i + 1]?.focus();
  };

  return (
    <div className="otp" role="group" aria-label={props.label} id={props.id}>
      {chars.map((c, i) => (
        <input
          key={i}
          ref={(el) => {
            boxes.current[i] = el;
          }}
          className="otp-box"
          inputMode="numeric"
          autoComplete={i === 0 ? "one-time-code" : "off"}
          aria-label={`${props.label} character ${i + 1}`}
          value={c}
          maxLength={OTP_LENGTH}
          onChange={(e) => setAt(i, e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Backspace" && !chars[i] && i > 0) boxes.current[i - 1]?.focus();
          }}
        />
      ))}
    </div>
  );
}
