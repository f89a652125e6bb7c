#pragma once

// A fleet made up for benchmarks and their tests: many instruments, each with
// its own wear (a lamp that loses light, a filter wheel that slows, a steady
// supply), visited once a month. The visits are the same whether they are kept
// one at a time through the store or written in bulk, a batch of instruments
// per transaction, with the fleet's summary then filled as a store brought up
// to the schema that keeps it fills it.

#include <string>
#include <vector>

#include "history/History.h"

namespace solvane::history {

struct TFleetSize {
  int Instruments = 0;
  int VisitsEach = 0;
};

// "FL-00042": the serial of the Instrument-th instrument (from 0).
std::string SyntheticSerial(int Instrument);

// The customers and sites the instruments are spread over, so that the fleet's
// filters have something to filter.
const std::vector<std::string>& SyntheticCustomers();
const std::vector<std::string>& SyntheticSites();

// The Visit-th monthly visit (from 0) of the Instrument-th instrument of a
// fleet whose instruments are visited VisitsEach times; its last visit falls in
// November 2026. Three checks, four key figures: the supply voltage (steady,
// within limits), the lamp's intensity (falling toward its minimum of "> 4500"
// at the instrument's own rate, steady for some), whether the lamp is on (a
// word) and the excitation wheel's sweep time (rising toward its 3 s limit at
// the instrument's own rate). A figure past its limit fails its check and the
// visit.
TVisitEntry SyntheticVisit(int Instrument, int Visit, int VisitsEach);

// Writes the whole fleet into the new, empty store at Location (made and
// brought to the current schema here) in bulk: multi-row inserts, one
// transaction per batch of instruments; then each instrument's fleet summary.
// Progress goes to Progress after each batch when it is given.
void BulkFillFleet(const std::string& Location, TFleetSize Size,
                   void (*Progress)(int InstrumentsDone, int Instruments) = nullptr);

}  // namespace solvane::history
