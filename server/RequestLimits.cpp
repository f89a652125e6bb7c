#include "server/RequestLimits.h"

#include <httplib.h>

#include <algorithm>
#include <string>

namespace solvane::server {

namespace {

constexpr std::string_view HeadEnd = "\r\n\r\n";
constexpr std::string_view EventStreamPath = "/api/events";

}  // namespace

THeadScan ScanHead(std::string_view Bytes, const TDoorLimits& Limits) {
  const std::size_t Window = std::min(Bytes.size(), Limits.MaxHeadBytes);
  const std::size_t End = Bytes.substr(0, Window).find(HeadEnd);
  const std::string_view Head =
      End == std::string_view::npos ? Bytes.substr(0, Window) : Bytes.substr(0, End);
  // Every line counts, whatever ends it: a flood of bare line feeds is refused too.
  if (static_cast<std::size_t>(std::count(Head.begin(), Head.end(), '\n')) >= Limits.MaxHeadLines) {
    return {THeadState::TooLarge, 0};
  }
  if (End != std::string_view::npos) {
    return {THeadState::Complete, End + HeadEnd.size()};
  }
  return {Bytes.size() >= Limits.MaxHeadBytes ? THeadState::TooLarge : THeadState::Incomplete, 0};
}

bool AsksForEventStream(std::string_view Head) {
  const std::string_view Line = Head.substr(0, Head.find("\r\n"));
  if (Line.rfind("GET ", 0) != 0) {
    return false;
  }
  const std::string_view Target = Line.substr(4, Line.find(' ', 4) - 4);
  const std::string Path(Target.substr(0, Target.find('?')));
  return httplib::detail::decode_url(Path, false) == EventStreamPath;
}

bool NestsWithin(std::string_view Text, std::size_t MaxDepth) {
  std::size_t Depth = 0;
  bool InString = false;
  bool Escaped = false;
  for (const char C : Text) {
    if (InString) {
      InString = Escaped || C != '"';
      Escaped = !Escaped && C == '\\';
    } else if (C == '"') {
      InString = true;
    } else if (C == '[' || C == '{') {
      if (++Depth > MaxDepth) {
        return false;
      }
    } else if ((C == ']' || C == '}') && Depth > 0) {
      --Depth;
    }
  }
  return true;
}

}  // namespace solvane::server
