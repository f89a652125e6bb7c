// The page's state: the catalogue, the station object and the shown check, fed by
// the server's event stream. Views subscribe; changes are drawn at most once a frame.
// On a station of several instruments the page drives the one chosen (the address
// bar's #NAME keeps the choice) and sees the others' states in their list.

import { eventsUrl, getJson, onInstrument, postJson, RequestError } from "./api";
import { applyRecord, emptyView, type CheckView } from "./model";
import type { Catalogue, CatalogueCheck, InstrumentSummary, RecordLine, Station } from "./types";

// How often the list of instruments is read again. A plain request every two
// seconds rather than a stream of each instrument: a stream from this page would
// count it as watching runs it does not drive, and keep them past their grace.
const InstrumentsEvery = 2000;

// The instrument the address bar names, when it is one of the station's.
function chosenInAddress(list: InstrumentSummary[]): string | null {
  const name = decodeURIComponent(location.hash.slice(1));
  return list.some((i) => i.name === name) ? name : null;
}

export interface Notice {
  id: number;
  kind: "error" | "note";
  text: string;
}

export class Store {
  catalogue: Catalogue | null = null;
  station: Station | null = null;
  view: CheckView = emptyView();
  connected = false;
  notices: Notice[] = [];
  // Every instrument of a station of several; empty for one (the page then looks as it always did).
  instruments: InstrumentSummary[] = [];
  // The instrument this page drives; null: the station's first (its only one).
  instrument: string | null = null;
  private lastRecordId = 0;
  private noticeCount = 0;
  private listeners = new Set<() => void>();
  private drawPending = false;
  private source: EventSource | null = null;
  private fresh = false;

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // Draws once the browser is ready for a frame, or soon where frames are held
  // back (a page in the background).
  changed(): void {
    if (this.drawPending) return;
    this.drawPending = true;
    const draw = () => {
      if (!this.drawPending) return;
      this.drawPending = false;
      for (const l of this.listeners) l();
    };
    requestAnimationFrame(draw);
    setTimeout(draw, 100);
  }

  entryOf(className: string): CatalogueCheck | undefined {
    return this.catalogue?.checks.find((c) => c.class === className);
  }

  async start(): Promise<void> {
    await this.readInstruments();
    if (this.instruments.length > 1) {
      this.instrument = chosenInAddress(this.instruments) ?? this.instruments[0].name;
      setInterval(() => void this.readInstruments(), InstrumentsEvery);
      addEventListener("hashchange", () => {
        const name = chosenInAddress(this.instruments);
        if (name !== null) this.choose(name);
      });
    }
    await this.readCatalogue();
    this.connect();
    this.changed();
  }

  // Drives another instrument: the page reads its catalogue and its stream instead.
  choose(name: string): void {
    if (name === this.instrument) return;
    this.instrument = name;
    if (location.hash.slice(1) !== encodeURIComponent(name)) location.hash = encodeURIComponent(name);
    this.source?.close();
    this.source = null;
    this.station = null;
    this.catalogue = null;
    this.view = emptyView();
    this.lastRecordId = 0;
    this.connected = false;
    this.changed();
    void this.readCatalogue().then(() => {
      if (this.instrument === name) this.connect();
    });
  }

  private async readInstruments(): Promise<void> {
    try {
      this.instruments = (await getJson<{ instruments: InstrumentSummary[] }>("/api/instruments")).instruments;
      this.changed();
    } catch {
      // The stream's state shows a station that went away; the list keeps its last states.
    }
  }

  private async readCatalogue(): Promise<void> {
    try {
      this.catalogue = await getJson<Catalogue>(onInstrument("/api/catalogue", this.instrument));
    } catch (e) {
      this.notify("error", `The catalogue could not be read: ${(e as Error).message}`);
    }
    this.changed();
  }

  private connect(): void {
    // EventSource reconnects by itself, sending the last event id; the server then
    // sends the station object and the record lines after it.
    const source = new EventSource(eventsUrl(this.instrument));
    this.source = source;
    // A new stream (not the browser's own reconnect) replays the whole run.
    this.fresh = true;
    source.addEventListener("open", () => {
      this.connected = true;
      this.changed();
    });
    source.addEventListener("error", () => {
      this.connected = false;
      this.changed();
      // The browser gives up on a refused stream (the server restarted, say): try
      // again with a new one after a pause.
      if (source.readyState === EventSource.CLOSED && this.source === source) {
        setTimeout(() => this.source === source && this.connect(), 3000);
      }
    });
    source.addEventListener("station", (e) => this.onStation((e as MessageEvent<string>).data));
    source.addEventListener("record", (e) => {
      const m = e as MessageEvent<string>;
      this.onRecord(Number(m.lastEventId), m.data);
    });
  }


  private onStation(data: string): void {
    const station = JSON.parse(data) as Station;
    // A new stream begins with the whole run; within a stream each check begins
    // with its own `start` line, which begins the view anew.
    if (this.fresh) {
      this.fresh = false;
      this.lastRecordId = 0;
      this.view = emptyView();
    }
    this.station = station;
    this.changed();
  }

  private onRecord(id: number, data: string): void {
    if (Number.isFinite(id) && id > 0 && id <= this.lastRecordId) return; // already shown
    if (id > 0) this.lastRecordId = id;
    const line = JSON.parse(data) as RecordLine;
    const className = line.event === "start" ? String(line.class) : this.view.className;
    applyRecord(this.view, id, line, this.entryOf(className)?.fields ?? []);
    this.changed();
  }

  // A refusal stays until the engineer dismisses it; a note goes after a while.
  notify(kind: Notice["kind"], text: string): void {
    const id = ++this.noticeCount;
    this.notices = [...this.notices.slice(-2), { id, kind, text }];
    if (kind === "note") setTimeout(() => this.dismiss(id), 4000);
    this.changed();
  }

  dismiss(id: number): void {
    this.notices = this.notices.filter((n) => n.id !== id);
    this.changed();
  }

  // A request whose refusal the engineer reads as it came from the server.
  async post(path: string, body: unknown): Promise<boolean> {
    // While a run goes, its record shows what was taken (even when the input ends
    // it); otherwise the note does.
    const quiet = this.station?.run?.state === "running";
    try {
      const reply = await postJson<{ note?: string }>(onInstrument(path, this.instrument), body);
      if (!quiet && reply && typeof reply.note === "string" && reply.note !== "") this.notify("note", reply.note);
      return true;
    } catch (e) {
      this.notify("error", e instanceof RequestError ? e.message : `The station did not answer: ${String(e)}`);
      return false;
    }
  }

  input(token: string): Promise<boolean> {
    return this.post("/api/input", { input: token });
  }
}
