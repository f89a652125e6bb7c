#include "server/StationView.h"

#include "engine/Instrument.h"

namespace solvane::server {

namespace {

constexpr const char* PartNames[] = {"leds", "magnet", "door", "drawer", "plate", "lamp"};

// "door closed" -> "closed": the part's state without its name.
TJson PartState(const std::string& Part, const std::string& Text) {
  if (Part == "plate") {
    if (Text == "no plate") {
      return nullptr;
    }
    return Text.rfind("plate ", 0) == 0 && Text != "plate without barcode" ? Text.substr(6) : "";
  }
  const auto Space = Text.find(' ');
  return Space == std::string::npos ? Text : Text.substr(Space + 1);
}

}  // namespace

TBoardInstrument ReadInstrument(const engine::TInstrumentLook& Look) {
  TBoardInstrument Now;
  std::vector<std::string> All;
  for (const char* Part : PartNames) {
    All.emplace_back(Part);
    Now.Parts[Part] = PartState(Part, engine::DescribeInstrument(Look, {Part}));
  }
  Now.Text = engine::DescribeInstrument(Look, All);
  return Now;
}

engine::TRecordSink StationSink(TEventHub& Hub) {
  return [&Hub](const engine::TRecordLine& Line) { Hub.Publish(engine::RecordLineText(Line)); };
}

}  // namespace solvane::server
