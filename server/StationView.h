#pragma once

// What the station's pages see of a running check besides its record: the
// open question with the check's buttons, the instrument as the engineer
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
  TStationView(TStationBoard& Board, engine::IBenchInstrument& Instrument,
               const engine::TCatalogueEntry* Entry)
      : FBoard(Board), FInstrument(Instrument), FEntry(Entry) {}

  void Value(const std::string&, const TVariant&) override { Refresh(); }
  void Instruction(int, const std::string&) override {}
  void Message(const std::string&) override {}
  void Trace(int, const std::string&) override {}
  void Prompt(const std::string& Question) override;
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
  const engine::TCatalogueEntry* FEntry;
};

// The sink a run's recorder feeds the pages through: every line to the hub, as
// the record file has it, and to the board the lines that name the kind of a
// question or begin a run.
engine::TRecordSink StationSink(TEventHub& Hub, TStationBoard& Board);

}  // namespace solvane::server
