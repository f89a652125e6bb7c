#include "host/HandActions.h"

namespace solvane::host {

const std::vector<THandAction>& HandActions() {
  static const std::vector<THandAction> Actions = {};
  return Actions;
}

const THandAction* FindHandAction(const std::string& Token, std::string& Argument) {
  for (const auto& A : HandActions()) {
    if (A.Token.back() == ':' ? Token.rfind(A.Token, 0) == 0 : Token == A.Token) {
      Argument = A.Token.back() == ':' ? Token.substr(A.Token.size()) : "";
      return &A;
    }
  }
  return nullptr;
}

}  // namespace solvane::host
