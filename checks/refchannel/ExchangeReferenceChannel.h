#pragma once

// The reference-channel exchange panel: after the reference-channel detector was
// exchanged, the engineer reads the filter data from the instrument, edits it,
// saves it to the instrument's reference-channel file, loads it back and writes
// it into the new detector's EEPROM. Runs until the engineer ends it; no verdict.

#include <atomic>
#include <memory>
#include <string>

#include "checks/refchannel/XmlFiltersDoc.h"
#include "platform/jobs/OrbCheckBase.h"

namespace solvane {

class TExchangeReferenceChannel : public TOrbCheckBase {
 public:
  // The engineer's selections.
  static constexpr int SelectSave = 5;
  static constexpr int SelectRead = 6;
  static constexpr int SelectEdit = 7;
  static constexpr int SelectWrite = 8;
  static constexpr int SelectLoad = 9;
  // The reference-channel factors the EEPROM takes: one per excitation filter 0 to 5.
  static constexpr int RefChannelFactors = 6;
  static constexpr const char* DefaultSerial = "default";

  TExchangeReferenceChannel(int Number, TJobContext& Context);
  std::string ClassName() const override { return "TExchangeReferenceChannel"; }

  void InitCheck() override;
  void ExecuteCheck() override;
  void ResetCheck() override;
  // Takes the filter set a reference-type response refers to; any other response
  // changes nothing.
  void SetResponseObject(TResponseObject* Response) override;
  // The filter set the actions work on, as the user interface hands it back
  // after editing (not owned; it must outlive its use by the check).
  void SetFilters(TOrbFilters* Filters) { FFilters = Filters; }
  TOrbFilters* Filters() const { return FFilters; }

  void Edit();
  void Read();
  void Save();
  void Load();
  void Write();
  // The instrument's serial number; DefaultSerial when the instrument does not
  // tell it (a command raises or the number is empty).
  std::string GetInstrumentSerialNumber();
  void SetEXFilterParameterCmd(const TOrbFilter& Filter);
  void SetEMFilterParameterCmd(const TOrbFilter& Filter);

  TXmlFiltersDoc& XmlFiltersDoc() const { return *FXmlFiltersDoc; }

 private:
  void Perform(int Selection);
  void WriteSetWideValues(const TOrbFilters& F);

  std::atomic<TOrbFilters*> FFilters{nullptr};
  // The set last read from the instrument, worked on until the user interface
  // hands in one of its own.
  std::unique_ptr<TOrbFilters> FReadFilters;
  std::unique_ptr<TXmlFiltersDoc> FXmlFiltersDoc;
  // The response of the panel's own commands: the host's response object may
  // refer to the filter set instead.
  TResponseObject FCommandResponse;

 protected:
  ~TExchangeReferenceChannel() override;
};

}  // namespace solvane
