// A live plot of one group of series, drawn by uPlot and fed as points come.

import { useEffect, useRef } from "preact/hooks";
import uPlot from "uplot";
import "uplot/dist/uPlot.min.css";
import { alignedData, Colours, FailedColour, type PlotModel } from "./plots";

const Height = 220;

function withFailed(model: PlotModel): boolean {
  return model.series.some((s) => s.points.some((p) => p.failed));
}

function options(model: PlotModel, width: number): uPlot.Options {
  const series: uPlot.Series[] = [
    { label: "time [s]" },
    ...model.series.map((s, i) => ({
      label: s.unit && !s.computed ? `${s.name} [${s.unit}]` : s.name,
      stroke: Colours[i % Colours.length],
      width: s.computed ? 1.5 : 2,
      dash: s.computed ? [6, 4] : undefined,
      spanGaps: true,
      points: { show: false },
    })),
    ...(withFailed(model) ? [{
      label: "failed",
      stroke: FailedColour,
      fill: FailedColour,
      width: 0,
      paths: () => null,
      points: { show: true, size: 8, stroke: FailedColour, fill: FailedColour },
    }] : []),
  ];
  return {
    width,
    height: Height,
    series,
    scales: { x: { time: false } },
    axes: [
      { label: "time [s]", stroke: "#44505c" },
      { label: model.unit, stroke: "#44505c", size: 60 },
    ],
    legend: { show: true, live: false },
    cursor: { drag: { x: false, y: false } },
  };
}

// The names of the series, so that a plot that gains one is made anew.
function shape(model: PlotModel): string {
  return model.series.map((s) => s.key).join("\n") + (withFailed(model) ? "\nfailed" : "");
}

export function Chart({ model, version }: { model: PlotModel; version: number }) {
  const box = useRef<HTMLDivElement>(null);
  const plot = useRef<uPlot | null>(null);
  const made = useRef("");

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const columns = alignedData(model);
    const data = (withFailed(model) ? columns : columns.slice(0, -1)) as uPlot.AlignedData;
    if (!plot.current || made.current !== shape(model)) {
      plot.current?.destroy();
      plot.current = new uPlot(options(model, element.clientWidth || 500), data, element);
      made.current = shape(model);
    } else {
      plot.current.setData(data);
    }
  }, [model, version]);

  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const resized = new ResizeObserver(() => {
      plot.current?.setSize({ width: element.clientWidth, height: Height });
    });
    resized.observe(element);
    return () => {
      resized.disconnect();
      plot.current?.destroy();
      plot.current = null;
    };
  }, []);

  return (
    <figure class="plot" data-plot={model.title}>
      <figcaption>{model.title}</figcaption>
      <div ref={box} class="plot-area" />
    </figure>
  );
}
