#pragma once

#include <string>

namespace solvane::report {

// Text safe to place in HTML or SVG content and in quoted attribute values:
// & < > " ' become character references. Every text taken from a record or a
// visit goes through here.
std::string EscapeHtml(const std::string& Text);

}  // namespace solvane::report
