#include "server/StationSet.h"

#include <algorithm>

#include "engine/ModuleLoader.h"

namespace solvane::server {

namespace {

constexpr std::string_view NameCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.";
constexpr std::string_view UrlScheme = "://";

std::size_t AfterScheme(const std::string& Url) {
  const std::size_t Scheme = Url.find(UrlScheme);
  return Scheme == std::string::npos ? 0 : Scheme + UrlScheme.size();
}

}  // namespace

std::string PlaceOf(const std::string& Url) {
  const std::size_t Host = AfterScheme(Url);
  const std::size_t At = Url.find('@', Host);
  const std::size_t Path = Url.find('/', Host);
  if (At == std::string::npos || (Path != std::string::npos && At > Path)) {
    return Url;
  }
  return Url.substr(0, Host) + Url.substr(At + 1);
}

namespace {

// "grpc://127.0.0.1:50051" is named "127.0.0.1-50051": what follows the scheme,
// each character a name cannot hold made a '-'.
std::string NameOfAddress(const std::string& Url) {
  const std::string Place = PlaceOf(Url);
  std::string Name = Place.substr(AfterScheme(Place), MaxInstrumentName);
  std::replace_if(
      Name.begin(), Name.end(),
      [](char C) { return NameCharacters.find(C) == std::string_view::npos; }, '-');
  return Name.empty() ? "instrument" : Name;
}

}  // namespace

std::string InstrumentNameProblem(const std::string& Name) {
  if (Name.empty() || Name.size() > MaxInstrumentName ||
      Name.find_first_not_of(NameCharacters) != std::string::npos) {
    return "an instrument's name is 1 to " + std::to_string(MaxInstrumentName) +
           " letters, digits, '-', '_' and '.', not \"" + Name + "\"";
  }
  return "";
}

TInstrumentOption ParseInstrumentOption(const std::string& Text) {
  const std::size_t Equals = Text.find('=');
  if (Equals == std::string::npos || Equals > Text.find(UrlScheme)) {
    return {NameOfAddress(Text), Text};  // a URL alone
  }
  TInstrumentOption Given{Text.substr(0, Equals), Text.substr(Equals + 1)};
  if (const std::string Problem = InstrumentNameProblem(Given.Name); !Problem.empty()) {
    throw engine::EHostError(Problem);
  }
  if (Given.Url.empty()) {
    throw engine::EHostError("the instrument " + Given.Name + " has no address: NAME=URL");
  }
  return Given;
}

namespace {

// What Parse says is wrong with Text, as an option's check wants it: empty when nothing is.
template <typename TParse>
std::string ProblemOf(TParse Parse, const std::string& Text) {
  try {
    Parse(Text);
    return "";
  } catch (const engine::EHostError& E) {
    return E.what();
  }
}

std::string Listed(const std::vector<std::string>& Names) {
  std::string List;
  for (const auto& Name : Names) {
    List += (List.empty() ? "" : ", ") + Name;
  }
  return List;
}

}  // namespace

std::string InstrumentOptionProblem(const std::string& Text) {
  return ProblemOf(ParseInstrumentOption, Text);
}

std::string NamesProblem(const std::vector<std::string>& Names) {
  for (auto It = Names.begin(); It != Names.end(); ++It) {
    if (std::find(Names.begin(), It, *It) != It) {
      return "two instruments are named " + *It + "; each needs a name of its own";
    }
  }
  return "";
}

TInstrumentToken ParseInstrumentToken(const std::string& Text) {
  const std::size_t Equals = Text.find('=');
  if (Equals == std::string::npos) {
    throw engine::EHostError("an instrument's token file is given as NAME=FILE, not \"" + Text +
                             "\"");
  }
  TInstrumentToken Given{Text.substr(0, Equals), Text.substr(Equals + 1)};
  if (const std::string Problem = InstrumentNameProblem(Given.Name); !Problem.empty()) {
    throw engine::EHostError(Problem);
  }
  if (Given.File.empty()) {
    throw engine::EHostError("the access token of the instrument " + Given.Name +
                             " names no file: NAME=FILE");
  }
  return Given;
}

std::string InstrumentTokenProblem(const std::string& Text) {
  return ProblemOf(ParseInstrumentToken, Text);
}

std::string TokensProblem(const std::vector<TInstrumentToken>& Tokens,
                          const std::vector<std::string>& Names) {
  for (auto It = Tokens.begin(); It != Tokens.end(); ++It) {
    const auto Named = [&](const TInstrumentToken& T) { return T.Name == It->Name; };
    if (std::find(Names.begin(), Names.end(), It->Name) == Names.end()) {
      return std::string(InstrumentTokenOption) + " names " + It->Name +
             ", which no --instrument names (" +
             (Names.empty() ? std::string("there are none") : "they are " + Listed(Names)) + ")";
    }
    if (std::find_if(Tokens.begin(), It, Named) != It) {
      return "the access token of the instrument " + It->Name +
             " is given twice; each instrument has one file";
    }
  }
  return "";
}

TStationSet::TStationSet(std::vector<TNamedStation> Stations) : FStations(std::move(Stations)) {
  std::vector<std::string> Names;
  for (const auto& S : FStations) {
    Names.push_back(S.Name);
  }
  if (FStations.empty()) {
    throw engine::EHostError("the station serves at least one instrument");
  }
  if (const std::string Problem = NamesProblem(Names); !Problem.empty()) {
    throw engine::EHostError(Problem);
  }
}

TStation* TStationSet::Find(const std::optional<std::string>& Name) const {
  if (!Name) {
    return FStations.front().Station;
  }
  const auto It = std::find_if(FStations.begin(), FStations.end(),
                               [&](const TNamedStation& S) { return S.Name == *Name; });
  return It == FStations.end() ? nullptr : It->Station;
}

TJson TStationSet::Instruments(const TPageId& Page) const {
  TJson List = TJson::array();
  for (const auto& S : FStations) {
    if (Page) {
      S.Station->Keeper().Seen(ListWatchedFor);
    }
    TJson Entry = {{"name", S.Name}, {"where", S.Where}};
    Entry.update(S.Station->Summary());
    List.push_back(std::move(Entry));
  }
  return {{"instruments", std::move(List)}};
}

}  // namespace solvane::server
