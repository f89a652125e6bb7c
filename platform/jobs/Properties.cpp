#include "platform/jobs/Properties.h"

#include <array>
#include <utility>

#include "platform/instrument/Vocabulary.h"

namespace solvane {

std::string Property::OutputValue(int Field) {
  return DisplayFieldName::Output + std::to_string(Field);
}
std::string Property::FailedValue(int Field) {
  return DisplayFieldName::Failed + std::to_string(Field);
}

std::optional<Property::TDisplayField> Property::DisplayFieldOf(const std::string& Name) {
  for (int Field = 1; Field <= DisplayFieldName::Count; ++Field) {
    if (Name == OutputValue(Field)) {
      return TDisplayField{Field, false};
    }
    if (Name == FailedValue(Field)) {
      return TDisplayField{Field, true};
    }
  }
  return std::nullopt;
}

namespace {
constexpr std::array<std::pair<Property::TFieldDetail, const char*>, 5> FieldDetailNames = {{
    {Property::TFieldDetail::Measured, "MeasuredValue"},
    {Property::TFieldDetail::AtLeast, "LimitAtLeast"},
    {Property::TFieldDetail::Above, "LimitAbove"},
    {Property::TFieldDetail::AtMost, "LimitAtMost"},
    {Property::TFieldDetail::Below, "LimitBelow"},
}};
}  // namespace

std::string Property::FieldDetail(TFieldDetail Detail, int Field) {
  for (const auto& [Known, Name] : FieldDetailNames) {
    if (Known == Detail) {
      return Name + std::to_string(Field);
    }
  }
  return "";
}

std::optional<Property::TFieldDetailName> Property::FieldDetailOf(const std::string& Name) {
  for (const auto& [Detail, Prefix] : FieldDetailNames) {
    for (int Field = 1; Field <= DisplayFieldName::Count; ++Field) {
      if (Name == Prefix + std::to_string(Field)) {
        return TFieldDetailName{Detail, Field};
      }
    }
  }
  return std::nullopt;
}

bool Property::IsOn(const TVariant& Value) {
  const bool* On = std::get_if<bool>(&Value);
  return On != nullptr && *On;
}

namespace {
template <std::size_t N>
std::string TextOf(const std::array<const char*, N>& Texts, std::uint8_t Byte) {
  const std::uint8_t Code = StateCodeOf(Byte);
  return Code < Texts.size() ? Texts[Code] : UnknownStateText;
}
}  // namespace

std::string LoadingStateText(std::uint8_t Code) {
  return TextOf(LoadingCode::Texts, Code);
}

std::string LampStateText(std::uint8_t Code) {
  return TextOf(LampCode::Texts, Code);
}

int ProgressPercent(int StepsDone, int Steps) {
  return Steps == 0 ? 0 : StepsDone * 100 / Steps;
}

}  // namespace solvane
