#pragma once

// The classes the module makes available by unit-qualified name
// ("Checkpowersupply.TCheckPowerSupply"): every check that exists, and the
// supporting classes. The same registry serves the loadable module and, in
// process, the tests.

#include <memory>
#include <string>
#include <vector>

#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

// Destroys a check the safe way: the engineer's waits end, the worker is joined,
// then the object and everything it owns are freed.
struct TCheckDeleter {
  void operator()(TOrbCheckBase* Check) const;
};
using TCheckPtr = std::unique_ptr<TOrbCheckBase, TCheckDeleter>;

// The same for a pointer to the derived class.
template <class TCheck>
struct TCheckDeleterOf {
  void operator()(TCheck* Check) const { TCheckDeleter()(Check); }
};

using TCheckFactory = TCheckPtr (*)(int Number, TJobContext& Context);
using TObjectFactory = std::unique_ptr<TObject> (*)();

struct TClassEntry {
  std::string Unit;                       // "CheckPowerSupply"
  std::string ClassName;                  // "TCheckPowerSupply"
  TCheckFactory CreateCheck = nullptr;    // set for checks
  TObjectFactory CreateObject = nullptr;  // set for supporting classes

  // The unit with only its first letter upper-case, a dot, the class.
  std::string QualifiedName() const;
  bool IsCheck() const { return CreateCheck != nullptr; }
};

class TCheckRegistry {
 public:
  explicit TCheckRegistry(std::vector<TClassEntry> Classes);

  // Every class this module contains, in the module's unit order.
  static const TCheckRegistry& Module();

  const std::vector<TClassEntry>& Classes() const { return FClasses; }
  const TClassEntry* Find(const std::string& QualifiedName) const;
  // Registered names close to a mistyped one, best first.
  std::vector<std::string> Suggest(const std::string& Name, std::size_t Max = 3) const;

  // Throw std::invalid_argument for an unknown name or a name of the other kind.
  TCheckPtr CreateCheck(const std::string& QualifiedName, int Number, TJobContext& Context) const;
  std::unique_ptr<TObject> CreateObject(const std::string& QualifiedName) const;

 private:
  std::vector<TClassEntry> FClasses;
};

template <class TCheck>
TCheckPtr MakeCheck(int Number, TJobContext& Context) {
  return TCheckPtr(std::make_unique<TCheck>(Number, Context).release());
}

template <class TClass>
std::unique_ptr<TObject> MakeObject() {
  return std::make_unique<TClass>();
}

}  // namespace solvane
