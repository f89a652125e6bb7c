#pragma once

// The station's page: every file the browser loads, built from web/ at build
// time and compiled into the program, so the page needs no network and no files
// beside the program.

#include <span>
#include <string_view>

namespace solvane::web {

struct TAsset {
  std::string_view Path;         // as the browser asks for it; "/" is the page itself
  std::string_view ContentType;  // e.g. "text/html; charset=utf-8"
  std::string_view Body;
};

// Every file of the page.
std::span<const TAsset> StationAssets();

// False when the page could not be built (no Node.js at build time): the assets
// are then a single page that says how to build the real one.
bool StationPageBuilt();

}  // namespace solvane::web
