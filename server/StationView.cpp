#include "server/StationView.h"

#include "engine/Instrument.h"

namespace solvane::server {

namespace {

// The parts the station's instrument card lists, in its order.
constexpr const char* ShownParts[] = {"leds", "magnet", "door", "drawer", "plate", "lamp"};

}  // namespace

// Each part's line as the instrument shows it ("door closed"), by the part's name;
// an instrument out of sight shows no parts, only why.
TBoardInstrument ReadInstrument(const engine::TInstrumentLook& Look) {
  TBoardInstrument Now;
  std::vector<std::string> All;
  for (const char* Part : ShownParts) {
    All.emplace_back(Part);
    const auto Shown = Look.Parts.find(Part);
    if (Look.Unseen.empty() && Shown != Look.Parts.end()) {
      Now.Parts[Part] = Shown->second;
    }
  }
  Now.Text = engine::DescribeInstrument(Look, All);
  return Now;
}

engine::TRecordSink StationSink(TEventHub& Hub) {
  return [&Hub](const engine::TRecordLine& Line) { Hub.Publish(engine::RecordLineText(Line)); };
}

}  // namespace solvane::server
