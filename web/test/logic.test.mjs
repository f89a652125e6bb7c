// The page's own reading of records: numbers as the report reads them, the display
// fields and notes a record makes, the plots, the filter rows of a shown object, and
// how an outcome's word is shown.

import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

const { parseNumber, applyRecord, emptyView, plotsOf, alignedData, outcomeClass, showsReason, visitSentence } =
  await import(process.env.SOLVANE_PAGE_LOGIC);

test("published values are read as numbers the way the report reads them", () => {
  const cases = [
    [5, { value: 5, unit: "" }],
    ["25.1", { value: 25.1, unit: "" }],
    ["25,1", { value: 25.1, unit: "" }],
    ["1,234.5", { value: 1234.5, unit: "" }],
    ["1.234,5", { value: 1234.5, unit: "" }],
    ["1.234.567", { value: 1234567, unit: "" }],
    ["1.234.567,5", { value: 1234567.5, unit: "" }],
    [" 12,5 % ", { value: 12.5, unit: "%" }],
    ["+3", { value: 3, unit: "" }],
    ["-0.5", { value: -0.5, unit: "" }],
    ["1e3", { value: 1000, unit: "" }],
    ["1.5,2.5", null],
    ["On", null],
    ["", null],
    ["-", null],
    ["12 V", null],
    [true, null],
    [null, null],
  ];
  for (const [value, expected] of cases) {
    assert.deepEqual(parseNumber(value), expected, `parseNumber(${JSON.stringify(value)})`);
  }
});

function viewOf(lines, labels = []) {
  const view = emptyView();
  lines.forEach((line, i) => applyRecord(view, i + 1, { t: 0, ...line }, labels));
  return view;
}

test("a record makes the display fields, progress, notes, error boxes and series", () => {
  const view = viewOf(
    [
      { event: "start", class: "Checkcoverheater.TCheckCoverHeater", number: 1103, title: "1.1.3 Check Cover Heater" },
      { event: "notify", t: 1000, name: "OutputValue1", value: "25.1" },
      { event: "notify", t: 2000, name: "FailedValue1", value: "99,5" },
      { event: "notify", name: "OutputValue3", value: "On" },
      { event: "notify", name: "EnableProgress", value: true },
      { event: "notify", name: "ProgressStep", value: 40 },
      { event: "notify", name: "ShowErrorDialog", value: "Command failed." },
      { event: "message", kind: "primary", number: 3, caption: "Drawer", text: "The drawer did not close." },
      { event: "message", kind: "secondary", number: 4, caption: "Note", text: "Lamp warm" },
      { event: "answer", token: "scan:$$Z" },
      { event: "trace", level: 75, text: "warm" },
      { event: "instruction", id: 2, text: "Insert the plate." },
      { event: "done", passed: false },
    ],
    ["Cover [°C]", "System data", "Heater"],
  );
  assert.equal(view.title, "1.1.3 Check Cover Heater");
  assert.deepEqual(view.fields.get(1), { text: "99,5", failed: true });
  assert.deepEqual(view.fields.get(3), { text: "On", failed: false });
  assert.equal(view.progress, 40);
  assert.equal(view.instruction, "Insert the plate.");
  assert.deepEqual(view.errorBoxes, [
    { id: 7, caption: "Error", text: "Command failed." },
    { id: 8, caption: "Drawer", text: "The drawer did not close." },
  ]);
  assert.deepEqual(view.notes.map((n) => n.text), ["Note: Lamp warm", "scan:$$Z", "the check's verdict: failed"]);
  assert.deepEqual(view.scanned, ["$$Z"]);
  assert.deepEqual(view.traces, [{ level: 75, text: "warm" }]);
  assert.equal(view.verdict, false);
  assert.equal(view.lastId, 13);
  const cover = view.series.get("OutputValue1");
  assert.equal(cover.name, "Cover");
  assert.equal(cover.unit, "°C");
  assert.deepEqual(cover.points, [{ t: 1, v: 25.1, failed: false }, { t: 2, v: 99.5, failed: true }]);
  assert.equal(view.series.has("ProgressStep"), false, "a control is not a series");
});

