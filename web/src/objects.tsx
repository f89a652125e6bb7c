// An object the check handed to the screen, as a table. A filter set has one row
// per wheel position; the reference-channel check lets the engineer edit it.

import { useState } from "preact/hooks";
import type { FilterFieldValues, FilterSet, ShownObject } from "./model";

export const EditingCheck = "Exchangereferencechannel.TExchangeReferenceChannel";

export interface FilterRow {
  wheel: "ex" | "em";
  position: number;
  waveLength: number; // 0: dark
  bandWidth: number;
}

// "excitation 1: 470 nm, band 20 nm", "emission 0: dark"
export function parseFilterLine(line: string): FilterRow | null {
  const m = /^(excitation|emission) (\d+): (?:(\d+) nm, band (\d+) nm|dark)$/.exec(line);
  if (!m) return null;
  return {
    wheel: m[1] === "excitation" ? "ex" : "em",
    position: Number(m[2]),
    waveLength: m[3] ? Number(m[3]) : 0,
    bandWidth: m[4] ? Number(m[4]) : 0,
  };
}

const FilterFields = ["waveLength", "bandWidth", "type", "date", "param1", "param2", "param3", "param4",
  "param5", "param6", "refChannelFactor"];
const SetFields = ["coverMarkerEx", "coverMarkerEm", "lampIntFilter", "fluorScalingFactor",
  "lampMinIntensity", "eepromStructureType"];

type Send = (token: string) => void;

function Cell({ value, edit, send }: { value: number; edit: string | null; send: Send }) {
  const [text, setText] = useState(String(value));
  const [sent, setSent] = useState(String(value));
  if (edit === null) return <td class="num">{value === 0 ? "dark" : String(value)}</td>;
  // Enter and leaving the cell both commit; a value goes once.
  const commit = () => {
    const v = text.trim();
    if (v !== sent && /^-?\d+$/.test(v)) {
      setSent(v);
      send(`filter:${edit}=${v}`);
    }
  };
  return (
    <td class="num">
      <input class="cell" inputMode="numeric" value={text} aria-label={edit} data-edit={edit}
        onInput={(e) => setText(e.currentTarget.value)} onBlur={commit}
        onKeyDown={(e) => e.key === "Enter" && commit()} />
    </td>
  );
}

function OtherField({ rows, send }: { rows: FilterRow[]; send: Send }) {
  const targets = ["set", ...rows.map((r) => `${r.wheel}${r.position}`)];
  const [target, setTarget] = useState("set");
  const [field, setField] = useState(SetFields[0]);
  const [value, setValue] = useState("");
  const fields = target === "set" ? SetFields : FilterFields.filter((f) => f !== "refChannelFactor" || target.startsWith("ex"));
  return (
    <form class="row other-field" onSubmit={(e) => {
      e.preventDefault();
      if (/^-?\d+$/.test(value.trim())) send(`filter:${target}.${fields.includes(field) ? field : fields[0]}=${value.trim()}`);
    }}>
      <label>Change <select value={target} onChange={(e) => setTarget(e.currentTarget.value)}>
        {targets.map((t) => <option key={t} value={t}>{t}</option>)}</select></label>
      <select aria-label="field" value={field} onChange={(e) => setField(e.currentTarget.value)}>
        {fields.map((f) => <option key={f} value={f}>{f}</option>)}</select>
      <input aria-label="new value" inputMode="numeric" value={value} onInput={(e) => setValue(e.currentTarget.value)} />
      <button type="submit">Apply</button>
    </form>
  );
}

// Every field of a filter set, as the terminal's table shows them, each cell an
// edit where the check lets the engineer edit the set.
const Columns: [string, string][] = [["waveLength", "Wavelength [nm]"], ["bandWidth", "Band [nm]"],
  ["type", "Type"], ["date", "Date"], ["param1", "Flat field 1"], ["param2", "2"], ["param3", "3"],
  ["param4", "4"], ["param5", "5"], ["param6", "6"], ["refChannelFactor", "Ref. channel factor"]];

function FieldCell({ row, at, field, editable, send }:
  { row: FilterFieldValues; at: string; field: string; editable: boolean; send: Send }) {
  if (!(field in row)) return <td />;
  if (!editable) return <td class="num">{String(row[field])}</td>;
  return <Cell value={row[field]} edit={`${at}.${field}`} send={send} />;
}

function FullFilterTable({ object, filters, editable, send }:
  { object: ShownObject; filters: FilterSet; editable: boolean; send: Send }) {
  const rows = [...filters.ex.map((r) => ["ex", r] as const), ...filters.em.map((r) => ["em", r] as const)];
  return (
    <section class="card object" aria-label="object" data-object={object.id}>
      <h2>{object.lines[0]}</h2>
      <div class="table-scroll">
        <table class="filters">
          <thead><tr><th>Filter</th>{Columns.map(([f, caption]) => <th key={f} title={f}>{caption}</th>)}</tr></thead>
          <tbody>
            {rows.map(([wheel, r]) => {
              const at = `${wheel}${r.position}`;
              return (
                <tr key={`${object.id}/${at}`}>
                  <th scope="row">{wheel === "ex" ? "Excitation" : "Emission"} {r.position}</th>
                  {Columns.map(([f]) => <FieldCell key={f} row={r} at={at} field={f} editable={editable} send={send} />)}
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <table class="filter-set">
        <tbody>
          {Object.keys(filters.set).map((f) => (
            <tr key={`${object.id}/set.${f}`}><th scope="row">{f}</th>
              <FieldCell row={filters.set} at="set" field={f} editable={editable} send={send} /></tr>
          ))}
        </tbody>
      </table>
      {editable && <p class="hint">An edit waits until the check asks again, then applies.</p>}
    </section>
  );
}

export function ObjectTable({ object, editable, send }: { object: ShownObject; editable: boolean; send: Send }) {
  if (object.filters) {
    return <FullFilterTable object={object} filters={object.filters} editable={editable} send={send} />;
  }
  const rows = object.lines.map(parseFilterLine);
  const filters = rows.filter((r): r is FilterRow => r !== null);
  if (filters.length === 0) {
    return (
      <section class="card object" aria-label="object">
        <h2>{object.lines[0] ?? object.className}</h2>
        <table><tbody>{object.lines.slice(1).map((l, i) => <tr key={i}><td>{l}</td></tr>)}</tbody></table>
      </section>
    );
  }
  const key = `${object.id}`;
  return (
    <section class="card object" aria-label="object" data-object={object.id}>
      <h2>{object.lines[0]}</h2>
      <table class="filters">
        <thead><tr><th>Wheel</th><th>Position</th><th>Wavelength [nm]</th><th>Band [nm]</th></tr></thead>
        <tbody>
          {filters.map((r) => {
            const at = `${r.wheel}${r.position}`;
            return (
              <tr key={`${key}/${at}`}>
                <td>{r.wheel === "ex" ? "Excitation" : "Emission"}</td>
                <td class="num">{r.position}</td>
                <Cell value={r.waveLength} edit={editable ? `${at}.waveLength` : null} send={send} />
                <Cell value={r.bandWidth} edit={editable ? `${at}.bandWidth` : null} send={send} />
              </tr>
            );
          })}
        </tbody>
      </table>
      {editable && <OtherField rows={filters} send={send} />}
      {editable && <p class="hint">An edit waits until the check asks again, then applies.</p>}
    </section>
  );
}
