#include "report/Series.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "platform/jobs/Properties.h"

using nlohmann::json;

namespace solvane::report {

namespace {

std::string Trimmed(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t");
  if (First == std::string::npos) {
    return "";
  }
  return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

// One separator is the decimal one: the last of two kinds, or a single one. The
// other kind, or a repeated one, groups thousands and is dropped.
std::optional<std::string> WithDecimalPoint(std::string Text) {
  const auto Points = std::count(Text.begin(), Text.end(), '.');
  const auto Commas = std::count(Text.begin(), Text.end(), ',');
  char Decimal = 0;
  if (Points > 0 && Commas > 0) {
    Decimal = Text.find_last_of('.') > Text.find_last_of(',') ? '.' : ',';
    if ((Decimal == '.' ? Points : Commas) > 1) {
      return std::nullopt;
    }
  } else if (Points == 1 || Commas == 1) {
    Decimal = Points == 1 ? '.' : ',';
  }
  std::string Normal;
  for (const char C : Text) {
    if (C == Decimal) {
      Normal += '.';
    } else if (C != '.' && C != ',') {
      Normal += C;
    }
  }
  return Normal;
}

std::optional<double> ParseDecimal(const std::string& Text) {
  if (Text.empty() || Text.find_first_not_of("0123456789+-.,eE") != std::string::npos) {
    return std::nullopt;
  }
  const auto Normal = WithDecimalPoint(Text);
  if (!Normal) {
    return std::nullopt;
  }
  const char* Begin = Normal->data() + (Normal->front() == '+' ? 1 : 0);
  const char* End = Normal->data() + Normal->size();
  double Value = 0;
  const auto [Stop, Error] = std::from_chars(Begin, End, Value);
  if (Error != std::errc() || Stop != End || !std::isfinite(Value)) {
    return std::nullopt;
  }
  return Value;
}

// The digits after the decimal separator of a number's text: 1 for "24.0" and
// "24,0", 2 for "34,037.50", 0 for "1,234,567"; none in exponent form.
std::optional<int> DecimalsShown(const std::string& Text) {
  const auto Normal = WithDecimalPoint(Text);
  if (!Normal || Normal->find_first_of("eE") != std::string::npos) {
    return std::nullopt;
  }
  const auto Point = Normal->find('.');
  return Point == std::string::npos ? 0 : static_cast<int>(Normal->size() - Point - 1);
}

struct TKnownGroup {
  const char* ClassName;
  const char* Title;
  std::vector<int> Fields;
  bool WithLine;  // a least-squares line through the first series
};

// Display fields that belong in one plot, by check.
const std::vector<TKnownGroup>& KnownGroups() {
  static const std::vector<TKnownGroup> Groups = {
      {"Checkblockthermocycler.TCheckBlockThermoCycler",
       "Block and monitor temperatures",
       {1, 2, 3},
       false},
      {"Checkblockthermocycler.TCheckBlockThermoCycler",
       "Heat-sink temperatures",
       {5, 6, 7},
       false},
      {"Checkcoverheater.TCheckCoverHeater", "Cover temperature", {1}, false},
      {"Checklampstability.TCheckLampStability", "Reference channel", {1}, true},
      {"Measurenoise.TMeasureNoise", "Readout noise", {2, 3}, false},
  };
  return Groups;
}

std::string SeriesLabel(int Field, const std::vector<std::string>& Labels) {
  if (Field >= 1 && Field <= static_cast<int>(Labels.size()) && !Labels[Field - 1].empty()) {
    return Labels[Field - 1];
  }
  return Property::OutputValue(Field);
}

// The limit of the first series, where every published series of the plot has the same.
std::optional<TLimit> SharedLimit(const std::string& ClassName,
                                  const std::vector<TSeries>& Series) {
  const auto First = LimitOf(ClassName, Series.front().Field);
  for (const auto& S : Series) {
    const auto Limit = LimitOf(ClassName, S.Field);
    if (!S.Computed &&
        (!Limit || !First || Limit->Low != First->Low || Limit->High != First->High)) {
      return std::nullopt;
    }
  }
  return First;
}

TPlot PlotOf(const std::string& ClassName, const std::string& Title, std::vector<TSeries> Series) {
  TPlot Plot;
  Plot.Title = Title;
  for (const auto& S : Series) {
    if (Plot.Unit.empty()) {
      Plot.Unit = S.Unit;
    }
  }
  Plot.Limit = SharedLimit(ClassName, Series);
  Plot.Series = std::move(Series);
  return Plot;
}

}  // namespace

std::optional<TNumber> ParseNumber(const json& Value) {
  if (Value.is_number()) {
    const double Number = Value.get<double>();
    return std::isfinite(Number) ? std::optional<TNumber>(TNumber{Number, "", std::nullopt})
                                 : std::nullopt;
  }
  if (!Value.is_string()) {
    return std::nullopt;
  }
  TNumber Number;
  std::string Text = Trimmed(Value.get<std::string>());
  if (!Text.empty() && Text.back() == '%') {
    Number.Unit = "%";
    Text = Trimmed(Text.substr(0, Text.size() - 1));
  }
  const auto Parsed = ParseDecimal(Text);
  if (!Parsed) {
    return std::nullopt;
  }
  Number.Value = *Parsed;
  Number.Decimals = DecimalsShown(Text);
  return Number;
}

std::vector<TSeries> ExtractSeries(const TCheckRun& Check, const std::vector<std::string>& Labels) {
  std::vector<TSeries> All;
  std::map<std::string, std::size_t> Index;
  for (const auto& E : Check.Events) {
    if (E.Kind != EventKind::Notify || !E.Fields.contains("value")) {
      continue;
    }
    const auto Number = ParseNumber(E.Fields["value"]);
    if (!Number) {
      continue;
    }
    const auto Field = Property::DisplayFieldOf(FieldText(E.Fields, "name"));
    if (!Field) {
      continue;  // progress, module state and the like: not a measurement
    }
    const std::string Key = Property::OutputValue(Field->Field);
    auto [It, New] = Index.try_emplace(Key, All.size());
    if (New) {
      TSeries Series;
      Series.Field = Field->Field;
      const TLabel Label = SplitLabel(SeriesLabel(Series.Field, Labels));
      Series.Label = Label.Name;
      Series.Unit = Label.Unit.empty() ? Number->Unit : Label.Unit;
      All.push_back(std::move(Series));
    }
    All[It->second].Points.push_back({E.TimeMs / 1000.0, Number->Value, Field->Failed});
  }
  std::erase_if(All, [](const TSeries& S) { return S.Points.size() < 2 || S.Unit.empty(); });
  for (auto& S : All) {
    S.Steps = S.Points.size() < MinPointsForLine;
  }
  return All;
}

std::optional<TSeries> LeastSquaresLine(const TSeries& Series) {
  const double N = static_cast<double>(Series.Points.size());
  double Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
  for (const auto& P : Series.Points) {
    Sx += P.TimeS;
    Sy += P.Value;
    Sxx += P.TimeS * P.TimeS;
    Sxy += P.TimeS * P.Value;
  }
  const double Denominator = N * Sxx - Sx * Sx;
  if (Series.Points.size() < 2 || Denominator == 0) {
    return std::nullopt;
  }
  const double Slope = (N * Sxy - Sx * Sy) / Denominator;
  const double Intercept = (Sy - Slope * Sx) / N;
  TSeries Line;
  Line.Label = "least-squares line (computed by the report)";
  Line.Unit = Series.Unit;
  Line.Computed = true;
  for (const double T : {Series.Points.front().TimeS, Series.Points.back().TimeS}) {
    Line.Points.push_back({T, Intercept + Slope * T, false});
  }
  return Line;
}

std::vector<TPlot> PlotsOf(const TCheckRun& Check, const std::vector<std::string>& Labels) {
  std::vector<TSeries> Rest = ExtractSeries(Check, Labels);
  std::vector<TPlot> Plots;
  for (const auto& Group : KnownGroups()) {
    if (Check.ClassName != Group.ClassName) {
      continue;
    }
    std::vector<TSeries> Members;
    for (const int Field : Group.Fields) {
      const auto It = std::find_if(Rest.begin(), Rest.end(),
                                   [Field](const TSeries& S) { return S.Field == Field; });
      if (It != Rest.end()) {
        Members.push_back(std::move(*It));
        Rest.erase(It);
      }
    }
    if (Members.empty()) {
      continue;
    }
    if (Group.WithLine) {
      if (auto Line = LeastSquaresLine(Members.front())) {
        Members.push_back(std::move(*Line));
      }
    }
    Plots.push_back(PlotOf(Check.ClassName, Group.Title, std::move(Members)));
  }
  for (auto& Series : Rest) {
    const std::string Title = Series.Label;
    Plots.push_back(PlotOf(Check.ClassName, Title, {std::move(Series)}));
  }
  std::size_t Rows = 0;
  for (const auto& Plot : Plots) {
    Rows = std::max(Rows, Plot.Series.size());
  }
  for (auto& Plot : Plots) {
    Plot.LegendRows = Rows;
  }
  return Plots;
}

}  // namespace solvane::report
