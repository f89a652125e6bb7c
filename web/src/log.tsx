// Messages to the engineer and the check's traces, newest last, traces filtered by level.

import { useEffect, useRef, useState } from "preact/hooks";
import type { CheckView } from "./model";

const Levels = [
  { level: 0, name: "all" },
  { level: 50, name: "values and up" },
  { level: 75, name: "warnings and up" },
  { level: 100, name: "failures only" },
];

function useScrolledToEnd(version: number) {
  const list = useRef<HTMLOListElement>(null);
  useEffect(() => {
    const l = list.current;
    if (l) l.scrollTop = l.scrollHeight;
  }, [version]);
  return list;
}

// An answer that pressed a button is shown with the button's caption.
function noteText(text: string, kind: string, buttons: Record<string, string>): string {
  return kind === "answer" && buttons[text] ? `${text} ${buttons[text]}` : text;
}

export function Messages({ view, buttons }: { view: CheckView; buttons: Record<string, string> }) {
  const list = useScrolledToEnd(view.notes.length);
  return (
    <section class="card messages" aria-label="messages">
      <h2>Messages</h2>
      <ol ref={list} class="notes">
        {view.notes.map((n, i) => <li key={`${n.id}-${i}`} class={n.kind}>{noteText(n.text, n.kind, buttons)}</li>)}
      </ol>
    </section>
  );
}

export function Traces({ view, initial }: { view: CheckView; initial: number }) {
  const [min, setMin] = useState(initial);
  const levels = Levels.some((l) => l.level === initial)
    ? Levels
    : [...Levels, { level: initial, name: `${initial} and up` }].sort((a, b) => a.level - b.level);
  const shown = view.traces.filter((t) => t.level >= min).slice(-300);
  const list = useScrolledToEnd(view.version);
  return (
    <section class="card traces" aria-label="traces">
      <div class="card-head">
        <h2>Traces</h2>
        <label>Level <select value={min} aria-label="trace level"
          onChange={(e) => setMin(Number(e.currentTarget.value))}>
          {levels.map((l) => <option key={l.level} value={l.level}>{l.name}</option>)}
        </select></label>
      </div>
      <ol ref={list} class="trace-list">
        {shown.map((t, i) => (
          <li key={i} class={t.level >= 100 ? "failure" : t.level >= 75 ? "warning" : ""}>
            <span class="level">{t.level}</span> {t.text}
          </li>
        ))}
      </ol>
    </section>
  );
}
