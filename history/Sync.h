#pragma once

// Two stores brought to hold the same visits: each visit one of them lacks, by
// its key, is kept in it as the other keeps it (with its checks and figures),
// through the store's own way of keeping a visit. Each visit goes in a
// transaction of its own: a sync cut short leaves no half visit, and the next
// one moves the rest. A visit both stores hold is compared by its fingerprint
// and never changed: where the two differ, the sync names it.

#include <string>
#include <vector>

#include "history/History.h"

namespace solvane::history {

// Which ways visits go between the store here and the other one.
struct TSyncWays {
  bool To = false;    // from here to the other store
  bool From = false;  // from the other store to here
};

// A visit both stores hold by its key whose content differs; neither was
// changed.
struct TSyncConflict {
  std::string Key;
  std::string Serial;
  std::string Date;
  std::string Differs;  // in short: "outcome PASSED / FAILED; check 2 …"
};

struct TSyncResult {
  int To = 0;    // visits kept in the other store
  int From = 0;  // visits kept here
  std::vector<TSyncConflict> Conflicts;
  // Why the sync stopped before its end (a store failed or did not answer);
  // the visits moved until then stay moved.
  std::string Failed;
  // The keys of the visits here that the other store holds, as far as the sync
  // saw them.
  std::vector<std::string> HereAndThere;
};

// Moves what the ways ask between Here and There. An error of either store
// while listing their visits is thrown (EHistoryError); one while moving a
// visit ends the sync with Failed said.
TSyncResult Sync(IHistoryStore& Here, IHistoryStore& There, TSyncWays Ways);

// What differs between two keepings of one visit, in short, the folder left
// out; empty when they are alike.
std::string Differences(const TVisitEntry& A, const TVisitEntry& B);

}  // namespace solvane::history
