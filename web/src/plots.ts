// Which series share a plot: the same groups as the service report, so a live
// plot and the report's plot of the same run look alike.

import type { CheckView, Series } from "./model";

export interface PlotModel {
  key: string;
  title: string;
  unit: string;
  series: Series[];
}

interface KnownGroup {
  className: string;
  title: string;
  fields: number[];
  withLine?: boolean; // a least-squares line through the first series
}

const KnownGroups: KnownGroup[] = [
  {
    className: "Checkblockthermocycler.TCheckBlockThermoCycler",
    title: "Block, monitor and heat-sink temperatures",
    fields: [1, 2, 3, 5, 6, 7],
  },
  { className: "Checkcoverheater.TCheckCoverHeater", title: "Cover temperature", fields: [1] },
  { className: "Checklampstability.TCheckLampStability", title: "Reference channel", fields: [1], withLine: true },
  { className: "Measurenoise.TMeasureNoise", title: "Readout noise", fields: [2, 3] },
];

// The report's colours, in the same order.
export const Colours = ["#1f5fa8", "#c0392b", "#2e8b57", "#8e44ad", "#d68910", "#17808c", "#5d6d7e", "#a0522d"];
export const FailedColour = "#b01c1c";

function title(s: Series): string {
  return s.unit ? `${s.name} [${s.unit}]` : s.name;
}

// Every series with at least two points: the known groups of the check in one plot
// each, every other series in a plot of its own.
export function plotsOf(view: CheckView): PlotModel[] {
  const rest = [...view.series.values()].filter((s) => s.points.length >= 2);
  const plots: PlotModel[] = [];
  for (const group of KnownGroups) {
    if (group.className !== view.className) continue;
    const members = rest.filter((s) => group.fields.includes(s.field));
    if (members.length === 0) continue;
    const line = group.withLine ? leastSquaresLine(members[0]) : null;
    plots.push({ key: group.title, title: group.title, unit: members[0].unit, series: line ? [...members, line] : members });
    for (const m of members) rest.splice(rest.indexOf(m), 1);
  }
  for (const s of rest) plots.push({ key: s.key, title: title(s), unit: s.unit, series: [s] });
  return plots;
}

// The least-squares line through a series' points, over the same time span. The
// check does not publish its fit: the page computes it, and says so.
export function leastSquaresLine(series: Series): Series | null {
  const n = series.points.length;
  let sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const p of series.points) {
    sx += p.t;
    sy += p.v;
    sxx += p.t * p.t;
    sxy += p.t * p.v;
  }
  const denominator = n * sxx - sx * sx;
  if (n < 2 || denominator === 0) return null;
  const slope = (n * sxy - sx * sy) / denominator;
  const intercept = (sy - slope * sx) / n;
  const ends = [series.points[0].t, series.points[n - 1].t];
  return {
    key: `${series.key}/line`,
    field: 0,
    name: "least-squares line (computed by the page)",
    unit: series.unit,
    points: ends.map((t) => ({ t, v: intercept + slope * t, failed: false })),
    computed: true,
  };
}

// uPlot's aligned columns: the union of the times, one column per series (nulls
// where a series has no point), and one column of failed points per plot.
export function alignedData(model: PlotModel): (number | null)[][] {
  const times = [...new Set(model.series.flatMap((s) => s.points.map((p) => p.t)))].sort((a, b) => a - b);
  const index = new Map(times.map((t, i) => [t, i]));
  const columns: (number | null)[][] = [times];
  const failed: (number | null)[] = times.map(() => null);
  for (const s of model.series) {
    const column: (number | null)[] = times.map(() => null);
    for (const p of s.points) {
      const i = index.get(p.t)!;
      column[i] = p.v;
      if (p.failed) failed[i] = p.v;
    }
    columns.push(column);
  }
  columns.push(failed);
  return columns;
}
