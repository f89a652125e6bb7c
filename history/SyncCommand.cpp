#include "history/SyncCommand.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <set>

#include "history/Connection.h"
#include "history/Fingerprint.h"
#include "history/Sync.h"
#include "platform/jobs/TerminalText.h"

namespace fs = std::filesystem;

namespace solvane::history {
namespace {

// The store to sync with is the one here: nothing would ever move.
class ESameStore : public EHistoryError {
 public:
  using EHistoryError::EHistoryError;
};

// One sync: the other store and the ways visits go.
struct TSyncJob {
  std::string Location;
  TSyncWays Ways;
};

std::string Trimmed(std::string_view Text) {
  const auto First = Text.find_first_not_of(" \t\r");
  if (First == std::string_view::npos) {
    return "";
  }
  return std::string(Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1));
}

[[noreturn]] void BadLine(const fs::path& File, int Line, const std::string& Why) {
  throw EHistoryError("The settings file " + File.string() + ", line " + std::to_string(Line) +
                      ": " + Why);
}

// The settings file's history-sync; none where the file or the setting is not
// there. Blank lines and lines that begin with '#' say nothing.
std::optional<std::string> ReadSyncSetting(const fs::path& File) {
  std::error_code Error;
  if (File.empty() || !fs::exists(File, Error)) {
    return std::nullopt;
  }
  std::ifstream In(File);
  if (!In) {
    throw EHistoryError("The settings file " + File.string() + " cannot be read");
  }
  const std::string Form = std::string(SyncSetting) + " = LOCATION";
  std::optional<std::string> Target;
  int SetOn = 0;
  std::string Text;
  for (int Line = 1; std::getline(In, Text); ++Line) {
    const std::string Setting = Trimmed(Text);
    if (Setting.empty() || Setting.front() == '#') {
      continue;
    }
    const auto Equals = Setting.find('=');
    if (Equals == std::string::npos) {
      BadLine(File, Line, "\"" + WithoutPassword(Setting) + "\" is no setting: write " + Form);
    }
    const std::string Name = Trimmed(std::string_view(Setting).substr(0, Equals));
    if (Name != SyncSetting) {
      BadLine(File, Line,
              "\"" + Name + "\" is no setting of solvane's; the one it knows is " + Form);
    }
    if (Target) {
      BadLine(File, Line, Name + " is set already on line " + std::to_string(SetOn));
    }
    Target = Trimmed(std::string_view(Setting).substr(Equals + 1));
    SetOn = Line;
    if (Target->empty()) {
      BadLine(File, Line, Name + " names no store: write " + Form);
    }
  }
  return Target;
}

// The other store as this history notes it: a path made absolute, a password
// left out.
std::string NotedName(const std::string& Location) {
  if (IsPostgresLocation(Location)) {
    return WithoutPassword(Location);
  }
  std::error_code Error;
  const fs::path Absolute = fs::absolute(Location, Error);
  return Error ? Location : Absolute.lexically_normal().string();
}

// Where this history notes the keys the store at Location held at the last
// sync with it; none where there is no data folder.
std::optional<fs::path> KnownFile(IHistoryStore& Here, const std::string& Location) {
  TFingerprint Pair;
  Pair.Add(Here.Where());
  Pair.Add(NotedName(Location));
  char Name[24];
  std::snprintf(Name, sizeof Name, "%016llx.keys", static_cast<unsigned long long>(Pair.Value()));
  try {
    return DefaultHistoryFile().parent_path() / "synced" / Name;
  } catch (const EHistoryError&) {
    return std::nullopt;
  }
}

// Notes the keys the sync saw in both stores. A note that cannot be written
// leaves the visits counted as waiting, which the next sync puts right.
void NoteKnown(IHistoryStore& Here, const std::string& Location, const TSyncResult& Result) {
  const auto File = KnownFile(Here, Location);
  if (!File) {
    return;
  }
  std::error_code Error;
  fs::create_directories(File->parent_path(), Error);
  const fs::path Writing = File->string() + ".new";
  {
    std::ofstream Out(Writing, std::ios::trunc);
    for (const std::string& Key : Result.HereAndThere) {
      Out << Key << "\n";
    }
    if (!Out.flush()) {
      return;
    }
  }
  fs::rename(Writing, *File, Error);
}

// How many visits here the store at Location was not known to hold at the last
// sync with it, and whether Key is one of them; none where nothing is noted.
std::optional<std::pair<std::size_t, bool>> Waiting(IHistoryStore& Here,
                                                    const std::string& Location,
                                                    const std::string& Key) {
  const auto File = KnownFile(Here, Location);
  if (!File) {
    return std::nullopt;
  }
  std::set<std::string> Known;
  std::ifstream In(*File);
  for (std::string Line; std::getline(In, Line);) {
    Known.insert(Line);
  }
  std::size_t Count = 0;
  for (const auto& Entry : Here.Fingerprints()) {
    Count += Known.contains(Entry.first) ? 0 : 1;
  }
  return std::pair{Count, !Known.contains(Key)};
}

std::string Visits(std::size_t Count) {
  return std::to_string(Count) + (Count == 1 ? " visit" : " visits");
}

// What a sync moved, in a sentence: "12 visits to STORE, 3 from it", or that
// there was nothing to move (a sync that stopped early says its counts).
std::string Summary(const TSyncResult& Result, TSyncWays Ways, const std::string& Here,
                    const std::string& There) {
  if (Result.To == 0 && Result.From == 0 && Result.Failed.empty()) {
    if (!Result.Conflicts.empty()) {
      return "Nothing to move between this history (" + Here + ") and " + There;
    }
    if (Ways.To && Ways.From) {
      return "Nothing to sync: this history (" + Here + ") and " + There + " hold the same visits";
    }
    return Ways.To ? "Nothing to sync: " + There + " holds every visit of this history (" + Here +
                         ") already"
                   : "Nothing to sync: this history (" + Here + ") holds every visit of " + There +
                         " already";
  }
  std::string Said;
  if (Ways.To) {
    Said = Visits(static_cast<std::size_t>(Result.To)) + " to " + There;
  }
  if (Ways.From) {
    Said += Ways.To ? ", " + std::to_string(Result.From) + " from it"
                    : Visits(static_cast<std::size_t>(Result.From)) + " from " + There;
  }
  return Said;
}

std::string ConflictText(const TSyncConflict& Conflict, const std::string& Here,
                         const std::string& There) {
  return "The visit " + Conflict.Key + " (" + Conflict.Serial + ", " + Conflict.Date +
         ") is kept differently in this history (" + Here + ") and in " + There +
         ", and neither was changed: " + Conflict.Differs + " (this history's / the other's)";
}

std::string SyncLater(const THistoryOptions& Options, const TSyncJob& Job) {
  return LaterCommand("solvane history sync",
                      {{"--to", Job.Ways.To ? std::optional(Job.Location) : std::nullopt},
                       {"--from", Job.Ways.From ? std::optional(Job.Location) : std::nullopt},
                       {"--history", Options.Location}});
}

// The other store, opened to be written where visits go to it (made or
// brought up to date), else only to be read.
std::unique_ptr<IHistoryStore> OpenThere(IHistoryStore& Here, const TSyncJob& Job) {
  auto There = OpenHistory(Job.Location, Job.Ways.To ? TStoreAccess::Keep : TStoreAccess::Read);
  if (There->Where() == Here.Where()) {
    throw ESameStore("The store to sync with, " + There->Where() +
                     ", is this history itself: name another store");
  }
  return There;
}

// The syncs asked for: --to and --from, one both ways where they name the same
// store, else both ways with the store the settings name.
std::vector<TSyncJob> SyncJobs(const THistoryOptions& Options) {
  const auto& To = Options.SyncTo;
  const auto& From = Options.SyncFrom;
  if (To && From) {
    return *To == *From ? std::vector<TSyncJob>{{*To, {true, true}}}
                        : std::vector<TSyncJob>{{*To, {true, false}}, {*From, {false, true}}};
  }
  if (To || From) {
    return {{To ? *To : *From, {To.has_value(), From.has_value()}}};
  }
  if (const auto Target = SyncTarget()) {
    return {{*Target, {true, true}}};
  }
  throw EHistoryError(
      "No store to sync with: give --to LOCATION or --from LOCATION, or name one "
      "with " +
      std::string(SyncSetting) + " = LOCATION in " + SettingsFile().string() + " or with " +
      SyncVariable);
}

int SyncOne(const THistoryOptions& Options, IHistoryStore& Here, const TSyncJob& Job,
            std::ostream& Out, std::ostream& Err) {
  const auto There = OpenThere(Here, Job);
  const TSyncResult Result = Sync(Here, *There, Job.Ways);
  NoteKnown(Here, Job.Location, Result);
  Out << Printable(Summary(Result, Job.Ways, Here.Where(), There->Where())) << "\n";
  for (const TSyncConflict& Conflict : Result.Conflicts) {
    Err << "solvane: " << Printable(ConflictText(Conflict, Here.Where(), There->Where())) << "\n";
  }
  if (!Result.Failed.empty()) {
    Err << "solvane: the sync stopped before its end: " << Printable(Result.Failed)
        << "\n  The visits moved so far stay moved; the next sync moves the rest: "
        << Printable(SyncLater(Options, Job)) << "\n";
    return HistoryErrorExit;
  }
  return Result.Conflicts.empty() ? 0 : SyncConflictExit;
}

// Runs Sync, which gives a status; an error of a store is said, and a store
// not there yet holds nothing to give.
template <class TSync>
int SaidOf(std::ostream& Out, std::ostream& Err, TSync Sync) {
  try {
    return Sync();
  } catch (const EHistoryNoStore& E) {
    Out << Printable(E.what()) << "\n";
    return 0;
  } catch (const EHistoryError& E) {
    Err << "solvane: " << Printable(E.what()) << "\n";
    return HistoryErrorExit;
  }
}

// The visit Key is kept here but not in the other store, which failed for Why:
// what waits to be synced, and the command that syncs it.
std::vector<std::string> WaitingLines(const THistoryOptions& Options, IHistoryStore& Here,
                                      const TSyncJob& Job, const std::string& Key,
                                      const std::string& Why) {
  std::optional<std::pair<std::size_t, bool>> Count;
  try {
    Count = Waiting(Here, Job.Location, Key);
  } catch (const EHistoryError&) {
    Count = std::nullopt;  // said without a count
  }
  const std::string Later = SyncLater(Options, Job);
  std::string Said;
  if (!Count) {
    Said = "This visit waits to be synced; sync it with: " + Later;
  } else if (Count->first == 0) {
    Said = "Every visit of this history was there at the last sync";
  } else {
    const std::size_t N = Count->first;
    const std::string Wait = Visits(N) + " of this history " + (N == 1 ? "waits" : "wait");
    const std::string Sync = std::string("; sync ") + (N == 1 ? "it" : "them") + " with: " + Later;
    Said = Count->second ? "This visit waits to be synced (" + Wait + " in all)" + Sync
                         : Wait + " to be synced" + Sync;
  }
  return {"Not synced: " + Why, Said};
}

}  // namespace

