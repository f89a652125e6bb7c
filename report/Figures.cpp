#include "report/Figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/Recorder.h"
#include "platform/jobs/Properties.h"

#include "report/Series.h"

namespace solvane::report {

using engine::CarriesUnit;

namespace {

struct TKnownLimit {
  const char* ClassName;
  std::vector<int> Fields;
  TLimit Limit;
};

// The limits the checks judge their display fields against: fixed in the check,
// or its test parameters' built-in values. Limits an instrument supplies at run
// time (the drawer's tolerances, the barcode quality's minimum, the lamp's
// minimum intensity) are not listed: a check states those in its record.
const std::vector<TKnownLimit>& KnownLimits() {
  static const std::vector<TKnownLimit> Limits = {
      {"Checkblockthermocycler.TCheckBlockThermoCycler",
       {1, 2, 3, 5, 6, 7},
       {10.0, 100.0, true, true, ""}},
      {"Checklampstability.TCheckLampStability", {2}, {std::nullopt, 1.0, true, false, "%"}},
      {"Checklampstability.TCheckLampStability", {3}, {-1.0, 1.0, false, false, "%"}},
      {"Checkfilterwheelresponsetime.TCheckFilterWheelResponseTime",
       {1, 2},
       {std::nullopt, 3.0, true, true, "s"}},
      {"Checkfilterdarkposition.TCheckFilterDarkPosition",
       {1},
       {0.0, std::nullopt, true, true, ""}},
      {"Checkfilterdarkposition.TCheckFilterDarkPosition",
       {2},
       {std::nullopt, 5.0, true, true, ""}},
      {"Checkhotpixels.TCheckHotPixels", {1}, {0.0, 180.0, true, true, ""}},
      {"Readbiasvalue.TReadBiasValue", {1}, {50.0, 1000.0, true, true, ""}},
      {"Measurenoise.TMeasureNoise", {2}, {std::nullopt, 40.0, true, true, ""}},
  };
  return Limits;
}

std::string Number(double Value) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%g", Value);
  return Text;
}

std::string WithUnit(const std::string& Text, const std::string& Unit) {
  if (Unit.empty()) {
    return Text;
  }
  return Text + (Unit == "%" ? " " : "\u00a0") + Unit;
}

std::string FieldLabel(int Field, const std::vector<std::string>& Labels) {
  const auto Index = static_cast<std::size_t>(Field - 1);
  return Index < Labels.size() && !Labels[Index].empty() ? Labels[Index]
                                                         : "field " + std::to_string(Field);
}

// What the record says of a display field beyond its text.
struct TFieldDetails {
  std::optional<double> Measured;  // of the value the field shows last
  std::optional<TLimit> Limit;     // as stated at run time, each end as last stated
};

void Apply(TFieldDetails& D, Property::TFieldDetail Detail, double Value) {
  using Property::TFieldDetail;
  if (Detail == TFieldDetail::Measured) {
    D.Measured = Value;
    return;
  }
  TLimit& L = D.Limit ? *D.Limit : D.Limit.emplace();
  if (Detail == TFieldDetail::AtLeast || Detail == TFieldDetail::Above) {
    L.Low = Value;
    L.LowInclusive = Detail == TFieldDetail::AtLeast;
  } else {
    L.High = Value;
    L.HighInclusive = Detail == TFieldDetail::AtMost;
  }
}

// A measured value belongs to the shown value it follows: the field's next
// shown value clears it.
std::map<int, TFieldDetails> DetailsOf(const std::vector<TEvent>& Events) {
  using Property::TFieldDetail;
  std::map<int, TFieldDetails> Details;
  for (const auto& E : Events) {
    if (E.Kind == EventKind::Notify) {
      if (const auto Field = Property::DisplayFieldOf(FieldText(E.Fields, "name"))) {
        Details[Field->Field].Measured.reset();
      }
      continue;
    }
    const auto Field = E.Fields.find("field");
    if (E.Kind != engine::FigureEvent || Field == E.Fields.end() || !Field->is_number_integer()) {
      continue;
    }
    TFieldDetails& D = Details[Field->get<int>()];
    for (const auto Detail : {TFieldDetail::Measured, TFieldDetail::AtLeast, TFieldDetail::Above,
                              TFieldDetail::AtMost, TFieldDetail::Below}) {
      const auto Value = E.Fields.find(engine::FigureDetailKey(Detail));
      if (Value != E.Fields.end() && Value->is_number() && std::isfinite(Value->get<double>())) {
        Apply(D, Detail, Value->get<double>());
      }
    }
  }
  return Details;
}

}  // namespace

