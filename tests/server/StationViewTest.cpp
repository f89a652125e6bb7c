#include "server/StationView.h"

#include <gmock/gmock.h>

namespace solvane::server {
namespace {

engine::TInstrumentLook Look(std::map<std::string, std::string> Parts, std::string Unseen = "") {
  engine::TInstrumentLook L;
  L.Parts = std::move(Parts);
  L.Unseen = std::move(Unseen);
  return L;
}

// The card lists each part by the line the instrument shows for it, whatever a
// driver writes there: nothing is cut out of the line or read into it.
TEST(StationView, TheInstrumentCardListsEachPartAsTheInstrumentShowsIt) {
  struct TCase {
    const char* Name;
    engine::TInstrumentLook Look;
    TJson Parts;
    std::string Text;
  };
  const TCase Cases[] = {
      {"every part",
       Look({{"door", "door closed"}, {"plate", "no plate"}, {"block", "block type 3"}}),
       {{"door", "door closed"}, {"plate", "no plate"}},
       "door closed | no plate"},
      {"a driver's own words",
       Look({{"plate", "plate REMOTE-7 in"}, {"lamp", "lamp warm"}}),
       {{"plate", "plate REMOTE-7 in"}, {"lamp", "lamp warm"}},
       "plate REMOTE-7 in | lamp warm"},
      {"out of sight", Look({{"door", "door closed"}}, "the instrument cannot be reached"),
       TJson::object(), "the instrument cannot be reached"},
  };
  for (const auto& C : Cases) {
    const TBoardInstrument Now = ReadInstrument(C.Look);
    EXPECT_EQ(Now.Parts, C.Parts) << C.Name;
    EXPECT_EQ(Now.Text, C.Text) << C.Name;
  }
}

}  // namespace
}  // namespace solvane::server