fs::path SettingsFile() {
  const char* ConfigHome = std::getenv("XDG_CONFIG_HOME");
  if (ConfigHome && fs::path(ConfigHome).is_absolute()) {
    return fs::path(ConfigHome) / "solvane" / "solvane.conf";
  }
  const char* Home = std::getenv("HOME");
  return Home && *Home ? fs::path(Home) / ".config" / "solvane" / "solvane.conf" : fs::path();
}

std::optional<std::string> SyncTarget() {
  if (const char* Named = std::getenv(SyncVariable); Named != nullptr && *Named != '\0') {
    return Named;
  }
  return ReadSyncSetting(SettingsFile());
}

int HistorySync(const THistoryOptions& Options, std::ostream& Out, std::ostream& Err) {
  return SaidOf(Out, Err, [&] {
    const std::vector<TSyncJob> Jobs = SyncJobs(Options);
    const bool Written =
        std::any_of(Jobs.begin(), Jobs.end(), [](const TSyncJob& Job) { return Job.Ways.From; });
    const auto Here = OpenHistory(HistoryLocation(Options.Location),
                                  Written ? TStoreAccess::Keep : TStoreAccess::Read);
    int Status = 0;
    for (const TSyncJob& Job : Jobs) {  // a store that failed leaves the other one's sync to run
      Status = std::max(Status,
                        SaidOf(Out, Err, [&] { return SyncOne(Options, *Here, Job, Out, Err); }));
    }
    return Status;
  });
}

