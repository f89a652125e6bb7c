#pragma once

// The record of a run: one JSON object per line per event, in order, each with
// "event" and the elapsed clock time in ms as "t". Every line is flushed as it is
// written, so a crash loses nothing that came before it.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/jobs/Clock.h"

namespace solvane::host {

class TRunRecord {
 public:
  // Throws std::runtime_error when the file cannot be written.
  TRunRecord(const std::filesystem::path& File, const IClock& Clock);

  void Write(const std::string& Event,
             nlohmann::ordered_json Fields = nlohmann::ordered_json::object());

 private:
  std::mutex FMutex;
  std::ofstream FOut;
  const IClock& FClock;
  std::filesystem::path FFile;
};

}  // namespace solvane::host
