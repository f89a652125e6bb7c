#pragma once

// A reference-channel folder of its own for each test, removed afterwards.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace solvane::test {

class TRefChannelFolder {
 public:
  TRefChannelFolder() {
    const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
    Path = std::filesystem::temp_directory_path() /
           ("solvane-refchannel-" + std::string(Info->test_suite_name()) + "-" + Info->name());
    std::filesystem::remove_all(Path);
    std::filesystem::create_directories(Path);
  }
  ~TRefChannelFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }

  void Write(const std::string& Name, const std::string& Text) const {
    std::ofstream(Path / Name, std::ios::binary) << Text;
  }
  std::string Read(const std::string& Name) const {
    std::ifstream In(Path / Name, std::ios::binary);
    return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& Name) const { return std::filesystem::exists(Path / Name); }
  // The files in the folder, by name.
  std::vector<std::string> Names() const {
    std::vector<std::string> Out;
    for (const auto& E : std::filesystem::directory_iterator(Path)) {
      Out.push_back(E.path().filename().string());
    }
    std::sort(Out.begin(), Out.end());
    return Out;
  }

  std::filesystem::path Path;
};

// The template's file: the reference-channel file named for no instrument.
inline const std::string TemplateFileName = "ReferenceChannelEEPROM_Instr_.xml";

// Entries in an unusual order, an entry the reader does not know, two elements
// with position 3, and a reference-channel factor in an emission element.
inline const char* const ShuffledTemplate = R"(<?xml version="1.0"?>
<eeprom>
  <g name="emission">
    <f position="3" waveLength="610" bandWidth="15" type="1" date="20240115" param1="1" param2="2" param3="3" param4="4" param5="5" param6="6" refChannelFactor="777"/>
  </g>
  <x name="lampMinIntensity" minIntensity="4500"/>
  <keep name="firmwareNote" text="leave me" count="7"/>
  <g name="excitation">
    <f position="1" waveLength="470" bandWidth="20" type="1" date="20240115" param1="11" param2="12" param3="13" param4="14" param5="15" param6="16" refChannelFactor="980"/>
    <f position="3" waveLength="560" bandWidth="20" type="1" date="20240115" param1="31" param2="32" param3="33" param4="34" param5="35" param6="36" refChannelFactor="995"/>
    <f position="3" waveLength="999" bandWidth="99" type="9" date="1" param1="0" param2="0" param3="0" param4="0" param5="0" param6="0" refChannelFactor="0"/>
  </g>
  <y name="coverMarker" exPosition="2" emPosition="4"/>
  <y name="lampIntensity" exPosition="5"/>
  <y name="fluorScalingFactor" scalingFactor="1000"/>
  <y name="eepromStructureType" structureType="2"/>
</eeprom>
)";

}  // namespace solvane::test