test("a start line begins the view anew, a repeat clears the verdict and the fields", () => {
  const view = viewOf([
    { event: "start", class: "A.TA", number: 1, title: "A" },
    { event: "notify", name: "OutputValue1", value: "1.0" },
    { event: "done", passed: true },
    { event: "repeat", n: 2 },
  ]);
  assert.equal(view.verdict, null);
  assert.equal(view.fields.size, 0);
  applyRecord(view, 5, { event: "start", t: 0, class: "B.TB", number: 2, title: "B" }, []);
  assert.equal(view.title, "B");
  assert.equal(view.series.size, 0);
  assert.equal(view.notes.length, 0);
});

test("the known groups share a plot; every other series with two points has its own", () => {
  const view = viewOf([
    { event: "start", class: "Measurenoise.TMeasureNoise", number: 2212, title: "noise" },
    { event: "notify", t: 0, name: "OutputValue2", value: "1.5" },
    { event: "notify", t: 500, name: "OutputValue3", value: "2.5" },
    { event: "notify", t: 1000, name: "OutputValue2", value: "1.6" },
    { event: "notify", t: 1000, name: "FailedValue3", value: "9.5" },
    { event: "notify", t: 0, name: "Sample", value: 3 },
    { event: "notify", t: 1000, name: "Sample", value: 4 },
    { event: "notify", t: 0, name: "OutputValue1", value: "7.0" },
  ]);
  const plots = plotsOf(view);
  assert.deepEqual(plots.map((p) => [p.title, p.series.map((s) => s.key)]), [
    ["Readout noise", ["OutputValue2", "OutputValue3"]],
    ["Sample", ["Sample"]],
  ]);
  assert.deepEqual(alignedData(plots[0]), [
    [0, 0.5, 1],
    [1.5, null, 1.6],
    [null, 2.5, 9.5],
    [null, null, 9.5],
  ]);
});

test("a shown filter set is laid out from its fields, never read out of its lines", () => {
  const set = { ex: [{ position: 1, waveLength: 470, bandWidth: 20 }], em: [], set: { lampIntFilter: 2 } };
  const lines = ["filter set -", "excitation 1: 470 nm, band 20 nm"];
  const cases = [
    [{ event: "object", class: "TResponseObject", lines, filters: set }, set],
    [{ event: "object", class: "TResponseObject", lines }, null],
    [{ event: "object", class: "TOrbFilters", lines, filters: { ex: "x" } }, null],
  ];
  for (const [line, expected] of cases) {
    const view = viewOf([{ event: "start", class: "A.TB", number: 1, title: "t" }, line]);
    assert.deepEqual(view.object.filters, expected, JSON.stringify(line));
    assert.deepEqual(view.object.lines, lines);
  }
});

test("the lamp stability's reference channel gets a least-squares line computed by the page", () => {
  const view = viewOf([
    { event: "start", class: "Checklampstability.TCheckLampStability", number: 2103, title: "lamp" },
    { event: "notify", t: 1000, name: "OutputValue1", value: "10.0" },
    { event: "notify", t: 2000, name: "OutputValue1", value: "12.0" },
    { event: "notify", t: 3000, name: "OutputValue1", value: "14.0" },
  ]);
  const [plot] = plotsOf(view);
  assert.equal(plot.title, "Reference channel");
  const line = plot.series[1];
  assert.equal(line.computed, true);
  assert.match(line.name, /computed by the page/);
  assert.deepEqual(line.points.map((p) => [p.t, p.v]), [[1, 10], [3, 14]]);
});

