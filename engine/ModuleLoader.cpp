#include "engine/ModuleLoader.h"

#include <dlfcn.h>

namespace solvane::engine {

std::string TLoadedModule::OpenablePath(const std::filesystem::path& File) {
  // The loader searches its library path for a name without a slash; a module
  // named that way is the file in the current folder.
  const std::string Name = File.string();
  return Name.find('/') == std::string::npos ? "./" + Name : Name;
}

template <class TFn>
TFn TLoadedModule::Symbol(const char* Name) const {
  dlerror();
  void* Address = dlsym(FHandle, Name);
  if (Address == nullptr) {
    throw EHostError("module " + FFile.string() + " has no entry point \"" + Name +
                     "\": not a check module");
  }
  return reinterpret_cast<TFn>(Address);
}

std::unique_ptr<TLoadedModule> TLoadedModule::Load(const std::filesystem::path& File) {
  auto M = std::make_unique<TLoadedModule>();
  M->FFile = File;
  M->FHandle = dlopen(OpenablePath(File).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (M->FHandle == nullptr) {
    const char* Why = dlerror();
    throw EHostError("cannot load module " + File.string() + ": " + (Why ? Why : "unknown error"));
  }
  const auto Version = M->Symbol<uint32_t (*)()>("SolvaneInterfaceVersion")();
  if (Version != SOLVANE_MODULE_INTERFACE_VERSION) {
    throw EHostError("module " + File.string() + " speaks interface version " +
                     std::to_string(Version) + ", this host speaks " +
                     std::to_string(SOLVANE_MODULE_INTERFACE_VERSION));
  }
  M->FIdentity = M->Symbol<const SolvaneModuleIdentity* (*)()>("SolvaneModuleIdentityInfo")();
  M->FFinalize = M->Symbol<int (*)()>("Finalize");
  M->FClassCount = M->Symbol<int (*)()>("SolvaneClassCount");
  M->FClassAt = M->Symbol<const SolvaneClassInfo* (*)(int)>("SolvaneClassAt");
  M->FCreateCheck =
      M->Symbol<void* (*)(const char*, int, void*, char*, size_t)>("SolvaneCreateCheck");
  M->FDestroyCheck = M->Symbol<void (*)(void*)>("SolvaneDestroyCheck");
  M->Symbol<const SolvanePackageInfoTable* (*)()>("GetPackageInfoTable");
  if (M->Symbol<int (*)()>("Initialize")() != 0) {
    throw EHostError("module " + File.string() + " failed to initialise");
  }
  M->FInitialized = true;
  return M;
}

TLoadedModule::~TLoadedModule() {
  if (FInitialized) {
    FFinalize();
  }
  if (FHandle != nullptr) {
    dlclose(FHandle);
  }
}

std::vector<TModuleClass> TLoadedModule::Classes() const {
  std::vector<TModuleClass> List;
  const int Count = FClassCount();
  for (int I = 0; I < Count; ++I) {
    if (const SolvaneClassInfo* C = FClassAt(I)) {
      List.push_back({C->QualifiedName, C->Unit, C->ClassName, C->IsCheck != 0});
    }
  }
  return List;
}

TLoadedModule::TCheck TLoadedModule::CreateCheck(const std::string& QualifiedName, int Number,
                                                 TJobContext& Context) const {
  char Error[512] = {};
  void* Check = FCreateCheck(QualifiedName.c_str(), Number, &Context, Error, sizeof Error);
  if (Check == nullptr) {
    throw EHostError(Error[0] ? Error : "the module could not create the check");
  }
  return TCheck(static_cast<TOrbCheckBase*>(Check), TCheckReleaser{FDestroyCheck});
}

}  // namespace solvane::engine
