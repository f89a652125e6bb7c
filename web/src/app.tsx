// The station's page: who drives, the catalogue or the running check, the
// instrument and its hand actions, messages and traces, the error dialog.

import { useEffect, useRef, useState } from "preact/hooks";
import { CataloguePanel } from "./catalogue";
import { Hands } from "./hands";
import { Messages, Traces } from "./log";
import type { ErrorBox } from "./model";
import { CheckPanel, OutcomeBanner, VisitChecks } from "./run";
import type { Store } from "./store";
import type { InstrumentSummary, Station } from "./types";

function useStore(store: Store): void {
  const [, setTick] = useState(0);
  useEffect(() => store.subscribe(() => setTick((n) => n + 1)), [store]);
}

// The error boxes acknowledged in this tab, by instrument: each numbers its own runs' lines.
function acknowledgedKey(instrument: string | null): string {
  return instrument === null ? "solvane-acknowledged" : `solvane-acknowledged:${instrument}`;
}

function acknowledged(key: string): Set<number> {
  try {
    return new Set(JSON.parse(sessionStorage.getItem(key) ?? "[]") as number[]);
  } catch {
    return new Set();
  }
}

// The check's error box (a primary message) as a modal dialog, each shown once per tab.
function ErrorDialog({ boxes, storageKey }: { boxes: ErrorBox[]; storageKey: string }) {
  const [done, setDone] = useState(() => acknowledged(storageKey));
  const dialog = useRef<HTMLDialogElement>(null);
  const box = boxes.find((b) => !done.has(b.id));
  useEffect(() => {
    const d = dialog.current;
    if (box && d && !d.open) d.showModal();
  }, [box?.id]);
  if (!box) return null;
  const close = () => {
    const next = new Set(done).add(box.id);
    sessionStorage.setItem(storageKey, JSON.stringify([...next].slice(-200)));
    dialog.current?.close();
    setDone(next);
  };
  return (
    <dialog ref={dialog} class="error-dialog" onCancel={(e) => { e.preventDefault(); close(); }}>
      <h2>{box.caption || "Error"}</h2>
      <p>{box.text}</p>
      <button class="big primary" data-action="dialog-ok" onClick={close} autoFocus>OK</button>
    </dialog>
  );
}

function DriveBar({ station, store }: { station: Station; store: Store }) {
  if (!station.run) return null;
  if (station.driver) return <span class="drive mine" data-drive="mine">You drive this run</span>;
  return (
    <span class="drive other" data-drive="other">
      {station.driven ? "Another page drives this run" : "Nobody drives this run"}
      <button data-action="take-control" onClick={() => void store.post("/api/drive", {})}>Take control</button>
    </span>
  );
}

function Header({ store }: { store: Store }) {
  const station = store.station;
  return (
    <header class="top">
      <div class="brand">Solvane station</div>
      {station && <span class="scale">time scale {String(station.time_scale)}</span>}
      {station && <DriveBar station={station} store={store} />}
      {station?.run?.history?.address && (
        <a class="history" href={station.run.history.address} target="_blank" rel="noopener" data-link="top-history">
          Instrument history
        </a>
      )}
      <span class={`link ${store.connected ? "up" : "down"}`} data-connected={String(store.connected)}>
        {store.connected ? "connected" : "reconnecting…"}
      </span>
    </header>
  );
}

// What an instrument does, in a few words: what runs, or how its last run ended.
function doing(i: InstrumentSummary): string {
  const what = i.kind === "visit" ? `visit ${i.title ?? ""}` : (i.title ?? "check");
  if (i.state === "running") return `running ${what}`;
  return i.outcome ? `idle · last ${i.outcome}` : "idle";
}

// The station's instruments, each with its state; the page drives the one chosen.
function InstrumentBar({ store }: { store: Store }) {
  if (store.instruments.length < 2) return null;
  return (
    <nav class="instruments" aria-label="Instruments">
      {store.instruments.map((i) => (
        <a key={i.name} href={`#${encodeURIComponent(i.name)}`} class={`instrument ${i.state}`}
          aria-current={i.name === store.instrument ? "page" : undefined} title={i.where}
          data-instrument={i.name} data-state={i.state}
          onClick={(e) => { e.preventDefault(); store.choose(i.name); }}>
          <strong>{i.name}</strong>
          <span class="doing">{doing(i)}</span>
        </a>
      ))}
    </nav>
  );
}

function Notices({ store }: { store: Store }) {
  return (
    <div class="notices" aria-live="polite">
      {store.notices.map((n) => (
        <p key={n.id} class={`notice ${n.kind}`}>
          <span>{n.text}</span>
          <button aria-label="dismiss" onClick={() => store.dismiss(n.id)}>×</button>
        </p>
      ))}
    </div>
  );
}

export function App({ store }: { store: Store }) {
  useStore(store);
  // The run closed, by instrument and id: each instrument numbers its own runs.
  const [closedRun, setClosedRun] = useState<string | null>(null);
  const { station, catalogue, view } = store;
  const run = station?.run ?? null;
  const runKey = (id: number) => `${store.instrument ?? ""}/${id}`;
  const showRun = run !== null && !(run.state === "over" && runKey(run.id) === closedRun);
  const running = run?.state === "running";
  const visitOver = run?.kind === "visit" && run.state === "over";
  const entry = store.entryOf(view.className);
  const send = (token: string) => store.input(token);
  return (
    <div class="station">
      <InstrumentBar store={store} />
      <Header store={store} />
      <Notices store={store} />
      <main class="layout">
        <div class="main-column">
          {showRun && run && run.state === "over" && (
            <>
              <OutcomeBanner run={run} />
              <button class="back" data-action="new-check" onClick={() => setClosedRun(runKey(run.id))}>Choose another check</button>
            </>
          )}
          {/* An over visit shows its checks, not its last check large above its outcome. */}
          {showRun && visitOver && run && <VisitChecks run={run} />}
          {showRun && station && !visitOver && <CheckPanel view={view} station={station} entry={entry} send={send} />}
          {!showRun && catalogue && <CataloguePanel catalogue={catalogue} store={store} busy={running} />}
          {!catalogue && !showRun && <p class="loading">Reading the catalogue…</p>}
        </div>
        <aside class="side-column">
          {run?.kind === "visit" && !(showRun && visitOver) && <VisitChecks run={run} />}
          {station && (
            <Hands station={station} actions={catalogue?.hand_actions ?? []} watched={entry?.instrument ?? []}
              offered={showRun && !visitOver ? (entry?.instrument ?? []) : null}
              send={send} disabled={running === true && !station.driver}
              open={!showRun || (entry?.instrument ?? []).length > 0} />
          )}
          {showRun && <Messages view={view} buttons={entry?.buttons ?? {}} />}
          {showRun && <Traces view={view} initial={station?.trace_level ?? 50} />}
        </aside>
      </main>
      <ErrorDialog key={store.instrument ?? ""} boxes={view.errorBoxes} storageKey={acknowledgedKey(store.instrument)} />
    </div>
  );
}
