#include "sim/SimAccess.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <utility>

namespace solvane {

namespace {

std::int32_t Int32(const TScenarioSection& S, const char* Key, std::int32_t Default) {
  const std::int64_t V = S.Int(Key, Default);
  if (!std::in_range<std::int32_t>(V)) {
    throw EScenarioError(S.FieldPath(Key) + ": expected a 32-bit integer");
  }
  return static_cast<std::int32_t>(V);
}

TSimAnswer Refused(int Code, const std::string& Text, TClockMs Duration) {
  TSimAnswer A;
  A.Reply.Common = {true, Code, Text};
  A.Duration = Duration;
  return A;
}

// The acquisition number of command 1101's parameter: decimal digits and a line feed.
std::optional<std::int64_t> AcquisitionNumberOf(const std::string& Parameters) {
  if (Parameters.size() < 2 || Parameters.back() != '\n') {
    return std::nullopt;
  }
  std::int64_t Number = 0;
  const char* End = Parameters.data() + Parameters.size() - 1;
  const auto [Ptr, Ec] = std::from_chars(Parameters.data(), End, Number);
  if (Ec != std::errc() || Ptr != End) {
    return std::nullopt;
  }
  return Number;
}

}  // namespace

TSimAccess::TSimAccess(TSimEnvironment& /*Env*/) {
  // A lamp of some 500 hours with healthy intensities.
  Counters.LampOperatingTime = 30120;
  Counters.LampIntensity1 = 5200;
  Counters.LampIntensity2 = 5400;
  Counters.LampMinIntensity = 4500;
}

void TSimAccess::LoadScenario(const std::string& Key, const TScenarioSection& S) {
  if (Key == "counters") {
    LoadCounters(S);
  } else {
    LoadAcquisitions(S);
  }
}

void TSimAccess::LoadCounters(const TScenarioSection& S) {
  S.OnlyKeys({"lamp_operating_time", "lamp_intensity_1", "lamp_intensity_2", "lamp_min_intensity"});
  Counters.LampOperatingTime = Int32(S, "lamp_operating_time", Counters.LampOperatingTime);
  Counters.LampIntensity1 = Int32(S, "lamp_intensity_1", Counters.LampIntensity1);
  Counters.LampIntensity2 = Int32(S, "lamp_intensity_2", Counters.LampIntensity2);
  Counters.LampMinIntensity = Int32(S, "lamp_min_intensity", Counters.LampMinIntensity);
}

void TSimAccess::LoadAcquisitions(const TScenarioSection& S) {
  S.OnlyKeys({"buffer", "reply_faults"});
  if (S.Has("reply_faults")) {
    LoadReplyFaults(S);
  }
  if (!S.Has("buffer")) {
    return;
  }
  const nlohmann::json& List = S.Raw("buffer");
  if (!List.is_array()) {
    throw EScenarioError(S.FieldPath("buffer") + ": expected a list");
  }
  std::map<std::int64_t, TAcquisitionRecord> Buffer;
  for (std::size_t I = 0; I < List.size(); ++I) {
    const TScenarioSection E(List[I], S.FieldPath("buffer") + "[" + std::to_string(I) + "]");
    E.OnlyKeys({"number", "valid", "program", "cycle", "time_stamp", "segment", "channel",
                "ex_position", "em_position", "integration_time", "run_time_ms", "block_temp",
                "cover_temp", "wells"});
    const std::int32_t Number = Int32(E, "number", static_cast<std::int32_t>(I + 1));
    if (Number < 1 || Buffer.count(Number) != 0) {
      throw EScenarioError(E.FieldPath("number") + ": expected a positive number used once");
    }
    TAcquisitionRecord R;
    R.Valid = E.Bool("valid", R.Valid);
    R.ProgramNumber = Int32(E, "program", R.ProgramNumber);
    R.CycleNumber = Int32(E, "cycle", R.CycleNumber);
    R.TimeStamp = E.Text("time_stamp", R.TimeStamp);
    if (R.TimeStamp.find_first_of("\r\n") != std::string::npos) {
      throw EScenarioError(E.FieldPath("time_stamp") + ": must be a single line");
    }
    R.SegmentNumber = Int32(E, "segment", R.SegmentNumber);
    R.ChannelNumber = Int32(E, "channel", R.ChannelNumber);
    R.ExcitationPosition = Int32(E, "ex_position", R.ExcitationPosition);
    R.EmissionPosition = Int32(E, "em_position", R.EmissionPosition);
    R.IntegrationTime = Int32(E, "integration_time", R.IntegrationTime);
    R.RunTimeMs = Int32(E, "run_time_ms", R.RunTimeMs);
    R.BlockTemp = Int32(E, "block_temp", R.BlockTemp);
    R.CoverTemp = Int32(E, "cover_temp", R.CoverTemp);
    R.WellCount = Int32(E, "wells", R.WellCount);
    Buffer[Number] = R;
  }
  Acquisitions = std::move(Buffer);
}

void TSimAccess::LoadReplyFaults(const TScenarioSection& S) {
  const nlohmann::json& List = S.Raw("reply_faults");
  if (!List.is_array()) {
    throw EScenarioError(S.FieldPath("reply_faults") + ": expected a list");
  }
  std::vector<TReplyFaultRule> Rules;
  for (std::size_t I = 0; I < List.size(); ++I) {
    const TScenarioSection F(List[I], S.FieldPath("reply_faults") + "[" + std::to_string(I) + "]");
    F.OnlyKeys({"kind", "from_call", "calls"});
    TReplyFaultRule Rule;
    const std::string Kind = F.Text("kind", "");
    if (Kind != "short" && Kind != "non-numeric") {
      throw EScenarioError(F.FieldPath("kind") + ": unknown reply fault \"" + Kind +
                           "\" (known: short, non-numeric)");
    }
    Rule.Kind = Kind == "short" ? TReplyFault::Short : TReplyFault::NonNumeric;
    ReadCallSpan(F, Rule.FromCall, Rule.Calls);
    Rules.push_back(Rule);
  }
  ReplyFaults = std::move(Rules);
}

std::string TSimAccess::ReplyText(std::int64_t Number, const TAcquisitionRecord& Record) const {
  const TReplyFaultRule* Fault = nullptr;
  for (const auto& F : ReplyFaults) {
    if (Fault == nullptr && CoversCall(FReadCalls, F.FromCall, F.Calls)) {
      Fault = &F;
    }
  }
  std::string Text = AcquisitionReplyText(Number, Record);
  if (Fault == nullptr) {
    return Text;
  }
  constexpr const char* LineEnd = "\r\n";
  if (Fault->Kind == TReplyFault::Short) {
    // Every line ends with CR LF: drop the last one.
    Text.erase(Text.rfind(LineEnd, Text.size() - 3) + 2);
    return Text;
  }
  const std::string Integer = std::to_string(Record.BlockTemp);
  char Celsius[32];
  std::snprintf(Celsius, sizeof Celsius, "%.2f", Record.BlockTemp / 100.0);
  // The block temperature is the twelfth line (index 11).
  std::size_t At = 0;
  for (int Line = 0; Line < 11; ++Line) {
    At = Text.find(LineEnd, At) + 2;
  }
  Text.replace(At, Integer.size(), Celsius);
  return Text;
}

TSimAnswer TSimAccess::ReadDataBlock(const TLinkArgs& Args) const {
  const auto Block = IntArg(Args, 0, "ReadDataBlock");
  const auto Item = IntArg(Args, 1, "ReadDataBlock");
  if (Block != CounterBlockNumber) {
    return Refused(3, "unknown data block " + std::to_string(Block), ReadBlockMs);
  }
  if (Item != 0) {
    return Refused(
        4, "unknown item " + std::to_string(Item) + " of data block " + std::to_string(Block),
        ReadBlockMs);
  }
  return TSimAnswer{ToLinkReply(TDataBlockReply{Counters.Text()}), ReadBlockMs};
}

TSimAnswer TSimAccess::SendCommand(const TLinkArgs& Args) {
  const auto Command = IntArg(Args, 0, "SendCommand");
  const auto* Parameters = Args.size() > 1 ? std::get_if<std::string>(&Args[1]) : nullptr;
  if (Parameters == nullptr) {
    throw ECommandError("\"SendCommand\": argument 2 must be a text");
  }
  IntArg(Args, 2, "SendCommand");
  if (Command != ReadAcquisitionCommand) {
    return Refused(3, "unknown command " + std::to_string(Command), CommandMs);
  }
  ++FReadCalls;
  const auto Number = AcquisitionNumberOf(*Parameters);
  if (!Number) {
    return Refused(5,
                   "command " + std::to_string(ReadAcquisitionCommand) +
                       " expects an acquisition number and a line feed",
                   CommandMs);
  }
  const auto It = Acquisitions.find(*Number);
  if (It == Acquisitions.end()) {
    return Refused(6, "no acquisition " + std::to_string(*Number) + " in the buffer", CommandMs);
  }
  return TSimAnswer{ToLinkReply(TSendCommandReply{ReplyText(*Number, It->second)}), CommandMs};
}

void TSimAccess::Register(const std::function<void(const std::string&, TSimHandler)>& Add) {
  Add("TOrbInstrumentAccess.ReadDataBlock",
      [this](const TLinkArgs& Args) { return ReadDataBlock(Args); });
  Add("TOrbInstrumentAccess.SendCommand",
      [this](const TLinkArgs& Args) { return SendCommand(Args); });
}

}  // namespace solvane
