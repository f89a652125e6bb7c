#pragma once

// Loads the check module at run time and keeps it loaded while checks live.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "module/ModuleApi.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane::engine {

class EHostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TModuleClass {
  std::string QualifiedName;
  std::string Unit;
  std::string ClassName;
  bool IsCheck = false;
};

class TLoadedModule {
 public:
  // Opens the module, checks its interface version and runs its initialisation.
  // Throws EHostError saying what went wrong.
  static std::unique_ptr<TLoadedModule> Load(const std::filesystem::path& File);
  // File as the dynamic loader is given it: a name without a slash ("libx.so")
  // means the file in the current folder, never one on the loader's search path.
  static std::string OpenablePath(const std::filesystem::path& File);
  TLoadedModule() = default;
  ~TLoadedModule();
  TLoadedModule(const TLoadedModule&) = delete;
  TLoadedModule& operator=(const TLoadedModule&) = delete;

  const SolvaneModuleIdentity& Identity() const { return *FIdentity; }
  const std::filesystem::path& File() const { return FFile; }
  std::vector<TModuleClass> Classes() const;

  struct TCheckReleaser {
    void (*Destroy)(void*) = nullptr;
    void operator()(TOrbCheckBase* Check) const { Destroy(Check); }
  };
  using TCheck = std::unique_ptr<TOrbCheckBase, TCheckReleaser>;
  // Throws EHostError with the module's reason.
  TCheck CreateCheck(const std::string& QualifiedName, int Number, TJobContext& Context) const;

 private:
  template <class TFn>
  TFn Symbol(const char* Name) const;

  std::filesystem::path FFile;
  void* FHandle = nullptr;
  bool FInitialized = false;
  const SolvaneModuleIdentity* FIdentity = nullptr;
  int (*FFinalize)() = nullptr;
  int (*FClassCount)() = nullptr;
  const SolvaneClassInfo* (*FClassAt)(int) = nullptr;
  void* (*FCreateCheck)(const char*, int, void*, char*, size_t) = nullptr;
  void (*FDestroyCheck)(void*) = nullptr;
};

}  // namespace solvane::engine
