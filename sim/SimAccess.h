#pragma once

// What the instrument answers on its access interface: data block 51 with the
// counters (lamp operating time and intensities) and command 1101, which reads
// one acquisition back from the acquisition buffer. The buffer is empty unless a
// scenario fills it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/instrument/Counters.h"
#include "platform/instrument/InstrumentAccess.h"
#include "sim/SimInstrument.h"

namespace solvane {

class TSimAccess final : public TSimModel {
 public:
  static constexpr TClockMs ReadBlockMs = 50;
  static constexpr TClockMs CommandMs = 30;

  explicit TSimAccess(TSimEnvironment& Env);

  std::vector<std::string> ScenarioKeys() const override { return {"counters", "acquisitions"}; }
  void LoadScenario(const std::string& Key, const TScenarioSection& S) override;
  void Register(const std::function<void(const std::string&, TSimHandler)>& Add) override;

  // The counter block's values.
  TCounters Counters;
  // Buffered acquisitions by acquisition number.
  std::map<std::int64_t, TAcquisitionRecord> Acquisitions;

  // A fault in the replies to command 1101, for the calls of that command it spans:
  // a reply one line short (no well count), or one whose block temperature is
  // written in °C with a decimal point ("42.00"), which is no decimal integer.
  enum class TReplyFault { Short, NonNumeric };
  struct TReplyFaultRule {
    TReplyFault Kind = TReplyFault::Short;
    int FromCall = 1;
    int Calls = 0;
  };
  std::vector<TReplyFaultRule> ReplyFaults;

 private:
  void LoadCounters(const TScenarioSection& S);
  void LoadAcquisitions(const TScenarioSection& S);
  void LoadReplyFaults(const TScenarioSection& S);
  TSimAnswer ReadDataBlock(const TLinkArgs& Args) const;
  TSimAnswer SendCommand(const TLinkArgs& Args);
  // The reply to the current call of command 1101 (FReadCalls), as the first reply
  // fault that spans that call makes it.
  std::string ReplyText(std::int64_t Number, const TAcquisitionRecord& Record) const;

  std::int64_t FReadCalls = 0;
};

}  // namespace solvane
