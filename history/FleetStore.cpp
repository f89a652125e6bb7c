// The fleet in the store: a summary row per instrument, brought up to date in
// the transaction that keeps a visit of it, and read a page at a time through
// the index that serves the query's order and filters.

#include <initializer_list>
#include <string>
#include <vector>

#include "history/Fleet.h"
#include "history/Store.h"

namespace solvane::history {

namespace {

// How due an instrument is, the fleet's first order (the schema's due_rank).
enum TDueRank : std::int64_t { DueNowRank = 0, DueOnDayRank = 1, NothingDueRank = 2 };

// The latest visit as the instruments' list takes it: the latest start, the
// latest kept where two started at once.
constexpr std::string_view SelectLatestVisit =
    "SELECT started, outcome, customer, site FROM visits WHERE serial = $1 "
    "ORDER BY started DESC, id DESC LIMIT 1";
constexpr std::string_view UpsertFleet =
    "INSERT INTO fleet (serial, customer, site, last_started, last_outcome, check_title, figure, "
    "unit, limit_value, lower_limit, limit_inclusive, reaches, reached, certainty, due_rank, due) "
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16) "
    "ON CONFLICT (serial) DO UPDATE SET customer = excluded.customer, site = excluded.site, "
    "last_started = excluded.last_started, last_outcome = excluded.last_outcome, "
    "check_title = excluded.check_title, figure = excluded.figure, unit = excluded.unit, "
    "limit_value = excluded.limit_value, lower_limit = excluded.lower_limit, "
    "limit_inclusive = excluded.limit_inclusive, reaches = excluded.reaches, "
    "reached = excluded.reached, certainty = excluded.certainty, due_rank = excluded.due_rank, "
    "due = excluded.due";
constexpr std::string_view SelectSerials = "SELECT serial FROM instruments ORDER BY serial";
constexpr std::string_view SelectFleet =
    "SELECT serial, customer, site, last_started, last_outcome, check_title, figure, unit, "
    "limit_value, lower_limit, limit_inclusive, reaches, reached, certainty, due_rank, due "
    "FROM fleet";
// Each filter is a fixed condition; its '?' are the values it binds, in order.
constexpr std::string_view CustomerIs = "customer = ?";
constexpr std::string_view SiteIs = "site = ?";
// Due now, or due on a day by the one given: a range of the order's index.
constexpr std::string_view DueBy = "(due_rank, due) <= (?, ?)";
constexpr std::string_view FleetOrder = " ORDER BY due_rank, due, serial";

std::int64_t RankOf(const TFleetEntry& E) {
  return E.DueNow ? DueNowRank : E.Due.empty() ? NothingDueRank : DueOnDayRank;
}

// The statement and its values for a query: its filters' conditions, its order
// and, for a page, one row more than it shows (which tells that there are more).
struct TFleetStatement {
  std::string Sql{SelectFleet};
  std::vector<TParam> Params;

  void Where(std::string_view Condition, std::initializer_list<TParam> Values) {
    Sql += Params.empty() ? " WHERE " : " AND ";
    auto Value = Values.begin();
    for (const char C : Condition) {
      if (C == '?') {
        Params.push_back(*Value++);
        Sql += "$" + std::to_string(Params.size());
      } else {
        Sql += C;
      }
    }
  }
};

TFleetStatement StatementOf(const TFleetQuery& Q) {
  TFleetStatement S;
  if (Q.Customer) {
    S.Where(CustomerIs, {*Q.Customer});
  }
  if (Q.Site) {
    S.Where(SiteIs, {*Q.Site});
  }
  if (Q.DueBy) {
    S.Where(DueBy, {std::int64_t{DueOnDayRank}, *Q.DueBy});
  }
  S.Sql += FleetOrder;
  if (Q.Limit) {
    S.Params.push_back(static_cast<std::int64_t>(*Q.Limit + 1));
    S.Sql += " LIMIT $" + std::to_string(S.Params.size());
  }
  return S;
}

TFleetEntry EntryOf(const IRow& Row) {
  const auto Text = [&](int Column) { return std::string(Row.Text(Column)); };
  TFleetEntry E;
  E.Serial = Text(0);
  E.Customer = Text(1);
  E.Site = Text(2);
  E.LastDate = Text(3);
  E.LastOutcome = Text(4);
  E.CheckTitle = Text(5);
  E.Figure = Text(6);
  E.Unit = Text(7);
  E.Limit = RealOf(Row, 8);
  E.LowerLimit = Row.Int(9) != 0;
  E.LimitInclusive = Row.Int(10) != 0;
  E.Reaches = Text(11);
  E.Reached = Row.Int(12) != 0;
  E.Certainty = Text(13);
  E.DueNow = Row.Int(14) == DueNowRank;
  E.Due = Text(15);
  return E;
}

}  // namespace

void RefreshFleetRow(IConnection& Connection, const std::string& Serial) {
  const TParam Key[] = {Serial};
  std::optional<TLatestVisit> Latest;
  Connection.Run(SelectLatestVisit, Key, [&](const IRow& Row) {
    Latest = TLatestVisit{std::string(Row.Text(0)), std::string(Row.Text(1)),
                          std::string(Row.Text(2)), std::string(Row.Text(3))};
  });
  if (!Latest) {
    return;
  }
  const TFleetEntry E = FleetEntryOf(Serial, *Latest, ReadTrends(Connection, Serial));
  const TParam Values[] = {E.Serial,
                           E.Customer,
                           E.Site,
                           E.LastDate,
                           E.LastOutcome,
                           E.CheckTitle,
                           E.Figure,
                           E.Unit,
                           ParamOf(E.Limit),
                           ParamOf(E.LowerLimit),
                           ParamOf(E.LimitInclusive),
                           E.Reaches,
                           ParamOf(E.Reached),
                           E.Certainty,
                           RankOf(E),
                           E.Due};
  Connection.Run(UpsertFleet, Values);
}

void FillFleet(IConnection& Connection) {
  std::vector<std::string> Serials;
  Connection.Run(SelectSerials, {}, [&](const IRow& Row) { Serials.emplace_back(Row.Text(0)); });
  for (const auto& Serial : Serials) {
    RefreshFleetRow(Connection, Serial);
  }
}

TFleetPage ReadFleet(IConnection& Connection, const TFleetQuery& Query) {
  const TFleetStatement Statement = StatementOf(Query);
  TFleetPage Page;
  Connection.Run(Statement.Sql, Statement.Params,
                 [&](const IRow& Row) { Page.Instruments.push_back(EntryOf(Row)); });
  if (Query.Limit && Page.Instruments.size() > *Query.Limit) {
    Page.Instruments.pop_back();
    Page.More = true;
  }
  return Page;
}

}  // namespace solvane::history
