// Requests to the station's server. Every request names this page (one random id
// per tab), so the server knows which page drives, and, on a station of several
// instruments, the instrument the page drives (none: the station's first).

function newPageId(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function pageIdOfTab(): string {
  const key = "solvane-page-id";
  let id = sessionStorage.getItem(key);
  if (!id || !/^[0-9a-f]{32}$/.test(id)) {
    id = newPageId();
    sessionStorage.setItem(key, id);
  }
  return id;
}

export const PageId = pageIdOfTab();

export class RequestError extends Error {}

async function errorText(response: Response): Promise<string> {
  const body = await response.text();
  try {
    const parsed = JSON.parse(body) as { error?: unknown };
    if (typeof parsed.error === "string") return parsed.error;
  } catch {
    // Not JSON: the text itself says what went wrong.
  }
  return body.trim() || `${response.status} ${response.statusText}`;
}

export async function getJson<T>(path: string): Promise<T> {
  const response = await fetch(path, { headers: { "X-Solvane-Page": PageId }, cache: "no-store" });
  if (!response.ok) throw new RequestError(await errorText(response));
  return (await response.json()) as T;
}

export async function postJson<T>(path: string, body: unknown): Promise<T> {
  const response = await fetch(path, {
    method: "POST",
    headers: { "Content-Type": "application/json", "X-Solvane-Page": PageId },
    body: JSON.stringify(body),
  });
  if (!response.ok) throw new RequestError(await errorText(response));
  return (await response.json()) as T;
}

// The address of path on the instrument named (the station's first when none is).
export function onInstrument(path: string, instrument: string | null): string {
  if (instrument === null) return path;
  return `${path}${path.includes("?") ? "&" : "?"}instrument=${encodeURIComponent(instrument)}`;
}

export function eventsUrl(instrument: string | null): string {
  return onInstrument(`/api/events?page=${encodeURIComponent(PageId)}`, instrument);
}
