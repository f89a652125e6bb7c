#pragma once

// A plot drawn as inline SVG: axes with ticks, the unit on the y axis, time in
// seconds on the x axis, one line per series and a legend. No script is needed to
// see it, and it prints as sharply as the page.

#include <string>
#include <vector>

#include "report/Series.h"

namespace solvane::report {

// Round tick values covering Low..High, about Count of them.
std::vector<double> NiceTicks(double Low, double High, int Count);

// The labels of an axis's ticks: each says its tick's value, all with the same
// decimals, as few as the ticks need: 2, 2.25, 2.5 read "2.00", "2.25", "2.50".
std::vector<std::string> TickLabels(const std::vector<double>& Ticks);

// The plot as an <svg class="plot"> element.
std::string PlotSvg(const TPlot& Plot);

}  // namespace solvane::report
