// How a run ended, as the engine computed it: the badge (its colour from the
// outcome's word, its text the outcome's title), the reason, the engine's line
// with the instrument's errors, the engineer's judgement and the failed values.
// Nothing here works an outcome out again; it only shows it.

import type { FailedValue, Judgement, Outcome, Result, Run } from "./types";

// "NOT JUDGED" -> "outcome-not-judged": the class a word gives its badge.
export function outcomeClass(word: string | null | undefined): string {
  return word ? `outcome-${word.toLowerCase().replace(/\s+/g, "-")}` : "";
}

// A pass says nothing more, nor does a judgement (its note does); every other
// outcome says why it ended so.
export function showsReason(word: Outcome | null, reason: string, result: Result | null): boolean {
  const passed = word === "PASSED" || word === "PASSED WITH INSTRUMENT ERRORS";
  const judged = result?.by_engineer === true || (result?.judgement?.judgement ?? "skip") !== "skip";
  return reason !== "" && word !== null && !passed && !judged;
}

// How an over visit went, in a sentence above its table: "All 13 checks passed."
// or "12 of 13 checks passed; 2.1.3 Check Lamp Stability FAILED: the reason."
// Checks the visit did not come to are counted, not named.
export function visitSentence(run: Run): string | null {
  if (run.kind !== "visit" || run.state !== "over" || run.checks.length === 0) return null;
  const count = run.checks.length;
  const noun = count === 1 ? "check" : "checks";
  const passed = run.checks.filter((c) => c.outcome === "PASSED").length;
  if (passed === count) return count === 1 ? "The check passed." : `All ${count} ${noun} passed.`;
  const named = run.checks.filter((c) => c.state === "over" && c.outcome !== "PASSED").map((c) => {
    const reason = c.result && showsReason(c.outcome, c.result.reason, c.result) ? `: ${c.result.reason}` : "";
    return `${c.title} ${c.result?.title ?? c.outcome ?? "OVER"}${reason}`;
  });
  const skipped = run.checks.filter((c) => c.state === "skipped" || c.state === "waiting").length;
  if (skipped > 0) named.push(`${skipped} ${skipped === 1 ? "check" : "checks"} skipped`);
  return `${passed} of ${count} ${noun} passed; ${named.join("; ")}`;
}

// Who gave a judgement, in the words the report uses.
export function judgedBy(j: Judgement): string {
  const by = j.by ?? (j.from_plan ? "plan" : "engineer");
  if (by === "plan") return "Judged in advance by the plan";
  if (by === "script") return "Judged in advance by the answers script";
  return "Engineer's judgement";
}

// A failed value as the engine wrote it; older records carry no text.
export function failedText(f: FailedValue): string {
  return f.text ?? `${f.label || `Field ${f.field}`} = ${f.value}`;
}

export function OutcomeBadge({ word, result }: { word: Outcome | null; result: Result | null }) {
  return (
    <span class={`badge ${outcomeClass(word)}`} data-badge={word ?? ""} title={result?.text}>
      {result?.title ?? word ?? "OVER"}
    </span>
  );
}

function seconds(ms: number): string {
  return `${(ms / 1000).toFixed(1)} s`;
}

function JudgementLine({ result }: { result: Result }) {
  const j = result.judgement;
  if (!j) return null;
  return (
    <p class="judgement" data-testid="judgement">
      {judgedBy(j)}: <strong>{j.judgement}</strong>
      {j.note !== "" && <> — <q data-testid="judgement-note">{j.note}</q></>}
    </p>
  );
}

function FailedValues({ result }: { result: Result }) {
  if (result.failed_values.length === 0) return null;
  return (
    <table class="failed-values" aria-label="failed values">
      <caption>Failed values</caption>
      <tbody>
        {result.failed_values.map((f, i) => (
          <tr key={i} data-field={f.field}>
            <th scope="row">{f.label || `Field ${f.field}`}</th>
            <td class="value">
              {f.value}
              {f.after && ` as found, ${f.after} after adjustment`}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

// What the engineer signs for besides the word: the engine's line when it says
// more than the title (the instrument's errors), the judgement, the failed values
// and how long the check took.
export function OutcomeDetails({ result }: { result: Result }) {
  return (
    <div class="outcome-details">
      {result.text !== result.title && (
        <p class="outcome-text" data-testid="outcome-text">{result.text}</p>
      )}
      <JudgementLine result={result} />
      <FailedValues result={result} />
      <p class="duration">Duration: {seconds(result.duration_ms)} of clock time</p>
    </div>
  );
}
