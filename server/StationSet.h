#pragma once

// The instruments one station serves, each by its name: the page names the one
// it asks about (`?instrument=NAME`); a request that names none is about the
// first, so a station of one instrument is asked as it always was.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Station.h"

namespace solvane::server {

inline constexpr std::size_t MaxInstrumentName = 32;
// How long a page that read the list of instruments counts as watching every
// instrument: three of its readings (it reads the list every 2 s), so a reading
// that comes late does not end a run it watches.
inline constexpr std::chrono::seconds ListWatchedFor{6};

// Why Name cannot name an instrument (empty when it can): 1 to 32 letters,
// digits, '-', '_' and '.'.
std::string InstrumentNameProblem(const std::string& Name);

// An instrument as `--instrument` gives it: NAME=URL, or a URL alone, then
// named after its address.
struct TInstrumentOption {
  std::string Name;
  std::string Url;
};
// The instrument's address as the station shows it: any user and password in
// it left out.
std::string PlaceOf(const std::string& Url);
// Throws EHostError for a name that cannot be one.
TInstrumentOption ParseInstrumentOption(const std::string& Text);
// Why Text is no instrument as `--instrument` takes it (empty when it is one).
std::string InstrumentOptionProblem(const std::string& Text);

// Why Names cannot name a station's instruments (empty when they can): each needs one of its own.
std::string NamesProblem(const std::vector<std::string>& Names);

inline constexpr std::string_view InstrumentTokenOption = "--instrument-token";
// An instrument's own access token file as `--instrument-token` gives it:
// NAME=FILE, NAME one that `--instrument` gives.
struct TInstrumentToken {
  std::string Name;
  std::string File;
};
// Throws EHostError for a text that is not NAME=FILE.
TInstrumentToken ParseInstrumentToken(const std::string& Text);
// Why Text is no token file as `--instrument-token` takes it (empty when it is one).
std::string InstrumentTokenProblem(const std::string& Text);
// Why Tokens cannot go with the instruments Names (empty when they can): each
// names one of them, and no instrument is given two.
std::string TokensProblem(const std::vector<TInstrumentToken>& Tokens,
                          const std::vector<std::string>& Names);

struct TNamedStation {
  std::string Name;
  std::string Where;  // the instrument's address (never its token), or where it runs
  TStation* Station = nullptr;
};

class TStationSet {
 public:
  // At least one station, under names that differ; throws EHostError otherwise.
  explicit TStationSet(std::vector<TNamedStation> Stations);

  // The station Name names; the first when none is named; none for an unknown name.
  TStation* Find(const std::optional<std::string>& Name) const;
  // Every instrument: its name, where it is and its state in a word. The page
  // that asks (when it names itself) watches them all for ListWatchedFor.
  TJson Instruments(const TPageId& Page) const;
  const std::vector<TNamedStation>& All() const { return FStations; }

 private:
  std::vector<TNamedStation> FStations;
};

}  // namespace solvane::server
