// The module's C entry points. Each one catches everything its body raises.

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "module/ModuleApi.h"
#include "module/Package.h"
#include "module/Registry.h"

namespace {

void WriteError(char* Buffer, size_t Size, const char* Text) {
  if (Buffer != nullptr && Size > 0) {
    std::snprintf(Buffer, Size, "%s", Text);
  }
}

struct TExportedClass {
  std::string QualifiedName;
  solvane::TClassEntry Entry;
  SolvaneClassInfo Info;
};

const std::vector<TExportedClass>& ExportedClasses() {
  static const std::vector<TExportedClass> Classes = [] {
    std::vector<TExportedClass> List;
    for (const auto& E : solvane::TCheckRegistry::Module().Classes()) {
      List.push_back({E.QualifiedName(), E, {}});
    }
    for (auto& C : List) {
      C.Info = {C.QualifiedName.c_str(), C.Entry.Unit.c_str(), C.Entry.ClassName.c_str(),
                C.Entry.IsCheck() ? 1 : 0};
    }
    return List;
  }();
  return Classes;
}

}  // namespace

extern "C" {

uint32_t SolvaneInterfaceVersion(void) {
  return SOLVANE_MODULE_INTERFACE_VERSION;
}

const SolvaneModuleIdentity* SolvaneModuleIdentityInfo(void) {
  return &solvane::ModuleIdentity();
}

int Initialize(void) {
  try {
    const auto& Table = solvane::PackageInfoTable();
    for (int I = 0; I < Table.UnitCount; ++I) {
      Table.Units[I].Initialization();
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

int Finalize(void) {
  try {
    const auto& Table = solvane::PackageInfoTable();
    for (int I = Table.UnitCount - 1; I >= 0; --I) {
      Table.Units[I].Finalization();
    }
    return 0;
  } catch (...) {
    return 1;
  }
}

const SolvanePackageInfoTable* GetPackageInfoTable(void) {
  return &solvane::PackageInfoTable();
}

int SolvaneClassCount(void) {
  try {
    return static_cast<int>(ExportedClasses().size());
  } catch (...) {
    return 0;
  }
}

const SolvaneClassInfo* SolvaneClassAt(int Index) {
  try {
    const auto& Classes = ExportedClasses();
    if (Index < 0 || Index >= static_cast<int>(Classes.size())) {
      return nullptr;
    }
    return &Classes[static_cast<size_t>(Index)].Info;
  } catch (...) {
    return nullptr;
  }
}

void* SolvaneCreateCheck(const char* QualifiedName, int Number, void* Context, char* Error,
                         size_t ErrorSize) {
  try {
    if (QualifiedName == nullptr || Context == nullptr) {
      WriteError(Error, ErrorSize, "a class name and a job context are required");
      return nullptr;
    }
    auto Check = solvane::TCheckRegistry::Module().CreateCheck(
        QualifiedName, Number, *static_cast<solvane::TJobContext*>(Context));
    return Check.release();
  } catch (const std::exception& E) {
    WriteError(Error, ErrorSize, E.what());
  } catch (...) {
    WriteError(Error, ErrorSize, "unknown failure while creating the check");
  }
  return nullptr;
}

void SolvaneDestroyCheck(void* Check) {
  try {
    solvane::TCheckDeleter()(static_cast<solvane::TOrbCheckBase*>(Check));
  } catch (...) {
    // A destructor that raises has nobody left to tell.
  }
}

}  // extern "C"
