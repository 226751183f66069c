// The PostgreSQL back end of the database interface, through libpq.
//
// Statements the server writes itself run under the connection's login role.
// Client-shaped statements run each in a READ ONLY transaction under the
// reader role (which may only read the programs' tables) with a statement
// time-out; the text is checked first for calls outside an allow-list and for
// names of the system catalogs. Their rows are read one at a time and
// counted against the answer limit as they come, so a result past it is
// never in memory whole. The commands around a statement (transaction,
// role, time-out, savepoints) go out in one pipeline with it, so a guarded
// read costs one round trip like a plain one.
//
// Inside a transaction every statement runs under a savepoint: PostgreSQL
// aborts the whole transaction on an error, while a save reports a refused
// row and carries on with the next.
#include <atomic>
#include <libpq-fe.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "appserver/Database.h"
#include "appserver/SqlDialect.h"

namespace {

// Type OIDs of the columns the server reads.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

using TPgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

TPgResult Wrap(PGresult* r) { return TPgResult(r, &PQclear); }

bool Failed(const PGresult* r) {
  ExecStatusType s = PQresultStatus(r);
  return s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A client statement's failure other than its time is a refusal: the text is
// not one the server runs.
[[noreturn]] void Raise(const PGresult* r, PGconn* conn, int timeoutMs, bool guarded = false) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  std::string message = Trimmed(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(conn));
  if (code == "40001" || code == "40P01") throw EDbConflict(message);
  if (code == "57014")
    throw EDbError("The statement ran longer than " + std::to_string(timeoutMs) + " ms and was stopped");
  if (guarded) throw EDbRefused("Statement refused: " + message);
  throw EDbError(message);
}

// "?" placeholders (outside literals and quoted names) become "$1", "$2"...
std::string NumberPlaceholders(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  char quote = 0;
  int n = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += "$" + std::to_string(++n);
      continue;
    }
    out += c;
  }
  return out;
}

std::string ValueText(const TDbValue& v) {
  if (v.Kind == TDbValue::Real) {
    if (std::isnan(v.Real_)) return "NaN";
    if (std::isinf(v.Real_)) return v.Real_ > 0 ? "Infinity" : "-Infinity";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", v.Real_);
    return buffer;
  }
  return v.AsText();
}

// Rows of a client statement read one at a time, copied out of their
// results (each of which costs kilobytes): values in order, null as nothing.
struct TRowBuffer {
  int Columns = 0;
  std::vector<std::optional<std::string>> Values;
  size_t Rows() const { return Columns > 0 ? Values.size() / static_cast<size_t>(Columns) : 0; }
  void clear() { Values.clear(); }
};