test("the engine's outcome lines become notes; the exit line is the station's to show", () => {
  const view = viewOf([
    { event: "start", class: "Checkfans.TCheckFans", number: 1104, title: "1.1.4 Check Fans" },
    { event: "instrument_error", name: "TCtrlX.GetInternalState", what: "answered with its error flag (code 5)" },
    { event: "instrument_error", id: 12, what: "was never answered" },
    { event: "outcome", n: 1, outcome: "ENDED", text: "ENDED" },
    { event: "repeat", n: 2 },
    { event: "prompt", kind: "judgement" },
    { event: "judgement", judgement: "no", note: "fan 1 rattles, at high speed", from_plan: false },
    { event: "judgement", judgement: "yes", note: "", from_plan: true },
    { event: "exit", code: 1, outcome: "FAILED", by_engineer: true, text: "FAILED by the engineer" },
  ]);
  assert.deepEqual(view.notes.map((n) => [n.kind, n.text]), [
    ["error", "instrument error: TCtrlX.GetInternalState answered with its error flag (code 5)"],
    ["error", "instrument error: asynchronous command 12 was never answered"],
    ["note", "run 1: ENDED"],
    ["note", "run 2 of the check begins"],
    ["note", "judgement: no: fan 1 rattles, at high speed"],
    ["note", "judgement: yes (given in advance by the plan)"],
  ]);
});

test("every outcome word has a colour of its own, and only outcomes that are no pass give a reason", () => {
  const css = readFileSync(new URL("../src/style.css", import.meta.url), "utf8");
  const words = ["PASSED", "FAILED", "NOT JUDGED", "NO VERDICT", "ENDED", "INTERRUPTED", "ERROR",
    "PASSED WITH INSTRUMENT ERRORS", "SKIPPED"];
  for (const word of words) {
    const badge = `.badge.${outcomeClass(word)}`;
    assert.ok(new RegExp(`${badge.replace(/[.-]/g, "\\$&")}[\\s,{]`).test(css), `${word}: no rule for ${badge}`);
  }
  assert.equal(outcomeClass("PASSED WITH INSTRUMENT ERRORS"), "outcome-passed-with-instrument-errors");
  const judged = { by_engineer: true };
  const own = { by_engineer: false };
  const cases = [
    ["FAILED", "Bias value out of range", own, true],
    ["NO VERDICT", "the check returned without a verdict", own, true],
    ["ERROR", "the check failed: boom", null, true],
    ["ENDED", "ended by the engineer", own, true],
    ["FAILED", "ended by the engineer", judged, false],
    ["PASSED", "ended by the engineer", judged, false],
    ["PASSED WITH INSTRUMENT ERRORS", "", own, false],
    ["FAILED", "", own, false],
  ];
  for (const [word, reason, result, shown] of cases) {
    assert.equal(showsReason(word, reason, result), shown, `${word} "${reason}" ${JSON.stringify(result)}`);
  }
});

test("an over visit says in a sentence how it went, naming each check that did not pass", () => {
  const check = (n, title, state, outcome, reason = "") => ({
    n, title, number: 1000 + n, class: "A.TB", state, outcome, record: null,
    result: outcome && { title: outcome, reason, by_engineer: false, judgement: null },
  });
  const visit = (checks, state = "over") => ({ kind: "visit", state, checks });
  const cases = [
    [visit([check(1, "1.1 A", "over", "PASSED"), check(2, "1.2 B", "over", "PASSED")]), "All 2 checks passed."],
    [visit([check(1, "1.1 A", "over", "PASSED"), check(2, "1.3 Check Lamp Stability", "over", "FAILED", "too noisy")]),
      "1 of 2 checks passed; 1.3 Check Lamp Stability FAILED: too noisy"],
    [visit([check(1, "1.1 A", "over", "INTERRUPTED", "ended by Ctrl+C"), check(2, "1.2 B", "skipped", null),
      check(3, "1.3 C", "skipped", null)]),
      "0 of 3 checks passed; 1.1 A INTERRUPTED: ended by Ctrl+C; 2 checks skipped"],
    [visit([check(1, "1.1 A", "running", null)], "running"), null],
    [{ kind: "check", state: "over", checks: [] }, null],
  ];
  for (const [run, expected] of cases) assert.equal(visitSentence(run), expected);
});
