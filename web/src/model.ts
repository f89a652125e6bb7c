// The page's picture of the check being shown, built from its record lines as
// they come. One object per check, changed in place; `version` counts changes so
// the views know when to draw again.

import { parseNumber, splitLabel } from "./numbers";
import type { RecordLine } from "./types";

export interface Field {
  text: string;
  failed: boolean;
}

export interface Note {
  id: number; // the record line's event id
  kind: "user" | "note" | "answer" | "error";
  text: string;
}

export interface Trace {
  level: number;
  text: string;
}

export interface Point {
  t: number; // seconds since the record began
  v: number;
  failed: boolean;
}

export interface Series {
  key: string; // "OutputValueN" for display field N (its failed values included), else the name
  field: number; // the display field, 0 for any other name
  name: string;
  unit: string;
  points: Point[];
  computed?: boolean; // drawn by the page, not published by the check
}

export interface ErrorBox {
  id: number;
  caption: string;
  text: string;
}

// A filter set's every field by the name its edit uses ("waveLength", "param1").
export type FilterFieldValues = Record<string, number>;
export interface FilterSet {
  ex: FilterFieldValues[];
  em: FilterFieldValues[];
  set: FilterFieldValues;
}

export interface ShownObject {
  id: number; // the record line's event id
  className: string;
  lines: string[];
  filters: FilterSet | null;
}

function numbers(value: unknown): FilterFieldValues {
  const out: FilterFieldValues = {};
  if (value && typeof value === "object" && !Array.isArray(value)) {
    for (const [k, v] of Object.entries(value)) {
      if (typeof v === "number" && Number.isFinite(v)) out[k] = v;
    }
  }
  return out;
}

// The filters of an object line; none unless every part has its shape.
export function readFilterSet(value: unknown): FilterSet | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (!Array.isArray(v.ex) || !Array.isArray(v.em)) return null;
  const rows = (list: unknown[]) => list.map(numbers).filter((r) => "position" in r);
  return { ex: rows(v.ex), em: rows(v.em), set: numbers(v.set) };
}

export interface CheckView {
  className: string;
  number: number;
  title: string;
  instruction: string;
  fields: Map<number, Field>;
  notes: Note[];
  traces: Trace[];
  progress: number | null;
  moduleState: string;
  scanned: string[];
  object: ShownObject | null;
  series: Map<string, Series>;
  errorBoxes: ErrorBox[];
  verdict: boolean | null;
  lastId: number; // the last record line applied
  version: number;
}

const MaxNotes = 200;
const MaxTraces = 1000;

// Names that steer the screen rather than show a value.
const ControlNames = new Set([
  "EnableNextStep",
  "EnableProgress",
  "ProgressStep",
  "ModuleState",
  "ShowErrorDialog",
  "EnableFilterFunction",
  "EnableBarcodeScanning",
]);

export function emptyView(): CheckView {
  return {
    className: "",
    number: 0,
    title: "",
    instruction: "",
    fields: new Map(),
    notes: [],
    traces: [],
    progress: null,
    moduleState: "",
    scanned: [],
    object: null,
    series: new Map(),
    errorBoxes: [],
    verdict: null,
    lastId: 0,
    version: 0,
  };
}

// "OutputValue3" -> {3, false}, "FailedValue2" -> {2, true}.
export function displayFieldOf(name: string): { field: number; failed: boolean } | null {
  const m = /^(OutputValue|FailedValue)([1-7])$/.exec(name);
  return m ? { field: Number(m[2]), failed: m[1] === "FailedValue" } : null;
}

function text(value: unknown): string {
  if (typeof value === "string") return value;
  if (value === undefined || value === null) return "";
  return typeof value === "object" ? JSON.stringify(value) : String(value);
}

function keep<T>(list: T[], item: T, max: number): void {
  list.push(item);
  if (list.length > max) list.splice(0, list.length - max);
}

function addPoint(view: CheckView, name: string, value: unknown, t: number, labels: string[]): void {
  const number = parseNumber(value);
  if (!number || ControlNames.has(name)) return;
  const field = displayFieldOf(name);
  const key = field ? `OutputValue${field.field}` : name;
  let series = view.series.get(key);
  if (!series) {
    const label = field ? (labels[field.field - 1] ?? `Field ${field.field}`) : name;
    const split = splitLabel(label);
    series = { key, field: field?.field ?? 0, name: split.name, unit: split.unit || number.unit, points: [] };
    view.series.set(key, series);
  }
  series.points.push({ t: t / 1000, v: number.value, failed: field?.failed ?? false });
}

