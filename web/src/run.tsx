// The check while it runs: title, instruction, progress, display fields, the
// question and the check's buttons, the scanning input, the engineer's judgement,
// the shown object, the plots; a visit's checks and where it stands; and at the
// end the outcome with the record and the report.

import { useEffect, useRef, useState } from "preact/hooks";
import { Chart } from "./chart";
import type { CheckView } from "./model";
import { EditingCheck, ObjectTable } from "./objects";
import { OutcomeBadge, OutcomeDetails, failedText, outcomeClass, showsReason, visitSentence } from "./outcome";
import { plotsOf } from "./plots";
import type { CatalogueCheck, Prompt, Run, RunCheck, Station } from "./types";

type Send = (token: string) => Promise<boolean>;

export function Fields({ view, entry }: { view: CheckView; entry?: CatalogueCheck }) {
  const labels = entry?.fields ?? [];
  const numbers = [...new Set([...labels.map((_, i) => i + 1), ...view.fields.keys()])].sort((a, b) => a - b);
  return (
    <table class="fields" aria-label="display fields" data-record-id={view.lastId}>
      <tbody>
        {numbers.map((n) => {
          const f = view.fields.get(n);
          return (
            <tr key={n} class={f?.failed ? "failed" : ""} data-field={n}>
              <th scope="row">{labels[n - 1] ?? `Field ${n}`}</th>
              <td class="value">{f ? f.text : "—"}</td>
              <td class="mark">{f?.failed ? "FAILED" : ""}</td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}

function ScanInput({ send }: { send: Send }) {
  const [code, setCode] = useState("");
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  return (
    <form class="scan" onSubmit={async (e) => {
      e.preventDefault();
      const value = code.trim();
      if (value !== "" && (await send(`scan:${value}`))) setCode("");
      input.current?.focus();
    }}>
      <label>Scanning: scan a barcode or type it and press Enter
        <input ref={input} value={code} data-action="scan" autoComplete="off"
          onInput={(e) => setCode(e.currentTarget.value)} />
      </label>
    </form>
  );
}

// A check without a verdict of its own was ended: the engineer judges whether the
// instrument behaved as the instruction describes, with a note if they like. The
// judgement and its note go as one input, so a note may hold commas.
function JudgementInput({ send, disabled }: { send: Send; disabled: boolean }) {
  const [note, setNote] = useState("");
  const judge = async (word: "yes" | "no" | "skip") => {
    const text = note.trim();
    if (await send(text === "" ? `judge:${word}` : `judge:${word}:${text}`)) setNote("");
  };
  return (
    <>
      <label class="judgement-note">Note (optional)
        <input value={note} data-action="judge-note" autoComplete="off" maxLength={500} disabled={disabled}
          placeholder="what you saw, e.g. fan 1 rattles at high speed"
          onInput={(e) => setNote(e.currentTarget.value)} />
      </label>
      <div class="buttons">
        <button class="big primary" data-action="judge-yes" disabled={disabled} onClick={() => void judge("yes")}>Yes</button>
        <button class="big" data-action="judge-no" disabled={disabled} onClick={() => void judge("no")}>No</button>
        <button class="big" data-action="judge-skip" disabled={disabled} onClick={() => void judge("skip")}>Skip</button>
      </div>
    </>
  );
}

// The input of the question that sends token and has a button; none when it offers none.
function pressable(prompt: Prompt | null, token: string) {
  return prompt?.inputs.find((i) => i.token === token && i.caption !== "");
}

// Whether the question takes the check's button number: one it names, or any
// when it names none ("5..").
function offered(prompt: Prompt | null, number: number): boolean {
  if (!prompt || prompt.kind !== "selection") return false;
  return prompt.inputs.some((i) => i.token === String(number) || i.token === "5..");
}

const isNumber = (token: string) => /^[0-9]+$/.test(token);

export function Controls({ station, entry, send }: { station: Station; entry?: CatalogueCheck; send: Send }) {
  const prompt = station.prompt;
  const can = station.driver;
  if (prompt?.kind === "judgement") {
    return (
      <section class="card controls judging" aria-label="controls">
        <p class="question" data-testid="question">{prompt.question}</p>
        <JudgementInput send={send} disabled={!can} />
      </section>
    );
  }
  const buttons = Object.entries(entry?.buttons ?? {}).map(([n, caption]) => ({ n: Number(n), caption }));
  for (const i of prompt?.kind === "selection" ? prompt.inputs : []) {
    const n = Number(i.token);
    if (isNumber(i.token) && !buttons.some((b) => b.n === n)) buttons.push({ n, caption: i.caption || `Button ${n}` });
  }
  const kind = prompt?.kind;
  const next = pressable(prompt, "next");
  const yes = pressable(prompt, "yes");
  const no = pressable(prompt, "no");
  const repeat = pressable(prompt, "repeat");
  const end = pressable(prompt, "end");
  return (
    <section class="card controls" aria-label="controls">
      {prompt && <p class="question" data-testid="question">{prompt.question}</p>}
      {kind === "scan" && can && <ScanInput send={send} />}
      <div class="buttons">
        {buttons.map((b) => (
          <button key={b.n} class="big" data-button={b.n} disabled={!can || !offered(prompt, b.n)}
            onClick={() => void send(String(b.n))}>{b.caption}</button>
        ))}
        {next && (
          <button class="big primary" data-action="next" disabled={!can} onClick={() => void send("next")}>{next.caption}</button>
        )}
        {yes && no && (
          <>
            <button class="big primary" data-action="yes" disabled={!can} onClick={() => void send("yes")}>{yes.caption}</button>
            <button class="big" data-action="no" disabled={!can} onClick={() => void send("no")}>{no.caption}</button>
          </>
        )}
        {repeat && (
          <button class="big primary" data-action="repeat" disabled={!can} onClick={() => void send("repeat")}>{repeat.caption}</button>
        )}
        <button class="big end" data-action={kind === "repeat" ? "finish" : "end"} disabled={!can}
          onClick={() => void send("end")}>{end?.caption ?? "End check"}</button>
      </div>
    </section>
  );
}

export function OutcomeBanner({ run }: { run: Run }) {
  const reason = showsReason(run.outcome, run.reason, run.result);
  const sentence = visitSentence(run);
  return (
    <section class={`card outcome ${outcomeClass(run.outcome)}`} aria-label="outcome" data-outcome={run.outcome ?? ""}>
      <h2>
        <OutcomeBadge word={run.outcome} result={run.result} />
        <span>{run.kind === "visit" ? "Visit over" : "Check over"}{reason ? ":" : ""}</span>
        {reason && <span class="reason" data-testid="reason">{run.reason}</span>}
      </h2>
      {sentence && <p class="visit-sentence" data-testid="visit-sentence">{sentence}</p>}
      {run.result && <OutcomeDetails result={run.result} />}
      <p class="links">
        {run.record && <a href={run.record} target="_blank" rel="noopener" data-link="record">Record</a>}
        {run.report && <a href={run.report} target="_blank" rel="noopener" data-link="report">Report</a>}
        {run.history?.address && (
          <a href={run.history.address} target="_blank" rel="noopener" data-link="history">Instrument history</a>
        )}
      </p>
      {run.history && (
        <p class={`history-note ${historyClass(run.history.kept)}`} data-testid="history-note">{run.history.text}</p>
      )}
    </section>
  );
}

// How the history note looks: kept, not kept, or (null) still being kept.
function historyClass(kept: boolean | null): string {
  return kept === null ? "keeping" : kept ? "kept" : "lost";
}

// A check's place in the visit's table: waiting, running, or how it ended.
function CheckCell({ check }: { check: RunCheck }) {
  const r = check.result;
  if (check.state === "waiting" || check.state === "running") {
    return <td class={`state ${check.state}`}>{check.state}</td>;
  }
  return (
    <td class={`state ${outcomeClass(check.outcome)}`} title={r?.text}>
      <span class="cell-outcome">{r?.title ?? check.outcome}</span>
      {r && showsReason(check.outcome, r.reason, r) && <small class="cell-line">{r.reason}</small>}
      {r?.judgement?.note && <small class="cell-line">“{r.judgement.note}”</small>}
      {r && r.instrument_errors.length > 0 && (
        <small class="cell-line">
          {r.instrument_errors.length} instrument error{r.instrument_errors.length === 1 ? "" : "s"}
        </small>
      )}
      {r?.failed_values.map((f, i) => (
        <small key={i} class="cell-line">{failedText(f)}</small>
      ))}
    </td>
  );
}

export function VisitChecks({ run }: { run: Run }) {
  const running = run.state === "running";
  return (
    <section class="card visit-checks" aria-label="visit checks" data-run={run.id} data-current={run.current}>
      <h2>Visit</h2>
      {running && run.progress && <p class="visit-progress" data-testid="visit-progress">{run.progress}</p>}
      <table>
        <tbody>
          {run.checks.map((c) => (
            <tr key={c.n} data-n={c.n} data-state={c.state}
              class={c.n === run.current && running ? "current" : ""}>
              <td class="num">{c.n}</td>
              <td class="num check-number">{c.number}</td>
              <td>{c.title}</td>
              <CheckCell check={c} />
              <td>{c.record && <a href={c.record} target="_blank" rel="noopener">record</a>}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </section>
  );
}

// The run's check whose record the page shows: the latest begun of its class.
function shownCheck(run: Run | null, className: string): RunCheck | undefined {
  return run?.checks.filter((c) => c.class === className && c.state !== "waiting").at(-1);
}

export function Plots({ view }: { view: CheckView }) {
  const models = plotsOf(view);
  if (models.length === 0) return null;
  return (
    <section class="card plots" aria-label="plots">
      {models.map((s) => <Chart key={`${view.className}/${s.key}`} model={s} version={view.version} />)}
    </section>
  );
}

export function CheckPanel({ view, station, entry, send }: {
  view: CheckView; station: Station; entry?: CatalogueCheck; send: Send;
}) {
  const running = station.run?.state === "running";
  const editable = running && station.driver && view.className === EditingCheck;
  const shown = shownCheck(station.run, view.className);
  return (
    <div class="check-panel">
      <header class="check-head">
        <h1 data-testid="title">{view.title || entry?.title || view.className}</h1>
        {shown?.state === "over" && <OutcomeBadge word={shown.outcome} result={shown.result} />}
      </header>
      {view.instruction && <p class="instruction" data-testid="instruction">{view.instruction}</p>}
      {view.progress !== null && (
        <progress max={100} value={view.progress} aria-label="progress">{view.progress} %</progress>
      )}
      {view.moduleState && <p class="module-state">Module state: <strong>{view.moduleState}</strong></p>}
      <Fields view={view} entry={entry} />
      {running && <Controls station={station} entry={entry} send={send} />}
      {view.scanned.length > 0 && (
        <p class="scanned">Scanned: {view.scanned.slice(-5).join(", ")}</p>
      )}
      {view.object && <ObjectTable object={view.object} editable={editable} send={(t) => void send(t)} />}
      <Plots view={view} />
    </div>
  );
}
