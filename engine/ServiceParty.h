#pragma once

#include <string>

namespace solvane::engine {

// Who a visit is for and by whom, as the report names them; each may be empty.
struct TServiceParty {
  std::string Engineer;
  std::string Customer;
  std::string Site;
};

}  // namespace solvane::engine
