// Published values read as numbers, the same way the service report reads them:
// a JSON number, or a text holding one with a decimal point or a decimal comma,
// optionally followed by a percent sign.

export interface ParsedNumber {
  value: number;
  unit: string; // "%" when the text ended in one
}

// One separator is the decimal one: the last of two kinds, or a single one. The
// other kind, or a repeated one, groups thousands and is dropped.
function withDecimalPoint(text: string): string | null {
  const points = text.split(".").length - 1;
  const commas = text.split(",").length - 1;
  let decimal = "";
  if (points > 0 && commas > 0) {
    decimal = text.lastIndexOf(".") > text.lastIndexOf(",") ? "." : ",";
    if ((decimal === "." ? points : commas) > 1) return null;
  } else if (points === 1 || commas === 1) {
    decimal = points === 1 ? "." : ",";
  }
  let normal = "";
  for (const c of text) {
    if (c === decimal) normal += ".";
    else if (c !== "." && c !== ",") normal += c;
  }
  return normal;
}

function parseDecimal(text: string): number | null {
  if (text === "" || /[^0-9+\-.,eE]/.test(text)) return null;
  const normal = withDecimalPoint(text);
  if (normal === null || !/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(normal)) return null;
  const value = Number(normal);
  return Number.isFinite(value) ? value : null;
}

export function parseNumber(value: unknown): ParsedNumber | null {
  if (typeof value === "number") return Number.isFinite(value) ? { value, unit: "" } : null;
  if (typeof value !== "string") return null;
  let text = value.trim();
  let unit = "";
  if (text.endsWith("%")) {
    unit = "%";
    text = text.slice(0, -1).trim();
  }
  const parsed = parseDecimal(text);
  return parsed === null ? null : { value: parsed, unit };
}

// A display label split into its name and the unit in brackets: "Block [°C]".
export function splitLabel(label: string): { name: string; unit: string } {
  const open = label.lastIndexOf("[");
  if (open < 0 || !label.endsWith("]")) return { name: label, unit: "" };
  return { name: label.slice(0, open).trim(), unit: label.slice(open + 1, -1) };
}
