#include "framework/Registry.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "checks/camera/ReadBiasValue.h"
#include "checks/motion/AdjustBarcodeScanner.h"
#include "checks/motion/AdjustXLightBarrier.h"
#include "checks/motion/AdjustZLightBarrier.h"
#include "checks/motion/CheckDoorLock.h"
#include "checks/motion/CheckExtBarcodeScanner.h"
#include "checks/motion/CheckLEDs.h"
#include "checks/motion/CheckLoadButton.h"
#include "checks/motion/CheckMwpBarcode.h"
#include "checks/motion/CheckMwpLoading.h"
#include "checks/thermal/BlockThermoCyclerDefinitions.h"
#include "checks/thermal/CheckBlockThermoCycler.h"
#include "checks/thermal/CheckCoverHeater.h"
#include "checks/thermal/CheckFans.h"
#include "checks/thermal/CheckPowerSupply.h"

namespace solvane {

void TCheckDeleter::operator()(TOrbCheckBase* Check) const {
  if (Check == nullptr) {
    return;
  }
  Check->Abort();
  std::default_delete<TOrbCheckBase>()(Check);
}

std::string TClassEntry::QualifiedName() const {
  std::string Name = Unit;
  for (std::size_t I = 0; I < Name.size(); ++I) {
    const auto C = static_cast<unsigned char>(Name[I]);
    Name[I] = static_cast<char>(I == 0 ? std::toupper(C) : std::tolower(C));
  }
  return Name + "." + ClassName;
}

TCheckRegistry::TCheckRegistry(std::vector<TClassEntry> Classes) : FClasses(std::move(Classes)) {}

// Each class is entered here when it is built, in the module's unit order.
const TCheckRegistry& TCheckRegistry::Module() {
  static const TCheckRegistry Registry({
      {"ReadBiasValue", "TReadBiasValue", &MakeCheck<TReadBiasValue>, nullptr},
      {"CheckPowerSupply", "TCheckPowerSupply", &MakeCheck<TCheckPowerSupply>, nullptr},
      {"CheckLoadButton", "TCheckLoadButton", &MakeCheck<TCheckLoadButton>, nullptr},
      {"CheckLEDs", "TCheckLEDs", &MakeCheck<TCheckLEDs>, nullptr},
      {"CheckCoverHeater", "TCheckCoverHeater", &MakeCheck<TCheckCoverHeater>, nullptr},
      {"CheckBlockThermoCycler", "TCheckBlockThermoCycler", &MakeCheck<TCheckBlockThermoCycler>,
       nullptr},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTParameters", nullptr,
       &MakeObject<TCyclerCoverTTParameters>},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTResults", nullptr,
       &MakeObject<TCyclerCoverTTResults>},
      {"BlockThermoCyclerDefinitions", "TCyclerCoverTTTemperatures", nullptr,
       &MakeObject<TCyclerCoverTTTemperatures>},
      {"CheckDoorLock", "TCheckDoorLock", &MakeCheck<TCheckDoorLock>, nullptr},
      {"CheckMwpBarcode", "TCheckMwpBarcode", &MakeCheck<TCheckMwpBarcode>, nullptr},
      {"CheckExtBarcodeScanner", "TCheckExtBarcodeScanner", &MakeCheck<TCheckExtBarcodeScanner>,
       nullptr},
      {"AdjustBarcodeScanner", "TAdjustBarcodeScanner", &MakeCheck<TAdjustBarcodeScanner>, nullptr},
      {"CheckFans", "TCheckFans", &MakeCheck<TCheckFans>, nullptr},
      {"AdjustXLightBarrier", "TAdjustXLightBarrier", &MakeCheck<TAdjustXLightBarrier>, nullptr},
      {"CheckMwpLoading", "TCheckMwpLoading", &MakeCheck<TCheckMwpLoading>, nullptr},
      {"AdjustZLightBarrier", "TAdjustZLightBarrier", &MakeCheck<TAdjustZLightBarrier>, nullptr},
  });
  return Registry;
}

const TClassEntry* TCheckRegistry::Find(const std::string& QualifiedName) const {
  for (const auto& E : FClasses) {
    if (E.QualifiedName() == QualifiedName) {
      return &E;
    }
  }
  return nullptr;
}

namespace {
std::string Lower(std::string S) {
  for (auto& C : S) {
    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  }
  return S;
}

std::size_t EditDistance(const std::string& A, const std::string& B) {
  std::vector<std::size_t> Row(B.size() + 1);
  for (std::size_t J = 0; J <= B.size(); ++J) {
    Row[J] = J;
  }
  for (std::size_t I = 1; I <= A.size(); ++I) {
    std::size_t Diagonal = Row[0];
    Row[0] = I;
    for (std::size_t J = 1; J <= B.size(); ++J) {
      const std::size_t Above = Row[J];
      Row[J] = std::min({Row[J] + 1, Row[J - 1] + 1, Diagonal + (A[I - 1] == B[J - 1] ? 0 : 1)});
      Diagonal = Above;
    }
  }
  return Row[B.size()];
}
}  // namespace

std::vector<std::string> TCheckRegistry::Suggest(const std::string& Name, std::size_t Max) const {
  const std::string Wanted = Lower(Name);
  std::vector<std::pair<std::size_t, std::string>> Scored;
  for (const auto& E : FClasses) {
    const std::string Qualified = E.QualifiedName();
    const std::string Candidate = Lower(Qualified);
    const std::string ClassOnly = Lower(E.ClassName);
    std::size_t Score = std::min(EditDistance(Wanted, Candidate), EditDistance(Wanted, ClassOnly));
    if (Candidate.find(Wanted) != std::string::npos && !Wanted.empty()) {
      Score = 0;
    }
    if (Score <= std::max<std::size_t>(3, Wanted.size() / 3)) {
      Scored.emplace_back(Score, Qualified);
    }
  }
  std::sort(Scored.begin(), Scored.end());
  std::vector<std::string> Names;
  for (const auto& [Score, N] : Scored) {
    if (Names.size() == Max) {
      break;
    }
    Names.push_back(N);
  }
  return Names;
}

TCheckPtr TCheckRegistry::CreateCheck(const std::string& QualifiedName, int Number,
                                      TJobContext& Context) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (!E->IsCheck()) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is not a check");
  }
  return E->CreateCheck(Number, Context);
}

std::unique_ptr<TObject> TCheckRegistry::CreateObject(const std::string& QualifiedName) const {
  const TClassEntry* E = Find(QualifiedName);
  if (E == nullptr) {
    throw std::invalid_argument("no class \"" + QualifiedName + "\" in this module");
  }
  if (E->CreateObject == nullptr) {
    throw std::invalid_argument("\"" + QualifiedName + "\" is a check; create it with a number");
  }
  return E->CreateObject();
}

}  // namespace solvane
