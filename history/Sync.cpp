#include "history/Sync.h"

#include <charconv>
#include <cstdint>
#include <map>

namespace solvane::history {
namespace {

using TPrints = std::map<std::string, std::uint64_t>;

// At most this many differences are named; the rest are counted.
constexpr std::size_t DifferencesNamed = 3;

std::string Shown(const std::string& Text) {
  return Text.empty() ? "(none)" : Text;
}
std::string Shown(bool Flag) {
  return Flag ? "yes" : "no";
}
std::string Shown(const std::optional<int>& Number) {
  return Number ? std::to_string(*Number) : "(none)";
}
std::string Shown(const std::optional<double>& Number) {
  if (!Number) {
    return "(none)";
  }
  char Chars[32];
  return {Chars, std::to_chars(Chars, Chars + sizeof Chars, *Number).ptr};
}
std::string Shown(std::size_t Count) {
  return std::to_string(Count);
}

// The differences found so far, each "what A / B".
class TDifferences {
 public:
  template <class T>
  void Field(const std::string& What, const T& A, const T& B) {
    if (!(A == B)) {
      Items.push_back(What + " " + Shown(A) + " / " + Shown(B));
    }
  }
  void Checks(const TCheckEntry& A, const TCheckEntry& B);
  std::string Text() const;

 private:
  std::vector<std::string> Items;
};

void TDifferences::Checks(const TCheckEntry& A, const TCheckEntry& B) {
  const std::string Check = "check " + std::to_string(A.N) + " ";
  Field(Check + "class", A.ClassName, B.ClassName);
  Field(Check + "title", A.Title, B.Title);
  Field(Check + "outcome", A.Outcome, B.Outcome);
  Field(Check + "judged by", A.JudgedBy, B.JudgedBy);
  Field(Check + "by the engineer", A.ByEngineer, B.ByEngineer);
  Field(Check + "exit", A.Exit, B.Exit);
  Field(Check + "reason", A.Reason, B.Reason);
  Field(Check + "figures", A.Figures.size(), B.Figures.size());
  for (std::size_t I = 0; I < A.Figures.size() && I < B.Figures.size(); ++I) {
    const TFigureEntry& F = A.Figures[I];
    const TFigureEntry& G = B.Figures[I];
    const std::string Figure = Check + "figure " + F.Name + " ";
    Field(Check + "figure " + std::to_string(I + 1) + " name", F.Name, G.Name);
    Field(Figure + "shown", F.Text, G.Text);
    Field(Figure + "value", F.Value, G.Value);
    Field(Figure + "unit", F.Unit, G.Unit);
    Field(Figure + "low", F.Low, G.Low);
    Field(Figure + "high", F.High, G.High);
    Field(Figure + "failed", F.Failed, G.Failed);
    Field(Figure + "low allowed", F.LowInclusive, G.LowInclusive);
    Field(Figure + "high allowed", F.HighInclusive, G.HighInclusive);
    Field(Figure + "decimals", F.Decimals, G.Decimals);
  }
}

std::string TDifferences::Text() const {
  std::string Said;
  for (std::size_t I = 0; I < Items.size() && I < DifferencesNamed; ++I) {
    Said += (I == 0 ? "" : "; ") + Items[I];
  }
  if (Items.size() > DifferencesNamed) {
    Said += "; and " + std::to_string(Items.size() - DifferencesNamed) + " more";
  }
  return Said;
}

// Names the visit Key as a conflict when what Here and There keep of it differs.
void Compare(const TVisitEntry& Here, const TVisitEntry& There, TSyncResult& Result) {
  if (std::string Differs = Differences(Here, There); !Differs.empty()) {
    Result.Conflicts.push_back({Here.Key, Here.Serial, Here.Date, std::move(Differs)});
  }
}

void CompareKept(IHistoryStore& Here, IHistoryStore& There, const std::string& Key,
                 TSyncResult& Result) {
  const auto A = Here.Visit(Key);
  const auto B = There.Visit(Key);
  if (A && B) {
    Compare(*A, *B, Result);
  }
}

// Keeps in Into each visit of From that Into lacks; Moved counts those kept.
// One that another writer kept in Into at the same moment is not counted, and
// is compared like any visit both hold.
void Move(IHistoryStore& From, const TPrints& FromPrints, IHistoryStore& Into,
          const TPrints& IntoPrints, bool IntoIsThere, int& Moved, TSyncResult& Result) {
  for (const auto& Entry : FromPrints) {
    const std::string& Key = Entry.first;
    if (IntoPrints.contains(Key)) {
      continue;
    }
    const auto Visit = From.Visit(Key);
    if (!Visit) {
      continue;  // visits are never taken out; nothing to move
    }
    if (Into.Record(*Visit)) {
      ++Moved;
    } else if (const auto Kept = Into.Visit(Key)) {
      Compare(IntoIsThere ? *Visit : *Kept, IntoIsThere ? *Kept : *Visit, Result);
    }
    Result.HereAndThere.push_back(Key);
  }
}

}  // namespace

std::string Differences(const TVisitEntry& A, const TVisitEntry& B) {
  TDifferences Found;
  Found.Field("serial", A.Serial, B.Serial);
  Found.Field("software", A.SoftwareVersion, B.SoftwareVersion);
  Found.Field("block", A.BlockType, B.BlockType);
  Found.Field("date", A.Date, B.Date);
  Found.Field("engineer", A.Engineer, B.Engineer);
  Found.Field("customer", A.Customer, B.Customer);
  Found.Field("site", A.Site, B.Site);
  Found.Field("plan", A.Plan, B.Plan);
  Found.Field("outcome", A.Outcome, B.Outcome);
  Found.Field("exit", A.Exit, B.Exit);
  Found.Field("checks", A.Checks.size(), B.Checks.size());
  for (std::size_t I = 0; I < A.Checks.size() && I < B.Checks.size(); ++I) {
    Found.Field("check " + std::to_string(I + 1) + " place", std::optional<int>(A.Checks[I].N),
                std::optional<int>(B.Checks[I].N));
    Found.Checks(A.Checks[I], B.Checks[I]);
  }
  return Found.Text();
}

TSyncResult Sync(IHistoryStore& Here, IHistoryStore& There, TSyncWays Ways) {
  const TPrints HerePrints = Here.Fingerprints();
  const TPrints TherePrints = There.Fingerprints();
  TSyncResult Result;
  for (const auto& [Key, Print] : HerePrints) {
    if (const auto Found = TherePrints.find(Key); Found != TherePrints.end()) {
      Result.HereAndThere.push_back(Key);
      if (Found->second != Print) {
        CompareKept(Here, There, Key, Result);
      }
    }
  }
  try {
    if (Ways.To) {
      Move(Here, HerePrints, There, TherePrints, true, Result.To, Result);
    }
    if (Ways.From) {
      Move(There, TherePrints, Here, HerePrints, false, Result.From, Result);
    }
  } catch (const EHistoryError& E) {
    Result.Failed = E.what();
  }
  return Result;
}

}  // namespace solvane::history
