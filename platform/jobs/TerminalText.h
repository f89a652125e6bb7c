#pragma once

// Text from outside (a check's message, a serial number kept in a store) made
// safe for a terminal: its control characters and escape sequences never reach
// the terminal as commands.

#include <string>

namespace solvane {

// Line breaks stay (a "\r\n" becomes "\n"), a tab becomes a space, and every
// other control character a '?'.
std::string Printable(const std::string& Text);

}  // namespace solvane
