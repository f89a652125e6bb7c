// What the station's server sends: the catalogue, the station object and record lines.

export interface CatalogueCheck {
  class: string;
  number: number;
  title: string;
  fields?: string[];
  buttons?: Record<string, string>;
  instrument?: string[];
  // False for a service panel: it has no verdict of its own and runs until the
  // engineer ends it; the engineer then judges it.
  verdict?: boolean;
}

export interface HandAction {
  form: string;
  part: string; // the instrument part it works on, as a check's entry names its parts
  help: string;
}

export interface Catalogue {
  checks: CatalogueCheck[];
  plans: string[];
  hand_actions?: HandAction[];
}

// An outcome's word, as its badge shows it. A pass with instrument errors has a
// word of its own; a visit's check that did not run is SKIPPED.
export type Outcome =
  | "PASSED"
  | "FAILED"
  | "NOT JUDGED"
  | "NO VERDICT"
  | "ENDED"
  | "INTERRUPTED"
  | "ERROR"
  | "PASSED WITH INSTRUMENT ERRORS"
  | "SKIPPED";

export interface FailedValue {
  field: number;
  label: string; // the catalogue's; empty when it names none
  value: string;
  after?: string; // the value an adjusted field passed with at the end
  text?: string; // the line the engineer reads: "Reading quality = 38 % as found, ..."
}

export interface InstrumentError {
  command: string;
  what: string;
  count: number;
}

// Who gave a judgement: the engineer after watching, or given in advance.
export type Giver = "engineer" | "plan" | "script";

export interface Judgement {
  judgement: "yes" | "no" | "skip";
  note: string;
  from_plan: boolean; // given in advance
  by?: Giver; // absent in records older than it
}

// How a check's run ended, as the engine computed it: the fields of the record's
// exit line, and the title its badge shows: the word and who judged ("PASSED by
// the engineer", "PASSED WITH INSTRUMENT ERRORS").
export interface Result {
  outcome: string;
  by_engineer: boolean;
  text: string; // the line the engineer reads, instrument errors included
  title: string;
  exit: number;
  reason: string;
  duration_ms: number;
  failed_values: FailedValue[];
  instrument_errors: InstrumentError[];
  judgement?: Judgement;
}

// Where a check of the run stands.
export type CheckState = "waiting" | "running" | "over" | "skipped";

export interface RunCheck {
  n: number;
  class: string;
  number: number;
  title: string;
  state: CheckState;
  outcome: Outcome | null;
  result: Result | null;
  record: string | null; // once it began
}

// Where a visit went in the service history: the instrument's history page
// once kept; what the history said either way. kept is null while the
// keeping is under way.
export interface RunHistory {
  kept: boolean | null;
  serial: string;
  address: string | null;
  text: string;
}

export interface Run {
  id: number;
  kind: "check" | "visit";
  state: "running" | "over";
  outcome: Outcome | null;
  reason: string;
  result: Result | null; // a single check's
  progress: string; // a visit's: "check 3 of 13; so far 2 PASSED"
  record: string | null;
  report: string | null;
  history: RunHistory | null; // a visit's, once kept in the service history (or not)
  checks: RunCheck[];
  current: number;
}

export type PromptKind =
  "next" | "yesno" | "selection" | "next-signal" | "scan" | "repeat" | "judgement" | "until-ended";

// What answers a question: what is sent, and what its button says ("" for an
// input that is typed, not pressed: a scanned code, any button's number).
export interface PromptInput {
  token: string;
  caption: string;
}

// The engine's question as it asked it: the question itself and its inputs.
export interface Prompt {
  kind: PromptKind;
  question: string;
  inputs: PromptInput[];
  besides?: string; // what may be typed besides, in words
}

export interface Station {
  run: Run | null;
  driver: boolean;
  driven: boolean;
  prompt: Prompt | null;
  instrument: { text: string; parts: Record<string, string> };
  grace_s: number;
  time_scale: number | string;
  trace_level?: number; // the traces shown at first
}

// One line of a record, as the record file has it.
export interface RecordLine {
  event: string;
  t: number;
  [field: string]: unknown;
}

// An instrument of the station as /api/instruments lists it.
export interface InstrumentSummary {
  name: string;
  where: string;
  state: "idle" | "running";
  kind: "check" | "visit" | null;
  title: string | null; // what runs, or ran last
  outcome: string | null; // how the last run ended
  driven: boolean;
}
