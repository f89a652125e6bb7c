#pragma once

// What the station's pages see of a running check besides its record: the
// open question with the inputs that answer it, the instrument as the engineer
// would see it, the last note. The record's own lines reach the pages through
// the recorder's sink (StationSink), so the view keeps only the station object.

#include "engine/Catalogue.h"
#include "engine/Instrument.h"
#include "engine/Recorder.h"
#include "engine/RunView.h"
#include "server/EventHub.h"
#include "server/StationBoard.h"

namespace solvane::server {

// The instrument's parts as the page shows them.
TBoardInstrument ReadInstrument(const engine::TInstrumentLook& Look);

class TStationView final : public engine::IRunView {
 public:
  TStationView(TStationBoard& Board, engine::IBenchInstrument& Instrument)
      : FBoard(Board), FInstrument(Instrument) {}

  void Value(const std::string&, const TVariant&) override { Refresh(); }
  void Instruction(int, const std::string&) override {}
  void Message(const std::string&) override {}
  void Trace(int, const std::string&) override {}
  void Prompt(const engine::TQuestion& Question) override { FBoard.Prompt(Question); }
  void ClearPrompt() override { FBoard.ClearPrompt(); }
  void Beep(int, int) override {}
  void Scanned(const std::string& Code) override { FBoard.Note("scanned: " + Code); }
  void Verdict(bool) override {}
  void Note(const std::string& Text) override { FBoard.Note(Text); }
  void ErrorDialog(const std::string&) override {}
  void JobState(int) override {}
  void Object(const std::vector<std::string>&) override {}
  void Refresh() override { FBoard.Instrument(ReadInstrument(FInstrument.Look())); }

 private:
  TStationBoard& FBoard;
  engine::IBenchInstrument& FInstrument;
};

// The sink a run's recorder feeds the pages through: every line to the hub, as
// the record file has it.
engine::TRecordSink StationSink(TEventHub& Hub);

}  // namespace solvane::server
