// An object the check handed to the screen, as a table. A filter set has one row
// per wheel position; the reference-channel check lets the engineer edit it.

import { useState } from "preact/hooks";
import type { FilterFieldValues, FilterSet, ShownObject } from "./model";

export const EditingCheck = "Exchangereferencechannel.TExchangeReferenceChannel";

type Send = (token: string) => void;

function Cell({ value, edit, send }: { value: number; edit: string; send: Send }) {
  const [text, setText] = useState(String(value));
  const [sent, setSent] = useState(String(value));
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
  return (
    <section class="card object" aria-label="object">
      <h2>{object.lines[0] ?? object.className}</h2>
      <table><tbody>{object.lines.slice(1).map((l, i) => <tr key={i}><td>{l}</td></tr>)}</tbody></table>
    </section>
  );
}
