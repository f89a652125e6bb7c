// What the station's server sends: the catalogue, the station object and record lines.

export interface CatalogueCheck {
  class: string;
  number: number;
  title: string;
  fields?: string[];
  buttons?: Record<string, string>;
  instrument?: string[];
}

export interface HandAction {
  form: string;
  help: string;
}

export interface Catalogue {
  checks: CatalogueCheck[];
  plans: string[];
  hand_actions?: HandAction[];
}

export type Outcome = "PASSED" | "FAILED" | "ENDED" | "ERROR" | "SKIPPED";

export interface RunCheck {
  n: number;
  class: string;
  number: number;
  title: string;
  outcome: Outcome | null;
  record: string | null;
}

export interface Run {
  id: number;
  kind: "check" | "visit";
  state: "running" | "over";
  outcome: Outcome | null;
  reason: string;
  record: string | null;
  report: string | null;
  checks: RunCheck[];
  current: number;
}

export type PromptKind = "next" | "yesno" | "selection" | "next-signal" | "scan" | "repeat";

export interface Prompt {
  kind: PromptKind;
  question: string;
  buttons?: number[];
}

export interface Station {
  run: Run | null;
  driver: boolean;
  driven: boolean;
  prompt: Prompt | null;
  instrument: { text: string; parts: Record<string, string | null> };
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