TDbValue ConvertValue(Oid type, const char* text, size_t length) {
  switch (type) {
    case kInt2: case kInt4: case kInt8: return TDbValue::Of(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
    // Read with a point whatever the process locale (strtod follows it).
    case kFloat4: case kFloat8: case kNumeric: return TDbValue::Of(TDbValue::Of(std::string(text, length)).AsReal());
    case kBool: return TDbValue::Of(static_cast<int64_t>(text[0] == 't'));
    default: return TDbValue::Of(std::string(text, length));
  }
}

struct TCommand {
  std::string Sql;
  const std::vector<std::optional<std::string>>* Params = nullptr;
};

class TPgConnection;

class TPgStatement : public TDbStatement {
 public:
  TPgStatement(TPgConnection& connection, std::string_view sql, bool guarded)
      : FConnection(connection), FSql(NumberPlaceholders(sql)), FGuarded(guarded) {}

  void Bind(int index, const TDbValue& value) override {
    if (index < 1 || index > 65535) throw EDbError("Cannot bind a value: parameter " + std::to_string(index));
    if (FParams.size() < static_cast<size_t>(index)) FParams.resize(static_cast<size_t>(index));
    FParams[static_cast<size_t>(index - 1)] = value.IsNull() ? std::nullopt : std::optional<std::string>(ValueText(value));
  }

  bool Step() override {
    Run();
    return ++FRow < RowCount();
  }

  void Reset() override {
    FResult.reset();
    FSingleRows.clear();
    FParams.clear();
    FRow = -1;
  }

  int ColumnCount() const override { return PQnfields(Ran()); }
  std::string ColumnName(int index) const override {
    const char* name = PQfname(Ran(), index);
    return name ? name : "";
  }

  TDbValue Column(int index) const override {
    const PGresult* r = FResult.get();
    if (!r || FRow < 0 || FRow >= RowCount() || index < 0 || index >= PQnfields(r)) return TDbValue{};
    if (FSingleRows.Rows() > 0) {
      const auto& value = FSingleRows.Values[static_cast<size_t>(FRow) * static_cast<size_t>(FSingleRows.Columns) +
                                             static_cast<size_t>(index)];
      return value ? ConvertValue(PQftype(r, index), value->c_str(), value->size()) : TDbValue{};
    }
    if (PQgetisnull(r, FRow, index)) return TDbValue{};
    return ConvertValue(PQftype(r, index), PQgetvalue(r, FRow, index), static_cast<size_t>(PQgetlength(r, FRow, index)));
  }

 private:
  void Run();
  // The result, running the statement first when it has not run: the
  // columns of a statement are known once it ran.
  const PGresult* Ran() const {
    const_cast<TPgStatement*>(this)->Run();
    return FResult.get();
  }

  int RowCount() const {
    if (FSingleRows.Rows() > 0) return static_cast<int>(FSingleRows.Rows());
    return FResult ? PQntuples(FResult.get()) : 0;
  }

  TPgConnection& FConnection;
  std::string FSql;
  bool FGuarded;
  std::vector<std::optional<std::string>> FParams;
  TPgResult FResult{nullptr, &PQclear};  // the statement's (last) result: its columns
  TRowBuffer FSingleRows;                // a client statement's rows, read one at a time
  int FRow = -1;
};

// Rows are gathered in COPY text form and merged into the table in batches:
// COPY into a temporary table, then one insert that replaces rows with the
// same key.
class TPgRowWriter : public TDbRowWriter {
 public:
  TPgRowWriter(TPgConnection& connection, std::string table, std::vector<std::string> columns,
               std::vector<std::string> key)
      : FConnection(connection), FTable(std::move(table)), FColumns(std::move(columns)), FKey(std::move(key)) {}
  void Row(const std::vector<TDbValue>& values) override;
  void Finish() override { Flush(); }

 private:
  void Flush();

  TPgConnection& FConnection;
  std::string FTable;
  std::vector<std::string> FColumns, FKey;
  std::string FBuffer;
  size_t FRows = 0;
  bool FPrepared = false;
};

class TPgConnection : public TDbConnection {
 public:
  explicit TPgConnection(const TDbSettings& settings) : FSettings(settings) {
    std::string port = std::to_string(settings.Port);
    const char* keys[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "application_name",
                          "client_encoding", "options", nullptr};
    const char* values[] = {settings.Host.c_str(), port.c_str(), settings.Database.c_str(), settings.User.c_str(),
                            settings.Password.c_str(), "10", "velmora-appserver", "UTF8",
                            "-c standard_conforming_strings=on -c TimeZone=UTC", nullptr};
    FConn = PQconnectdbParams(keys, values, 0);
    if (!FConn || PQstatus(FConn) != CONNECTION_OK) {
      std::string why = FConn ? Trimmed(PQerrorMessage(FConn)) : "out of memory";
      PQfinish(FConn);
      FConn = nullptr;
      throw EDbError("Cannot connect to " + settings.Describe() + ": " + why);
    }
    // Server notices ("role is already a member") are not errors.
    PQsetNoticeProcessor(FConn, [](void*, const char*) {}, nullptr);
    FCancel = PQgetCancel(FConn);
    std::string role;
    for (char c : settings.ReaderRole) role += c == '"' ? std::string("\"\"") : std::string(1, c);
    FSetRole = "SET LOCAL ROLE \"" + role + "\"";
    FSetTimeout = "SET LOCAL statement_timeout = " + std::to_string(std::max(1, settings.StatementTimeoutMs));
  }
  ~TPgConnection() override {
    if (FCancel) PQfreeCancel(FCancel);
    PQfinish(FConn);
  }

  TDbKind Kind() const override { return TDbKind::PostgreSQL; }
  void Interrupt() override {
    FCancelled = true;
    char why[256];
    if (FCancel) PQcancel(FCancel, why, sizeof why);
  }

  std::unique_ptr<TDbStatement> Prepare(std::string_view sql) override {
    return std::make_unique<TPgStatement>(*this, sql, false);
  }

  std::unique_ptr<TDbStatement> PrepareGuarded(std::string_view sql, const TReadPolicy&) override {
    // What the reader role may read is granted by the schema set-up; the
    // text is checked here for what a role cannot forbid.
    if (sql.find_first_not_of(" \t\r\n") == std::string_view::npos)
      throw EDbRefused("Statement refused: the text holds no statement");
    RefuseUnsafePostgresText(sql);
    return std::make_unique<TPgStatement>(*this, sql, true);
  }

  void Execute(std::string_view sql) override {
    TPgResult r = Wrap(PQexec(FConn, std::string(sql).c_str()));
    if (!r || Failed(r.get())) Raise(r.get(), FConn, FSettings.StatementTimeoutMs);
  }

  int64_t ChangedRows() override { return FChanged; }

  // REPEATABLE READ: a row another save changed after this one began is
  // refused (a serialisation failure) instead of being overwritten.
  void Begin() override {
    Execute("BEGIN ISOLATION LEVEL REPEATABLE READ");
    FInTransaction = true;
  }
  void Commit() override {
    FInTransaction = false;
    Execute("COMMIT");
  }
  void Rollback() override {
    if (!FInTransaction) return;
    FInTransaction = false;
    Execute("ROLLBACK");
  }

  std::unique_ptr<TDbRowWriter> RowWriter(const std::string& table, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& key) override {
    return std::make_unique<TPgRowWriter>(*this, table, columns, key);
  }

  // Runs one statement with the commands its trust level and the
  // transaction state ask for around it; answers its result. With rows
  // given, the statement's rows are read one at a time into it (the result
  // answered then holds none), and reading stops past the answer limit: a
  // client statement's result is never in memory whole.
  TPgResult Run(const std::string& sql, const std::vector<std::optional<std::string>>& params, bool guarded,
                TRowBuffer* rows = nullptr) {
    if (FCancelled) throw EDbError(kStatementCancelled);
    std::vector<TCommand> commands;
    size_t statement = 0;
    auto add = [&](std::string text, const std::vector<std::optional<std::string>>* p = nullptr) {
      commands.push_back({std::move(text), p});
    };
    if (guarded) {
      add(FInTransaction ? "SAVEPOINT velmora_guard" : "BEGIN READ ONLY");
      add(FSetRole);
      add(FSetTimeout);
      statement = commands.size();
      add(sql, &params);
      add(FInTransaction ? "ROLLBACK TO SAVEPOINT velmora_guard" : "COMMIT");
    } else if (FInTransaction) {
      add("SAVEPOINT velmora_row");
      statement = 1;
      add(sql, &params);
      add("RELEASE SAVEPOINT velmora_row");
    } else {
      add(sql, &params);
    }
    bool tooLarge = false;
    std::vector<TPgResult> results = Pipeline(commands, rows ? statement : commands.size(), rows, tooLarge);
    if (tooLarge) {
      if (guarded && !FInTransaction) Execute("ROLLBACK");
      else if (FInTransaction) Execute(guarded ? "ROLLBACK TO SAVEPOINT velmora_guard" : "ROLLBACK TO SAVEPOINT velmora_row");
      throw EDbError("The answer is larger than " + std::to_string(FSettings.MaxAnswerBytes) +
                     " bytes: fetch fewer records at a time or narrow the condition");
    }
    for (size_t i = 0; i < results.size(); ++i) {
      // A command skipped after an earlier failure has no result.
      if (i != statement && !results[i]) continue;
      if (results[i] && !Failed(results[i].get())) continue;
      // Undo what the failed pipeline left open, then report the first error.
      TPgResult error = std::move(results[i]);
      if (guarded && !FInTransaction) Execute("ROLLBACK");
      else if (FInTransaction) Execute(guarded ? "ROLLBACK TO SAVEPOINT velmora_guard" : "ROLLBACK TO SAVEPOINT velmora_row");
      if (FCancelled) throw EDbError(kStatementCancelled);
      Raise(error.get(), FConn, FSettings.StatementTimeoutMs, guarded);
    }
    const char* changed = PQcmdTuples(results[statement].get());
    FChanged = changed && *changed ? std::strtoll(changed, nullptr, 10) : 0;
    return std::move(results[statement]);
  }

  PGconn* Handle() { return FConn; }

 private:
  // Sends the commands in one pipeline and answers one result per command
  // (null for a command skipped after an earlier error). The rows of command
  // singleRow are read one at a time into rows; past the answer limit the
  // command is cancelled, its rows dropped and tooLarge set.
  std::vector<TPgResult> Pipeline(const std::vector<TCommand>& commands, size_t singleRow,
                                  TRowBuffer* rows, bool& tooLarge) {
    std::vector<TPgResult> results;
    auto send = [&](const TCommand& c) {
      std::vector<const char*> values;
      if (c.Params)
        for (const auto& p : *c.Params) values.push_back(p ? p->c_str() : nullptr);
      return PQsendQueryParams(FConn, c.Sql.c_str(), static_cast<int>(values.size()), nullptr,
                               values.empty() ? nullptr : values.data(), nullptr, nullptr, 0) == 1;
    };
    if (commands.size() == 1 && !rows) {
      std::vector<const char*> values;
      if (commands[0].Params)
        for (const auto& p : *commands[0].Params) values.push_back(p ? p->c_str() : nullptr);
      results.push_back(Wrap(PQexecParams(FConn, commands[0].Sql.c_str(), static_cast<int>(values.size()), nullptr,
                                          values.empty() ? nullptr : values.data(), nullptr, nullptr, 0)));
      return results;
    }
    if (PQenterPipelineMode(FConn) != 1) throw EDbError("Cannot send statements: " + Trimmed(PQerrorMessage(FConn)));
    bool sent = true;
    for (const TCommand& c : commands) sent = sent && send(c);
    sent = sent && PQpipelineSync(FConn) == 1;
    // Every command answers its result then a null; the sync answers last.
    // A command skipped after an earlier failure answers "aborted": null.
    for (size_t i = 0; i < commands.size() && sent; ++i) {
      if (i == singleRow) {
        results.push_back(SingleRows(*rows, tooLarge));
        continue;
      }
      TPgResult r = Wrap(PQgetResult(FConn));
      if (r && PQresultStatus(r.get()) == PGRES_PIPELINE_ABORTED) r.reset();
      while (PGresult* extra = PQgetResult(FConn)) PQclear(extra);
      results.push_back(std::move(r));
    }
    while (sent) {
      PGresult* r = PQgetResult(FConn);
      if (!r) continue;
      bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(FConn);
    if (!sent) throw EDbError("Cannot send statements: " + Trimmed(PQerrorMessage(FConn)));
    return results;
  }

  // The current command's rows one at a time, counted against the answer
  // limit; answers its closing result (no rows, or the error).
  TPgResult SingleRows(TRowBuffer& rows, bool& tooLarge) {
    PQsetSingleRowMode(FConn);
    int64_t bytes = 0;
    TPgResult last{nullptr, &PQclear};
    while (PGresult* r = PQgetResult(FConn)) {
      if (PQresultStatus(r) != PGRES_SINGLE_TUPLE) {
        last = Wrap(r);
        continue;
      }
      if (tooLarge) {
        PQclear(r);
        continue;
      }
      rows.Columns = PQnfields(r);
      for (int c = 0; c < rows.Columns; ++c) {
        bytes += PQgetlength(r, 0, c) + 9;
        rows.Values.push_back(PQgetisnull(r, 0, c) ? std::nullopt
                                                   : std::optional<std::string>(std::in_place, PQgetvalue(r, 0, c),
                                                                                static_cast<size_t>(PQgetlength(r, 0, c))));
      }
      PQclear(r);
      if (bytes > FSettings.MaxAnswerBytes) {
        tooLarge = true;
        rows.clear();
        char why[256];
        if (FCancel) PQcancel(FCancel, why, sizeof why);
      }
    }
    if (last && PQresultStatus(last.get()) == PGRES_PIPELINE_ABORTED) last.reset();
    return last;
  }

  TDbSettings FSettings;
  PGconn* FConn = nullptr;
  PGcancel* FCancel = nullptr;
  std::atomic<bool> FCancelled{false};
  std::string FSetRole, FSetTimeout;
  bool FInTransaction = false;
  int64_t FChanged = 0;
};

void TPgStatement::Run() {
  if (FResult) return;
  FResult = FConnection.Run(FSql, FParams, FGuarded, FGuarded ? &FSingleRows : nullptr);
  FRow = -1;
}

void TPgRowWriter::Row(const std::vector<TDbValue>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) FBuffer += '\t';
    if (values[i].IsNull()) {
      FBuffer += "\\N";
      continue;
    }
    for (char c : ValueText(values[i])) {
      switch (c) {
        case '\\': FBuffer += "\\\\"; break;
        case '\t': FBuffer += "\\t"; break;
        case '\n': FBuffer += "\\n"; break;
        case '\r': FBuffer += "\\r"; break;
        default: FBuffer += c;
      }
    }
  }
  FBuffer += '\n';
  if (++FRows >= 20000) Flush();
}

