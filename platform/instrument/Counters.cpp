#include "platform/instrument/Counters.h"

#include <charconv>
#include <vector>

namespace solvane {

const std::array<TCounters::TField, 4> TCounters::Fields = {{
    {"lamp operating time", &TCounters::LampOperatingTime},
    {"first lamp intensity", &TCounters::LampIntensity1},
    {"second lamp intensity", &TCounters::LampIntensity2},
    {"minimum lamp intensity", &TCounters::LampMinIntensity},
}};

namespace {

// Lines ended by LF or CR LF; a final line without its end counts too.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find('\n', Start);
    if (End == std::string::npos) {
      End = Text.size();
    }
    std::string Line = Text.substr(Start, End - Start);
    if (!Line.empty() && Line.back() == '\r') {
      Line.pop_back();
    }
    Lines.push_back(std::move(Line));
    Start = End + 1;
  }
  return Lines;
}

std::string BlockError(const std::string& What) {
  return "counter block " + std::to_string(CounterBlockNumber) + ": " + What;
}

}  // namespace

TCounters::TCounters(const std::string& Text) {
  const std::vector<std::string> Lines = SplitLines(Text);
  if (Lines.size() != Fields.size()) {
    throw ECountersFormat(BlockError("expected " + std::to_string(Fields.size()) + " lines, got " +
                                     std::to_string(Lines.size())));
  }
  for (std::size_t I = 0; I < Fields.size(); ++I) {
    const std::string& Line = Lines[I];
    std::int32_t Value = 0;
    const char* End = Line.data() + Line.size();
    const auto [Ptr, Ec] = std::from_chars(Line.data(), End, Value);
    if (Line.empty() || Ec != std::errc() || Ptr != End) {
      throw ECountersFormat(BlockError("line " + std::to_string(I) + " (" + Fields[I].Name +
                                       ") is not a 32-bit integer: \"" + Line + "\""));
    }
    this->*Fields[I].Member = Value;
  }
}

std::string TCounters::Text() const {
  std::string Out;
  for (const TField& F : Fields) {
    Out += std::to_string(this->*F.Member) + "\r\n";
  }
  return Out;
}

}  // namespace solvane
