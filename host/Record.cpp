#include "host/Record.h"

#include <cmath>
#include <stdexcept>

namespace solvane::host {

TRunRecord::TRunRecord(const std::filesystem::path& File, const IClock& Clock)
    : FOut(File, std::ios::out | std::ios::trunc), FClock(Clock), FFile(File) {
  if (!FOut) {
    throw std::runtime_error("cannot write the record file " + File.string());
  }
}

void TRunRecord::Write(const std::string& Event, nlohmann::ordered_json Fields) {
  nlohmann::ordered_json Line = nlohmann::ordered_json::object();
  Line["event"] = Event;
  Line["t"] = static_cast<std::int64_t>(std::llround(FClock.Now()));
  for (auto& [Key, Value] : Fields.items()) {
    Line[Key] = std::move(Value);
  }
  std::lock_guard G(FMutex);
  FOut << Line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  FOut.flush();
}

}  // namespace solvane::host
