#include "platform/jobs/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <map>
#include <stdexcept>

namespace solvane {

namespace {

struct TPattern {
  int MinIntegerDigits = 0;
  bool Grouping = false;
  int MinDecimals = 0;
  int MaxDecimals = 0;
};

TPattern ParsePattern(const std::string& Pattern) {
  TPattern P;
  bool InFraction = false;
  for (const char C : Pattern) {
    if (C == '.') {
      if (InFraction) {
        throw std::invalid_argument("number pattern \"" + Pattern + "\" has two decimal points");
      }
      InFraction = true;
    } else if (C == ',' && !InFraction) {
      P.Grouping = true;
    } else if (C == '0') {
      if (InFraction) {
        P.MinDecimals = ++P.MaxDecimals;
      } else {
        ++P.MinIntegerDigits;
      }
    } else if (C == '#') {
      if (InFraction) {
        ++P.MaxDecimals;
      }
    } else {
      throw std::invalid_argument("number pattern \"" + Pattern + "\" has an unknown character '" +
                                  std::string(1, C) + "'");
    }
  }
  return P;
}

// The magnitude of Value rounded half away from zero to Decimals places, as
// integer digits and fraction digits, worked on 15 significant decimal digits so
// that 24.05 rounds as the 24.05 it stands for.
void RoundDecimal(double Value, int Decimals, std::string& IntDigits, std::string& FracDigits) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%.14e", std::fabs(Value));
  // Buffer: d.dddddddddddddde[+-]xx
  std::string Mantissa;
  Mantissa += Buffer[0];
  Mantissa.append(Buffer + 2, 14);
  const int Exponent = std::atoi(std::strchr(Buffer, 'e') + 1);
  // Digits of the value: Mantissa with the decimal point after position Exponent + 1.
  const int PointAt = Exponent + 1;  // may be <= 0 or > 15
  std::string Digits = Mantissa;
  int Point = PointAt;
  if (Point <= 0) {
    Digits.insert(0, static_cast<std::size_t>(-Point + 1), '0');
    Point = 1;
  }
  if (Point > static_cast<int>(Digits.size())) {
    Digits.append(static_cast<std::size_t>(Point) - Digits.size(), '0');
  }
  const int Keep = Point + Decimals;
  if (Keep < static_cast<int>(Digits.size())) {
    const bool Up = Digits[static_cast<std::size_t>(Keep)] >= '5';
    Digits.resize(static_cast<std::size_t>(Keep));
    if (Up) {
      int I = Keep - 1;
      while (I >= 0 && Digits[static_cast<std::size_t>(I)] == '9') {
        Digits[static_cast<std::size_t>(I)] = '0';
        --I;
      }
      if (I < 0) {
        Digits.insert(0, 1, '1');
        ++Point;
      } else {
        ++Digits[static_cast<std::size_t>(I)];
      }
    }
  } else {
    Digits.append(static_cast<std::size_t>(Keep) - Digits.size(), '0');
  }
  IntDigits = Digits.substr(0, static_cast<std::size_t>(Point));
  FracDigits = Digits.substr(static_cast<std::size_t>(Point));
  const auto First = IntDigits.find_first_not_of('0');
  IntDigits = First == std::string::npos ? "" : IntDigits.substr(First);
}

}  // namespace

std::string FormatFloat(const std::string& Pattern, double Value, const TNumberLocale& Locale) {
  const TPattern P = ParsePattern(Pattern);
  if (!std::isfinite(Value)) {
    return std::isnan(Value) ? "NAN" : (Value > 0 ? "INF" : "-INF");
  }
  std::string IntDigits;
  std::string FracDigits;
  RoundDecimal(Value, P.MaxDecimals, IntDigits, FracDigits);
  while (static_cast<int>(FracDigits.size()) > P.MinDecimals && FracDigits.back() == '0') {
    FracDigits.pop_back();
  }
  if (static_cast<int>(IntDigits.size()) < P.MinIntegerDigits) {
    IntDigits.insert(0, static_cast<std::size_t>(P.MinIntegerDigits) - IntDigits.size(), '0');
  }
  const bool IsZero = IntDigits.find_first_not_of('0') == std::string::npos &&
                      FracDigits.find_first_not_of('0') == std::string::npos;
  std::string Text = (Value < 0 && !IsZero) ? "-" : "";
  if (P.Grouping && !Locale.ThousandsSeparator.empty()) {
    for (std::size_t I = 0; I < IntDigits.size(); ++I) {
      if (I > 0 && (IntDigits.size() - I) % 3 == 0) {
        Text += Locale.ThousandsSeparator;
      }
      Text += IntDigits[I];
    }
  } else {
    Text += IntDigits;
  }
  if (!FracDigits.empty()) {
    Text += Locale.DecimalSeparator + FracDigits;
  }
  return Text;
}

namespace {
const std::map<std::string, TNumberLocale>& BuiltInLocales() {
  static const std::map<std::string, TNumberLocale> Table = {
      {"C", {".", ""}},           {"POSIX", {".", ""}},  {"en_US", {".", ","}},
      {"en_GB", {".", ","}},      {"de_DE", {",", "."}}, {"de_CH", {".", "'"}},
      {"fr_FR", {",", "\u202f"}}, {"it_IT", {",", "."}}, {"es_ES", {",", "."}},
      {"nl_NL", {",", "."}},      {"ja_JP", {".", ","}}, {"sv_SE", {",", "\u00a0"}},
  };
  return Table;
}

std::string BaseName(const std::string& Name) {
  return Name.substr(0, Name.find_first_of(".@"));
}
}  // namespace

TNumberLocale TNumberLocale::Named(const std::string& Name) {
  try {
    const std::locale Loc(Name);
    const auto& Punct = std::use_facet<std::numpunct<char>>(Loc);
    TNumberLocale L;
    L.DecimalSeparator = std::string(1, Punct.decimal_point());
    const std::string Grouping = Punct.grouping();
    L.ThousandsSeparator =
        Grouping.empty() || Grouping[0] <= 0 ? "" : std::string(1, Punct.thousands_sep());
    return L;
  } catch (const std::runtime_error&) {
    const auto It = BuiltInLocales().find(BaseName(Name));
    if (It != BuiltInLocales().end()) {
      return It->second;
    }
    throw std::invalid_argument("unknown locale \"" + Name + "\"");
  }
}

TNumberLocale TNumberLocale::FromEnvironment() {
  for (const char* Var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* V = std::getenv(Var);
    if (V != nullptr && *V != '\0') {
      try {
        return Named(V);
      } catch (const std::invalid_argument&) {
        return Named("C");
      }
    }
  }
  return Named("C");
}

}  // namespace solvane
