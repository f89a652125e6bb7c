#pragma once

// An environment variable set (or unset) for as long as it lives; then it is
// put back as it was.

#include <cstdlib>
#include <optional>
#include <string>

namespace solvane::test {

class TEnvironmentVariable {
 public:
  // Value none (or null): the variable is unset.
  TEnvironmentVariable(const char* Name, const std::optional<std::string>& Value) : FName(Name) {
    if (const char* Was = std::getenv(Name)) {
      FWas = Was;
    }
    Set(Value);
  }
  TEnvironmentVariable(const char* Name, const char* Value)
      : TEnvironmentVariable(Name, Value ? std::optional<std::string>(Value) : std::nullopt) {}
  ~TEnvironmentVariable() { Set(FWas); }
  TEnvironmentVariable(const TEnvironmentVariable&) = delete;
  TEnvironmentVariable& operator=(const TEnvironmentVariable&) = delete;

  // Sets it anew (or unsets it) while it lives.
  void Set(const std::optional<std::string>& Value) {
    Value ? ::setenv(FName, Value->c_str(), 1) : ::unsetenv(FName);
  }

 private:
  const char* FName;
  std::optional<std::string> FWas;
};

}  // namespace solvane::test