function applyNotify(view: CheckView, id: number, line: RecordLine, labels: string[]): void {
  const name = text(line.name);
  const field = displayFieldOf(name);
  if (field) {
    view.fields.set(field.field, { text: text(line.value), failed: field.failed });
  } else if (name === "EnableProgress") {
    view.progress = line.value === true ? 0 : null;
  } else if (name === "ShowErrorDialog") {
    view.errorBoxes.push({ id, caption: "Error", text: text(line.value) });
  } else if (name === "ModuleState") {
    view.moduleState = text(line.value);
  } else if (name === "ProgressStep") {
    const n = parseNumber(line.value);
    view.progress = n ? Math.max(0, Math.min(100, n.value)) : view.progress;
  }
  addPoint(view, name, line.value, line.t, labels);
}

// Applies one record line with its event id; `labels` are the catalogue's field
// labels of the check. A `start` line begins the view anew.
export function applyRecord(view: CheckView, id: number, line: RecordLine, labels: string[]): void {
  const note = (kind: Note["kind"], t: string) => keep(view.notes, { id, kind, text: t }, MaxNotes);
  switch (line.event) {
    case "start":
      Object.assign(view, emptyView(), {
        className: text(line.class),
        number: Number(line.number) || 0,
        title: text(line.title),
      });
      break;
    case "notify":
      applyNotify(view, id, line, labels);
      break;
    case "instruction":
      view.instruction = text(line.text);
      break;
    case "user":
      note("user", text(line.text));
      break;
    case "trace":
      keep(view.traces, { level: Number(line.level) || 0, text: text(line.text) }, MaxTraces);
      break;
    case "object":
      view.object = {
        id,
        className: text(line.class),
        lines: Array.isArray(line.lines) ? line.lines.map(text) : [],
        filters: readFilterSet(line.filters),
      };
      break;
    case "message":
      if (line.kind === "primary") {
        view.errorBoxes.push({ id, caption: text(line.caption), text: text(line.text) });
      } else {
        note("note", [text(line.caption), text(line.text)].filter((s) => s !== "").join(": "));
      }
      break;
    case "answer": {
      const token = text(line.token);
      if (token.startsWith("scan:")) view.scanned.push(token.slice(5));
      note("answer", token);
      break;
    }
    case "action":
      note("answer", text(line.token));
      break;
    case "answer-error":
      note("error", `${text(line.token)}: ${text(line.text)}`);
      break;
    case "beep":
      note("note", `beep ${text(line.hz)} Hz, ${text(line.ms)} ms`);
      break;
    case "error":
      note("error", text(line.text));
      break;
    case "interrupt":
      note("error", `interrupted (${text(line.signal)})`);
      break;
    case "end":
      note("note", `ended: ${text(line.reason)}`);
      break;
    case "done":
      view.verdict = line.passed === true;
      note("note", `the check's verdict: ${view.verdict ? "passed" : "failed"}`);
      break;
    case "instrument_error": {
      const command = line.name ?? `asynchronous command ${text(line.id)}`;
      note("error", `instrument error: ${text(command)} ${text(line.what)}`);
      break;
    }
    case "judgement": {
      const by = line.by ?? (line.from_plan === true ? "plan" : "engineer");
      const given = by === "engineer" ? "" : ` (given in advance by the ${by === "plan" ? "plan" : "answers script"})`;
      const said = text(line.note) === "" ? "" : `: ${text(line.note)}`;
      note("note", `judgement: ${text(line.judgement)}${given}${said}`);
      break;
    }
    case "outcome":
      // One run of several on the same object is over; the exit line ends the record.
      note("note", `run ${text(line.n)}: ${text(line.text ?? line.outcome)}`);
      break;
    case "repeat":
      view.verdict = null;
      view.progress = null;
      view.fields.clear();
      note("note", `run ${text(line.n)} of the check begins`);
      break;
  }
  view.lastId = id;
  view.version++;
}