std::vector<std::string> SyncAfterKeeping(const THistoryOptions& Options, IHistoryStore& Here,
                                          const std::string& Key) {
  std::optional<std::string> Target;
  try {
    Target = SyncTarget();
  } catch (const EHistoryError& E) {
    return {std::string("Not synced: ") + E.what()};
  }
  if (!Target) {
    return {};
  }
  const TSyncJob Job{*Target, {true, false}};
  std::string Why;
  try {
    const auto There = OpenThere(Here, Job);
    const TSyncResult Result = Sync(Here, *There, Job.Ways);
    NoteKnown(Here, Job.Location, Result);
    if (Result.Failed.empty()) {
      std::vector<std::string> Lines{"Sync: " +
                                     Summary(Result, Job.Ways, Here.Where(), There->Where())};
      if (!Result.Conflicts.empty()) {
        Lines.push_back(Visits(Result.Conflicts.size()) +
                        " kept differently there were left as they are; " +
                        SyncLater(Options, Job) + " names them");
      }
      return Lines;
    }
    Why = Result.Failed;
  } catch (const ESameStore& E) {
    return {std::string("Not synced: ") + E.what()};
  } catch (const EHistoryError& E) {
    Why = E.what();
  }
  return WaitingLines(Options, Here, Job, Key, Why);
}

}  // namespace solvane::history
