// The catalogue of checks, searchable, and the start of a check or a visit.

import { useState } from "preact/hooks";
import type { Store } from "./store";
import type { Catalogue } from "./types";

function matches(query: string, ...texts: string[]): boolean {
  const words = query.toLowerCase().split(/\s+/).filter((w) => w !== "");
  const hay = texts.join(" ").toLowerCase();
  return words.every((w) => hay.includes(w));
}

function Visits({ catalogue, store, busy }: { catalogue: Catalogue; store: Store; busy: boolean }) {
  const [plan, setPlan] = useState(catalogue.plans[0] ?? "");
  const fromFile = async (file: File | undefined) => {
    if (!file) return;
    let parsed: unknown;
    try {
      parsed = JSON.parse(await file.text());
    } catch (e) {
      store.notify("error", `${file.name} is not a JSON plan: ${(e as Error).message}`);
      return;
    }
    await store.post("/api/visit", { plan: parsed });
  };
  return (
    <section class="card visits" aria-label="visit">
      <h2>Service visit</h2>
      <div class="row">
        <select aria-label="plan" value={plan} onChange={(e) => setPlan(e.currentTarget.value)} disabled={busy}>
          {catalogue.plans.map((p) => <option key={p} value={p}>{p}</option>)}
        </select>
        <button class="primary" disabled={busy || plan === ""} data-action="start-visit"
          onClick={() => void store.post("/api/visit", { plan })}>Start visit</button>
      </div>
      <label class="file">Or a plan file from this computer:
        <input type="file" accept=".json,application/json" disabled={busy}
          onChange={(e) => { const f = e.currentTarget.files?.[0]; e.currentTarget.value = ""; void fromFile(f); }} />
      </label>
    </section>
  );
}

export function CataloguePanel({ catalogue, store, busy }: { catalogue: Catalogue; store: Store; busy: boolean }) {
  const [query, setQuery] = useState("");
  const shown = catalogue.checks.filter((c) => matches(query, String(c.number), c.title, c.class));
  return (
    <div class="catalogue-layout">
      <section class="card catalogue" aria-label="catalogue">
        <h2>Checks</h2>
        <input type="search" class="search" placeholder="Search by number or title" value={query}
          aria-label="search checks" onInput={(e) => setQuery(e.currentTarget.value)} autoFocus />
        <ul class="checks">
          {shown.map((c) => (
            <li key={c.class}>
              <button class="check" disabled={busy} data-check={c.class} data-number={c.number}
                onClick={() => void store.post("/api/run", { check: c.class })}>
                <span class="number">{c.number}</span>
                <span class="title">{c.title}</span>
              </button>
            </li>
          ))}
          {shown.length === 0 && <li class="empty">No check matches “{query}”.</li>}
        </ul>
      </section>
      <Visits catalogue={catalogue} store={store} busy={busy} />
    </div>
  );
}
