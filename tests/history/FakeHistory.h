#pragma once

// A history store in memory for the tests and benchmarks of what is built on
// the store's interface: it keeps visits as the interface promises, and builds
// instruments, visit lines and trends from them.

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "history/Fingerprint.h"
#include "history/Fleet.h"
#include "history/History.h"

namespace solvane::history::test {

class TFakeHistory : public IHistoryStore {
 public:
  bool Record(const TVisitEntry& Visit) override {
    return FVisits.try_emplace(Visit.Key, Visit).second;
  }

  std::vector<TInstrumentEntry> Instruments() override {
    std::map<std::string, TInstrumentEntry> By;
    for (const auto* V : Oldest()) {
      auto& I = By[V->Serial];
      I = {V->Serial, V->SoftwareVersion, V->Date, V->Outcome, I.Visits + 1};
    }
    std::vector<TInstrumentEntry> All;
    for (auto& [Serial, I] : By) {
      All.push_back(std::move(I));
    }
    return All;
  }

  TVisitList Visits(const std::string& Serial, std::size_t Latest) override {
    const auto All = Oldest(Serial);
    TVisitList List{{}, All.size(), All.empty() ? "" : All.front()->Date};
    for (auto It = All.end() - static_cast<std::ptrdiff_t>(std::min(Latest, All.size()));
         It != All.end(); ++It) {
      const auto* V = *It;
      const auto Failed = std::count_if(V->Checks.begin(), V->Checks.end(), [](const auto& C) {
        return C.Outcome == "FAILED" || C.Outcome == "ERROR";
      });
      List.Lines.push_back({V->Key, V->Date, V->SoftwareVersion, V->Engineer, V->Site, V->Outcome,
                            V->Folder, static_cast<int>(V->Checks.size()),
                            static_cast<int>(Failed)});
    }
    return List;
  }

  void VisitOutcomes(const std::string& Serial, const TVisitOutcomeHandler& Each) override {
    for (const auto* V : Oldest(Serial)) {
      Each(V->Date, V->Outcome);
    }
  }

  std::optional<TVisitEntry> Visit(const std::string& Key) override {
    const auto It = FVisits.find(Key);
    return It == FVisits.end() ? std::nullopt : std::optional<TVisitEntry>(It->second);
  }

  // By check and figure in the order they first appear; points where the value is a number.
  std::vector<TFigureSeries> Trends(const std::string& Serial) override {
    std::vector<TFigureSeries> All;
    std::map<std::pair<std::string, std::string>, std::size_t> Index;
    for (const auto* V : Oldest(Serial)) {
      for (const auto& C : V->Checks) {
        for (const auto& F : C.Figures) {
          const auto [It, New] = Index.try_emplace({C.ClassName, F.Name}, All.size());
          if (New) {
            All.push_back({C.ClassName, C.Title, F.Name, F.Unit, {}, {}, {}});
          }
          auto& S = All[It->second];
          S.Low = F.Low;
          S.High = F.High;
          if (F.Value) {
            S.Values.Add({V->Date, *F.Value, F.Failed});
          }
        }
      }
    }
    return All;
  }

  // Each instrument's summary from its latest visit and trends, by what is due first.
  TFleetPage Fleet(const TFleetQuery& Query) override {
    std::vector<TFleetEntry> All;
    for (const auto& I : Instruments()) {
      const TVisitEntry& Last = *Oldest(I.Serial).back();
      TFleetEntry E = FleetEntryOf(I.Serial, {Last.Date, Last.Outcome, Last.Customer, Last.Site},
                                   Trends(I.Serial));
      const bool DueByThen = E.DueNow || (!E.Due.empty() && Query.DueBy && E.Due <= *Query.DueBy);
      if ((!Query.Customer || E.Customer == *Query.Customer) &&
          (!Query.Site || E.Site == *Query.Site) && (!Query.DueBy || DueByThen)) {
        All.push_back(std::move(E));
      }
    }
    const auto Key = [](const TFleetEntry& E) {
      return std::tuple(E.DueNow ? 0 : E.Due.empty() ? 2 : 1, E.Due, E.Serial);
    };
    std::sort(All.begin(), All.end(),
              [&](const auto& A, const auto& B) { return Key(A) < Key(B); });
    TFleetPage Page;
    Page.More = Query.Limit && All.size() > *Query.Limit;
    if (Page.More) {
      All.resize(*Query.Limit);
    }
    Page.Instruments = std::move(All);
    return Page;
  }

  std::map<std::string, std::uint64_t> Fingerprints() override {
    std::map<std::string, std::uint64_t> Prints;
    for (const auto& [Key, V] : FVisits) {
      Prints.emplace(Key, Fingerprint(V));
    }
    return Prints;
  }

  std::string Where() const override { return "the test's history"; }

 private:
  std::vector<const TVisitEntry*> Oldest(const std::string& Serial = "") const {
    std::vector<const TVisitEntry*> Kept;
    for (const auto& [Key, V] : FVisits) {
      if (Serial.empty() || V.Serial == Serial) {
        Kept.push_back(&V);
      }
    }
    std::stable_sort(Kept.begin(), Kept.end(),
                     [](const auto* A, const auto* B) { return A->Date < B->Date; });
    return Kept;
  }

  std::map<std::string, TVisitEntry> FVisits;
};

}  // namespace solvane::history::test