bool TLimit::Allows(double Value) const {
  const bool AboveLow = !Low || (LowInclusive ? Value >= *Low : Value > *Low);
  const bool BelowHigh = !High || (HighInclusive ? Value <= *High : Value < *High);
  return AboveLow && BelowHigh;
}

std::string LimitText(const TLimit& Limit, const std::string& Unit) {
  const std::string& U = Unit.empty() ? Limit.Unit : Unit;
  if (Limit.Low && Limit.High && Limit.LowInclusive && Limit.HighInclusive) {
    return WithUnit(Number(*Limit.Low) + " \u2013 " + Number(*Limit.High), U);
  }
  std::string Text;
  if (Limit.Low) {
    Text = WithUnit((Limit.LowInclusive ? "\u2265 " : "> ") + Number(*Limit.Low), U);
  }
  if (Limit.High) {
    Text += (Text.empty() ? "" : " and ") +
            WithUnit((Limit.HighInclusive ? "\u2264 " : "< ") + Number(*Limit.High), U);
  }
  return Text;
}

std::optional<TLimit> LimitOf(const std::string& ClassName, int Field) {
  for (const auto& Known : KnownLimits()) {
    if (ClassName == Known.ClassName &&
        std::find(Known.Fields.begin(), Known.Fields.end(), Field) != Known.Fields.end()) {
      return Known.Limit;
    }
  }
  return std::nullopt;
}

std::vector<TFigure> KeyFigures(const TCheckRun& Check, const std::vector<std::string>& Labels) {
  std::vector<TFigure> Figures;
  const auto Details = DetailsOf(Check.Events);
  for (const auto& [Field, Last] : LastDisplayValues(Check.Events)) {
    if (Last.Value.empty()) {
      continue;
    }
    TFigure Figure;
    Figure.Field = Field;
    const TLabel Label = SplitLabel(FieldLabel(Field, Labels));
    Figure.Label = Label.Name;
    const auto Stated = Details.find(Field);
    if (Stated != Details.end()) {
      Figure.Measured = Stated->second.Measured;
    }
    Figure.Limit = Stated != Details.end() && Stated->second.Limit
                       ? Stated->second.Limit
                       : LimitOf(Check.ClassName, Field);
    const std::string Unit = !Label.Unit.empty() ? Label.Unit
                             : Figure.Limit      ? Figure.Limit->Unit
                                                 : "";
    Figure.Value = Last.Value == "true" ? "yes" : Last.Value == "false" ? "no" : Last.Value;
    Figure.Unit = CarriesUnit(Figure.Value, Unit) ? "" : Unit;
    Figure.Failed = Last.Failed;
    Figures.push_back(std::move(Figure));
  }
  return Figures;
}

TFigure FailedFigure(const TFailedValue& Value) {
  const TLabel Label =
      SplitLabel(Value.Label.empty() ? "field " + std::to_string(Value.Field) : Value.Label);
  TFigure Figure;
  Figure.Field = Value.Field;
  Figure.Label = Label.Name;
  Figure.Value = Value.Value;
  Figure.Unit = CarriesUnit(Value.Value, Label.Unit) ? "" : Label.Unit;
  Figure.Failed = true;
  return Figure;
}

std::optional<TNumber> FigureNumber(const TFigure& Figure) {
  if (auto Number = ParseNumber(Figure.Value)) {
    if (!Figure.Unit.empty()) {
      Number->Unit = Figure.Unit;
    }
    return Number;
  }
  const auto Space = Figure.Value.find_last_of(" \u00a0");
  if (Space == std::string::npos || !Figure.Unit.empty()) {
    return std::nullopt;
  }
  auto Number = ParseNumber(Figure.Value.substr(0, Space));
  if (Number) {
    Number->Unit = Figure.Value.substr(Space + 1);
  }
  return Number;
}

std::string FigureText(const TFigure& Figure) {
  std::string Text = Figure.Label + " = " + WithUnit(Figure.Value, Figure.Unit);
  const auto Shown = FigureNumber(Figure);
  const auto& Limit = Figure.Limit;
  if (Figure.Measured && Limit && Shown &&
      Limit->Allows(Shown->Value) != Limit->Allows(*Figure.Measured)) {
    Text += " (" + WithUnit(Number(*Figure.Measured), Shown->Unit) + " as measured)";
  }
  return Text;
}

std::string FailedText(const TFailedValue& Value) {
  return Value.After.empty() ? FigureText(FailedFigure(Value)) : engine::FailedValueText(Value);
}

}  // namespace solvane::report
