#pragma once

// What the station takes from a connection before anything else looks at it:
// a request's head (request line and header fields) must arrive whole, small
// and soon; its body must stay within the body limit whatever its framing; a
// JSON body nests only as deep as a page's request ever does. Pure functions,
// so each limit is tested and fuzzed on its own.

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace solvane::server {

inline constexpr std::size_t MaxBodyBytes = 64 * 1024;
// A visit plan nests five levels; nothing a page sends nests deeper than this.
inline constexpr std::size_t MaxJsonDepth = 32;

struct TDoorLimits {
  // The request line and header fields together, and how many lines they are.
  std::size_t MaxHeadBytes = 32 * 1024;
  std::size_t MaxHeadLines = 100;
  // A head arrives whole within this, counted from when the connection starts
  // waiting for it (an idle kept-alive connection is closed after it too).
  std::chrono::milliseconds HeadTime{5000};
  // The rest of the request (its body) arrives within this after its head.
  std::chrono::milliseconds BodyTime{10000};
  // The bytes a request may send after its head, framing included: the body
  // limit with room for the smallest chunks' framing.
  std::size_t MaxBodyWireBytes = 16 * MaxBodyBytes;
  // How long a connection that is done may still send before it is closed.
  std::chrono::milliseconds LingerTime{2000};
  // A response that cannot be written on for this long ends its connection.
  std::chrono::milliseconds WriteStall{5000};
  // Connections waiting for a head; beyond it the longest waiting one goes.
  std::size_t MaxWaiting = 256;
  // Threads that answer requests whose head is in, and requests queued for them.
  std::size_t RequestWorkers = 4;
  std::size_t MaxQueued = 128;
  // Event streams open at once, each on a thread of its own.
  std::size_t MaxStreams = 32;
  // Requests on one kept-alive connection.
  std::size_t MaxRequestsPerConnection = 1000;
};

enum class THeadState { Incomplete, Complete, TooLarge };

struct THeadScan {
  THeadState State = THeadState::Incomplete;
  std::size_t Length = 0;  // of the whole head with its blank line, when complete
};

// Where the head that Bytes begin with ends, or why it is refused.
THeadScan ScanHead(std::string_view Bytes, const TDoorLimits& Limits);

// The head asks for the event stream (its path, percent-decoded, is /api/events).
bool AsksForEventStream(std::string_view Head);

// True when no array or object in Text (JSON or not) nests deeper than MaxDepth.
bool NestsWithin(std::string_view Text, std::size_t MaxDepth);

}  // namespace solvane::server
