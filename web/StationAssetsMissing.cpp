// The station's page when it was not built: one page that says how to get it.

#include "web/StationAssets.h"

namespace solvane::web {
namespace {

constexpr std::string_view MissingPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Solvane station</title></head>
<body><h1>Solvane station</h1>
<p>The station's page was not built into this program: building it needs Node.js and npm
(Debian: <code>apt-get install nodejs npm</code>). Install them and build again.</p>
</body></html>
)";

constexpr TAsset Assets[] = {{"/", "text/html; charset=utf-8", MissingPage}};

}  // namespace

std::span<const TAsset> StationAssets() {
  return Assets;
}
bool StationPageBuilt() {
  return false;
}

}  // namespace solvane::web
