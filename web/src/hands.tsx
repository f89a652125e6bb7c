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

export function Hands({ station, actions, watched, send, disabled, open }: {
  station: Station; actions: HandAction[]; watched: string[]; send: Send; disabled: boolean; open: boolean;
}) {
  const pair = (label: string, a: [string, string], b: [string, string]) => (
    <div class="hand pair">
      <span class="hand-label">{label}</span>
      <button type="button" disabled={disabled} data-hand={a[0]} title={help(actions, a[0])} onClick={() => void send(a[0])}>{a[1]}</button>
      <button type="button" disabled={disabled} data-hand={b[0]} title={help(actions, b[0])} onClick={() => void send(b[0])}>{b[1]}</button>
    </div>
  );
  return (
    <section class="card hands" aria-label="instrument">
      <h2>Instrument</h2>
      <Parts station={station} watched={watched} />
      <details open={open}>
        <summary>Hand actions</summary>
        <TextAction label="Plate with barcode" button="Insert plate" prefix="plate:" placeholder="code (empty: no barcode)"
          actions={actions} send={send} disabled={disabled} allowEmpty />
        {pair("Plate", ["noplate", "Take plate out"], ["plate:", "Plate without code"])}
        {pair("Door", ["door:open", "Open"], ["door:closed", "Close"])}
        {pair("Load button", ["loadbutton:down", "Press"], ["loadbutton:up", "Release"])}
        <TextAction label="Z screw turns" button="Turn" prefix="zscrew:" placeholder="e.g. -250" numeric
          actions={actions} send={send} disabled={disabled} />
        <TextAction label="X screw turns" button="Turn" prefix="xscrew:" placeholder="e.g. 40" numeric
          actions={actions} send={send} disabled={disabled} />
        <Scanner actions={actions} send={send} disabled={disabled} />
        <TextAction label="External scan" button="Scan" prefix="scan:" placeholder="barcode"
          actions={actions} send={send} disabled={disabled} />
        <TextAction label="Thermal block type" button="Exchange" prefix="block:" placeholder="0 to 255" numeric
          actions={actions} send={send} disabled={disabled} />
      </details>
    </section>
  );
}
