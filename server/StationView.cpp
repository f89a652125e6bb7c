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

void TStationView::Prompt(const std::string& Question) {
  std::vector<int> Buttons;
  if (FEntry != nullptr) {
    for (const auto& [Number, Label] : FEntry->Buttons) {
      Buttons.push_back(Number);
    }
  }
  FBoard.Prompt(Question, std::move(Buttons));
}

engine::TRecordSink StationSink(TEventHub& Hub, TStationBoard& Board) {
  return [&Hub, &Board](const engine::TRecordLine& Line) {
    const auto Event = Line.find("event");
    const auto Kind = Line.find("kind");
    if (Event != Line.end() && Event->is_string()) {
      Board.Recorded(Event->get<std::string>(),
                     Kind != Line.end() && Kind->is_string() ? Kind->get<std::string>() : "");
    }
    Hub.Publish(engine::RecordLineText(Line));
  };
}

}  // namespace solvane::server
