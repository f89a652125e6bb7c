#pragma once

// The store tests run the same cases on both engines: an SQLite file in a
// temporary folder, and a new database on a private PostgreSQL server that the
// test process starts once, when its first PostgreSQL case runs.

#include "history/History.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace solvane::test {

enum class TStoreEngine { SQLite, PostgreSQL };

std::string EngineName(const ::testing::TestParamInfo<TStoreEngine>& Info);
void PrintTo(TStoreEngine Engine, std::ostream* Out);

// A temporary folder removed with the test.
class TScratchFolder {
 public:
  TScratchFolder();
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return Folder; }

 private:
  std::filesystem::path Folder;
};

// A new, empty database on the private PostgreSQL server, as a connection
// string; empty, and the test failed saying why, when there is no server.
std::string NewPostgresDatabase();

// A new, empty store of the engine: an SQLite file called Name in Scratch, or
// a new database on the private server; empty (the test failed) where there is
// no server.
std::string NewStore(TStoreEngine Engine, const TScratchFolder& Scratch, const std::string& Name);

// Each case gets a new, empty store of its engine at Location.
class StoreTest : public ::testing::TestWithParam<TStoreEngine> {
 protected:
  void SetUp() override;

  TScratchFolder Scratch;
  std::string Location;
};

// The engines of the store here and of the other store, for the cases of a
// sync that run between each pair.
struct TSyncEngines {
  TStoreEngine Here;
  TStoreEngine There;
};
std::string SyncEnginesName(const ::testing::TestParamInfo<TSyncEngines>& Info);
void PrintTo(TSyncEngines Engines, std::ostream* Out);
// SQLite to PostgreSQL, PostgreSQL to SQLite, SQLite to SQLite.
::testing::internal::ParamGenerator<TSyncEngines> EveryPairOfEngines();

// Each case gets two new, empty stores: Here and There.
class SyncTest : public ::testing::TestWithParam<TSyncEngines> {
 protected:
  void SetUp() override;

  TScratchFolder Scratch;
  std::string Here;
  std::string There;
};

// A visit of instrument Serial on Date (ISO 8601), whose key follows from both:
// a lamp check with its intensity (a number and a word), and a filter wheel
// check with its response time, failed.
history::TVisitEntry SampleVisit(const std::string& Serial, const std::string& Date,
                                 double Intensity, double ResponseMs);

// Every field of a visit, one line each, so that a difference names its field.
std::string Describe(const history::TVisitEntry& Visit);

}  // namespace solvane::test