void TPgRowWriter::Flush() {
  if (FRows == 0) return;
  std::string load = "velmora_load_" + FTable;
  std::string list;
  for (size_t i = 0; i < FColumns.size(); ++i) list += (i ? "," : "") + FColumns[i];
  if (!FPrepared) {
    FConnection.Execute("CREATE TEMP TABLE IF NOT EXISTS " + load + " (LIKE " + FTable + " INCLUDING DEFAULTS)");
    FPrepared = true;
  }
  FConnection.Execute("TRUNCATE " + load);
  PGconn* conn = FConnection.Handle();
  TPgResult start = Wrap(PQexec(conn, ("COPY " + load + " (" + list + ") FROM STDIN").c_str()));
  if (PQresultStatus(start.get()) != PGRES_COPY_IN) Raise(start.get(), conn, 0);
  bool sent = PQputCopyData(conn, FBuffer.data(), static_cast<int>(FBuffer.size())) == 1;
  sent = PQputCopyEnd(conn, sent ? nullptr : "the rows could not be sent") == 1 && sent;
  TPgResult done = Wrap(PQgetResult(conn));
  while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
  if (!sent || !done || Failed(done.get())) Raise(done.get(), conn, 0);
  FConnection.Execute(UpsertSql(TDbKind::PostgreSQL, FTable, FColumns, FKey, "SELECT " + list + " FROM " + load));
  FBuffer.clear();
  FRows = 0;
}

}  // namespace

std::unique_ptr<TDbConnection> OpenPostgresDatabase(const TDbSettings& settings) {
  return std::make_unique<TPgConnection>(settings);
}
