#pragma once

// Typed replies. Each answer of the command layer is a struct whose fields are
// declared once, by name and in the order the device sends them, in its static
// Fields(). The simulator answers with ToLinkReply, checks read with ReplyOf,
// and the tests script and compare the same struct; no field name is spelled in
// a second place.
//
//   struct TSwitchStateReply {
//     std::int64_t State = 0;
//     static constexpr auto Fields() { return std::tuple{ReplyField("State",
//     &TSwitchStateReply::State)}; } bool operator==(const TSwitchStateReply&) const = default;
//   };

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/instrument/Link.h"
#include "platform/instrument/Response.h"

namespace solvane {

template <class TStruct, class TMember>
struct TReplyField {
  const char* Name;
  TMember TStruct::*Member;
};

template <class TStruct, class TMember>
constexpr TReplyField<TStruct, TMember> ReplyField(const char* Name, TMember TStruct::*Member) {
  return {Name, Member};
}

// A reply field whose value lies beyond what the field holds: the device's answer
// is refused, never narrowed.
inline ECommandError FieldOutOfRange(const std::string& Command, const std::string& Field,
                                     std::int64_t Value) {
  return ECommandError("field \"" + Field + "\" of the response of \"" + Command +
                       "\" is out of range: " + std::to_string(Value));
}

// Value of the reply field Field held in the narrower integer T; throws
// FieldOutOfRange for a value T does not hold.
template <std::integral T>
T FieldWithin(std::int64_t Value, const std::string& Command, const std::string& Field) {
  if (!std::in_range<T>(Value)) {
    throw FieldOutOfRange(Command, Field, Value);
  }
  return static_cast<T>(Value);
}

namespace reply_detail {

template <class T>
concept IntegerField = std::integral<T> && !std::same_as<T, bool>;

template <class T>
struct IsIntegerArray : std::false_type {};
template <IntegerField T, std::size_t N>
struct IsIntegerArray<std::array<T, N>> : std::true_type {};

// A list of integers narrower than the link's: each value must fit.
template <class T>
struct IsNarrowIntegerList : std::false_type {};
template <IntegerField T>
requires(!std::same_as<T, std::int64_t>) struct IsNarrowIntegerList<std::vector<T>>
    : std::true_type {
};

template <class T>
TLinkValue ToValue(const T& V) {
  if constexpr (std::same_as<T, bool> || std::same_as<T, double> || std::same_as<T, std::string> ||
                std::same_as<T, std::vector<std::int64_t>>) {
    return TLinkValue(V);
  } else if constexpr (IntegerField<T> || std::is_enum_v<T>) {
    return TLinkValue(static_cast<std::int64_t>(V));
  } else if constexpr (IsIntegerArray<T>::value || IsNarrowIntegerList<T>::value) {
    return TLinkValue(std::vector<std::int64_t>(V.begin(), V.end()));
  } else {
    static_assert(sizeof(T) == 0, "unsupported reply field type");
  }
}

// An integer field narrower than the link's carries only values that fit.
template <IntegerField T>
T Narrow(std::int64_t V, const TResponseObject& R, const char* Name) {
  return FieldWithin<T>(V, R.Command(), Name);
}

template <class T>
void FromValue(const TResponseObject& R, const char* Name, T& Out) {
  if constexpr (std::same_as<T, bool>) {
    Out = R.Bool(Name);
  } else if constexpr (std::same_as<T, double>) {
    Out = R.Real(Name);
  } else if constexpr (std::same_as<T, std::string>) {
    Out = R.Text(Name);
  } else if constexpr (std::same_as<T, std::vector<std::int64_t>>) {
    Out = R.Ints(Name);
  } else if constexpr (IntegerField<T>) {
    Out = Narrow<T>(R.Int(Name), R, Name);
  } else if constexpr (std::is_enum_v<T>) {
    Out = static_cast<T>(Narrow<std::underlying_type_t<T>>(R.Int(Name), R, Name));
  } else if constexpr (IsIntegerArray<T>::value) {
    // A fixed layout: exactly as many values as the array holds, each in range.
    const auto& Values = R.Ints(Name);
    if (Values.size() != Out.size()) {
      throw ECommandError("field \"" + std::string(Name) + "\" of the response of \"" +
                          R.Command() + "\" carries " + std::to_string(Values.size()) +
                          " values instead of " + std::to_string(Out.size()));
    }
    for (std::size_t I = 0; I < Out.size(); ++I) {
      Out[I] = Narrow<typename T::value_type>(Values[I], R, Name);
    }
  } else if constexpr (IsNarrowIntegerList<T>::value) {
    Out.clear();
    for (const std::int64_t V : R.Ints(Name)) {
      Out.push_back(Narrow<typename T::value_type>(V, R, Name));
    }
  } else {
    static_assert(sizeof(T) == 0, "unsupported reply field type");
  }
}

}  // namespace reply_detail

// The answer a device sends for Reply, fields in declaration order.
template <class TReply>
TLinkReply ToLinkReply(const TReply& Reply, TCommonResp Common = {}) {
  TLinkReply Out;
  Out.Common = std::move(Common);
  std::apply(
      [&](const auto&... F) { (Out.Set(F.Name, reply_detail::ToValue(Reply.*F.Member)), ...); },
      TReply::Fields());
  return Out;
}

// Reads a typed reply from a response; throws ECommandError naming the command and
// the field when a field is missing, of the wrong kind or out of range.
template <class TReply>
TReply ReplyOf(const TResponseObject& R) {
  TReply Out{};
  std::apply([&](const auto&... F) { (reply_detail::FromValue(R, F.Name, Out.*F.Member), ...); },
             TReply::Fields());
  return Out;
}

// The field names of a reply, in order (for tests and documentation).
template <class TReply>
std::vector<std::string> ReplyFieldNames() {
  return std::apply([](const auto&... F) { return std::vector<std::string>{F.Name...}; },
                    TReply::Fields());
}

}  // namespace solvane
