#pragma once

// What the history keeps of a visit, as one number: two stores that keep a
// visit alike give it the same fingerprint, whichever engine keeps it. The
// folder is left out: it is where the visit lay on one machine.
//
// The values go in a fixed order: the visit's own, then each check in its
// order, then each figure by its check and place. A store reads them row by
// row in that order (TSqlStore::Fingerprints), a visit in memory gives them
// field by field (Fingerprint below); both come to the same number.

#include <bit>
#include <cstdint>
#include <optional>
#include <string_view>

#include "history/History.h"

namespace solvane::history {

// 64-bit FNV-1a over typed values: each value is tagged with its type, a text
// with its length, so that no two sequences of values run together alike.
class TFingerprint {
 public:
  void Null() { Tagged(TTag::Null); }
  void Add(std::string_view Text) {
    const std::uint64_t Size = Text.size();
    Tagged(TTag::Text);
    Bytes(&Size, sizeof Size);
    Bytes(Text.data(), Text.size());
  }
  void Add(std::int64_t Number) {
    Tagged(TTag::Integer);
    Bytes(&Number, sizeof Number);
  }
  void Add(double Number) {
    const auto Bits = std::bit_cast<std::uint64_t>(Number);
    Tagged(TTag::Real);
    Bytes(&Bits, sizeof Bits);
  }
  void Add(bool Flag) { Add(std::int64_t{Flag ? 1 : 0}); }
  template <class T>
  void Add(const std::optional<T>& Value) {
    Value ? Add(*Value) : Null();
  }
  void Add(const std::optional<int>& Value) { Value ? Add(std::int64_t{*Value}) : Null(); }
  std::uint64_t Value() const { return Hash; }

 private:
  enum class TTag : unsigned char { Null, Text, Integer, Real };
  void Tagged(TTag Tag) { Bytes(&Tag, 1); }
  void Bytes(const void* Data, std::size_t Size) {
    const auto* Byte = static_cast<const unsigned char*>(Data);
    for (std::size_t I = 0; I < Size; ++I) {
      Hash = (Hash ^ Byte[I]) * 1099511628211ull;
    }
  }

  std::uint64_t Hash = 14695981039346656037ull;
};

// The fingerprint of a visit in memory.
inline std::uint64_t Fingerprint(const TVisitEntry& V) {
  TFingerprint Print;
  for (const std::string_view Text : {V.Serial, V.SoftwareVersion, V.BlockType, V.Date, V.Engineer,
                                      V.Customer, V.Site, V.Plan, V.Outcome}) {
    Print.Add(Text);
  }
  Print.Add(V.Exit);
  for (const TCheckEntry& C : V.Checks) {
    Print.Add(std::int64_t{C.N});
    Print.Add(C.ClassName);
    Print.Add(std::int64_t{C.Number});
    Print.Add(C.Title);
    Print.Add(C.Outcome);
    Print.Add(C.ByEngineer);
    Print.Add(C.JudgedBy);
    Print.Add(C.Exit);
    Print.Add(C.Reason);
  }
  for (const TCheckEntry& C : V.Checks) {
    for (std::size_t I = 0; I < C.Figures.size(); ++I) {
      const TFigureEntry& F = C.Figures[I];
      Print.Add(std::int64_t{C.N});
      Print.Add(static_cast<std::int64_t>(I));
      Print.Add(F.Name);
      Print.Add(F.Text);
      Print.Add(F.Value);
      Print.Add(F.Unit);
      Print.Add(F.Low);
      Print.Add(F.High);
      Print.Add(F.Failed);
      Print.Add(F.LowInclusive);
      Print.Add(F.HighInclusive);
      Print.Add(F.Decimals);
    }
  }
  return Print.Value();
}

}  // namespace solvane::history
