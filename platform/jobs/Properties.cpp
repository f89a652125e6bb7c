#include "platform/jobs/Properties.h"

#include <array>

namespace solvane {

std::string Property::OutputValue(int Field) {
  return "OutputValue" + std::to_string(Field);
}
std::string Property::FailedValue(int Field) {
  return "FailedValue" + std::to_string(Field);
}

std::optional<Property::TDisplayField> Property::DisplayFieldOf(const std::string& Name) {
  for (int Field = 1; Field <= DisplayFields; ++Field) {
    if (Name == OutputValue(Field)) {
      return TDisplayField{Field, false};
    }
    if (Name == FailedValue(Field)) {
      return TDisplayField{Field, true};
    }
  }
  return std::nullopt;
}

bool Property::IsOn(const TVariant& Value) {
  const bool* On = std::get_if<bool>(&Value);
  return On != nullptr && *On;
}

std::string LoadingStateText(std::uint8_t Code) {
  static const std::array<const char*, 6> Texts = {"Undefined", "Failure", "Closed",
                                                   "Loaded",    "Open",    "Pressed"};
  const unsigned Masked = Code & 127u;
  return Masked < Texts.size() ? Texts[Masked] : "None";
}

std::string LampStateText(std::uint8_t Code) {
  static const std::array<const char*, 5> Texts = {"Undefined", "Failure", "Off", "Warmup", "On"};
  const unsigned Masked = Code & 127u;
  return Masked < Texts.size() ? Texts[Masked] : "None";
}

int ProgressPercent(int StepsDone, int Steps) {
  return Steps == 0 ? 0 : StepsDone * 100 / Steps;
}

}  // namespace solvane
