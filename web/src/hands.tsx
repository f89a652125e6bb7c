// The simulated instrument as the engineer sees it, and what they do by hand:
// plate, door, load button, screws, scanner alignment, external scan, block.

import { useState } from "preact/hooks";
import type { HandAction, Station } from "./types";

type Send = (token: string) => Promise<boolean>;

function help(actions: HandAction[], prefix: string): string | undefined {
  return actions.find((a) => a.form.startsWith(prefix))?.help;
}

function TextAction(props: {
  label: string; button: string; prefix: string; placeholder: string; numeric?: boolean;
  actions: HandAction[]; send: Send; disabled: boolean; allowEmpty?: boolean;
}) {
  const [value, setValue] = useState("");
  const valid = props.numeric ? /^[+-]?\d+$/.test(value.trim()) : props.allowEmpty || value.trim() !== "";
  return (
    <form class="hand" title={help(props.actions, props.prefix)} onSubmit={async (e) => {
      e.preventDefault();
      if (valid && (await props.send(`${props.prefix}${value.trim()}`))) setValue("");
    }}>
      <label>{props.label}
        <input value={value} placeholder={props.placeholder} inputMode={props.numeric ? "numeric" : "text"}
          data-hand={props.prefix} onInput={(e) => setValue(e.currentTarget.value)} disabled={props.disabled} />
      </label>
      <button type="submit" disabled={props.disabled || !valid}>{props.button}</button>
    </form>
  );
}

function Scanner({ actions, send, disabled }: { actions: HandAction[]; send: Send; disabled: boolean }) {
  const [quality, setQuality] = useState(90);
  return (
    <form class="hand" title={help(actions, "scanner:")} onSubmit={(e) => {
      e.preventDefault();
      void send(`scanner:${quality}`);
    }}>
      <label>Scanner alignment <output>{quality} %</output>
        <input type="range" min={0} max={100} value={quality} data-hand="scanner:"
          onInput={(e) => setQuality(Number(e.currentTarget.value))} disabled={disabled} />
      </label>
      <button type="submit" disabled={disabled}>Align</button>
    </form>
  );
}

// Each part as the instrument shows it ("door closed"), the parts the check
// watches marked; an instrument that shows no parts says what it does show.
function Parts({ station, watched }: { station: Station; watched: string[] }) {
  const parts = Object.entries(station.instrument.parts ?? {});
  return (
    <div>
      {parts.length === 0 && <p class="instrument-text" data-testid="instrument">{station.instrument.text}</p>}
      {parts.length > 0 && (
        <ul class="parts">
          {parts.map(([name, line]) => (
            <li key={name} data-part={name} class={watched.includes(name) ? "watched" : ""}>{line}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

// The hand actions on the parts offered: every part when no check is shown, the
// check's own parts while one is (as the terminal's "also:" line offers them).
export function Hands({ station, actions, watched, offered, send, disabled, open }: {
  station: Station; actions: HandAction[]; watched: string[]; offered: string[] | null; send: Send;
  disabled: boolean; open: boolean;
}) {
  const onPart = (part: string) => offered === null || offered.includes(part);
  const shown = actions.filter((a) => onPart(a.part));
  const has = (prefix: string) => shown.some((a) => a.form.startsWith(prefix));
  const pair = (label: string, a: [string, string], b: [string, string]) => (
    <div class="hand pair">
      <span class="hand-label">{label}</span>
      <button type="button" disabled={disabled} data-hand={a[0]} title={help(actions, a[0])} onClick={() => void send(a[0])}>{a[1]}</button>
      <button type="button" disabled={disabled} data-hand={b[0]} title={help(actions, b[0])} onClick={() => void send(b[0])}>{b[1]}</button>
    </div>
  );
  const text = (label: string, button: string, prefix: string, placeholder: string, more: { numeric?: boolean; allowEmpty?: boolean } = {}) =>
    <TextAction label={label} button={button} prefix={prefix} placeholder={placeholder} actions={actions} send={send}
      disabled={disabled} {...more} />;
  return (
    <section class="card hands" aria-label="instrument">
      <h2>Instrument</h2>
      <Parts station={station} watched={watched} />
      {shown.length === 0 && !onPart("scanner") ? (
        <p class="hint" data-testid="no-hand-actions">This check needs nothing done by hand.</p>
      ) : (
        <details open={open}>
          <summary>Hand actions</summary>
          {has("plate:") && text("Plate with barcode", "Insert plate", "plate:", "code (empty: no barcode)", { allowEmpty: true })}
          {has("plate:") && pair("Plate", ["noplate", "Take plate out"], ["plate:", "Plate without code"])}
          {has("door:") && pair("Door", ["door:open", "Open"], ["door:closed", "Close"])}
          {has("loadbutton:") && pair("Load button", ["loadbutton:down", "Press"], ["loadbutton:up", "Release"])}
          {has("zscrew:") && text("Z screw turns", "Turn", "zscrew:", "e.g. -250", { numeric: true })}
          {has("xscrew:") && text("X screw turns", "Turn", "xscrew:", "e.g. 40", { numeric: true })}
          {has("scanner:") && <Scanner actions={actions} send={send} disabled={disabled} />}
          {onPart("scanner") && text("External scan", "Scan", "scan:", "barcode")}
          {has("block:") && text("Thermal block type", "Exchange", "block:", "0 to 255", { numeric: true })}
        </details>
      )}
    </section>
  );
}
