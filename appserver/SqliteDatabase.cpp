// The SQLite back end of the database interface.
#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <algorithm>
#include <atomic>
#include <chrono>

#include "appserver/Database.h"

namespace {

// Functions a client-shaped statement may call: text and number helpers and
// aggregates, nothing that touches files, settings or other databases, and
// nothing that makes a text much longer than its arguments (printf and
// format answer null, not an error, past the length limit; replace
// multiplies its argument).
bool AllowedFunction(const char* name) {
  // Names are compared case-insensitively against the list, so COUNT and count both pass; a null
  // name is refused rather than dereferenced.
  static const char* const kAllowed[] = {
      "substr", "substring", "upper", "lower", "trim", "ltrim", "rtrim", "length", "coalesce", "ifnull",
      "nullif", "abs", "round", "count", "max", "min", "sum", "avg", "total", "like", "glob", "instr",
      "cast", "iif"};
  if (!name) return false;
  for (const char* f : kAllowed)
    if (strcasecmp(f, name) == 0) return true;
  return false;
}

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values. Table
// names are upper-cased this way before the policy lookup, so the policy's table set has to hold
// upper-case names.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Handed to the authorizer for one prepare call. Refusal keeps the reason for the latest denial,
// so PrepareGuarded can report it instead of SQLite's generic message.
struct TGuardState {
  const TReadPolicy* Policy;
  std::string Refusal;
};

int Authorize(void* data, int action, const char* a1, const char* a2, const char*, const char*) {
  auto* state = static_cast<TGuardState*>(data);
  switch (action) {
    case SQLITE_SELECT:
      return SQLITE_OK;
    case SQLITE_READ:
      if (a1 && state->Policy->Tables.count(Upper(a1))) return SQLITE_OK;
      state->Refusal = std::string("reading table ") + (a1 ? a1 : "?") + " is not allowed";
      return SQLITE_DENY;
    case SQLITE_FUNCTION:
      if (AllowedFunction(a2)) return SQLITE_OK;
      state->Refusal = std::string("function ") + (a2 ? a2 : "?") + " is not allowed";
      return SQLITE_DENY;
    default:
      state->Refusal = "only reading is allowed";
      return SQLITE_DENY;
  }
}

using TClock = std::chrono::steady_clock;

// The end of the current client statement's time; checked by SQLite's
// progress handler, which stops the statement once it has passed.
// Cancelled stops every statement of the connection: its client has gone.
struct TDeadline {
  // True only while a client statement's step runs, so the progress handler ignores a stale end
  // time while other statements of the connection run.
  bool Active = false;
  TClock::time_point At;
  std::atomic<bool> Cancelled{false};
};

// Progress handler: a nonzero answer makes SQLite interrupt the running statement, which Step then
// sees as SQLITE_INTERRUPT.
int CheckDeadline(void* data) {
  auto* deadline = static_cast<TDeadline*>(data);
  return deadline->Cancelled || (deadline->Active && TClock::now() > deadline->At) ? 1 : 0;
}

class TSqliteStatement : public TDbStatement {
 public:
  // A client statement has a deadline; every statement stops when cancelled.
  TSqliteStatement(sqlite3* db, sqlite3_stmt* stmt, const std::atomic<bool>& cancelled, TDeadline* deadline = nullptr,
                   int timeoutMs = 0)
      : FDb(db), FStmt(stmt), FCancelled(cancelled), FDeadline(deadline), FTimeoutMs(timeoutMs) {}
  ~TSqliteStatement() override { sqlite3_finalize(FStmt); }

  void Bind(int index, const TDbValue& v) override {
    int rc = SQLITE_OK;
    switch (v.Kind) {
      case TDbValue::Null: rc = sqlite3_bind_null(FStmt, index); break;
      case TDbValue::Integer: rc = sqlite3_bind_int64(FStmt, index, v.Int); break;
      case TDbValue::Real: rc = sqlite3_bind_double(FStmt, index, v.Real_); break;
      case TDbValue::Text:
        // SQLITE_TRANSIENT makes SQLite copy the text, so v may go away before Step.
        rc = sqlite3_bind_text(FStmt, index, v.Str.data(), static_cast<int>(v.Str.size()), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) throw EDbError(std::string("Cannot bind a value: ") + sqlite3_errmsg(FDb));
  }

  bool Step() override {
    // A client statement's time runs from its first step to its last row.
    if (FDeadline && !FStarted) {
      FStarted = true;
      FStart = TClock::now();
    }
    // The end is recomputed from the first step's time on every step, so all steps share one
    // budget. With 2000 ms and a row fetched at 1500 ms, the next step may run only 500 ms more.
    if (FDeadline) {
      FDeadline->Active = true;
      FDeadline->At = FStart + std::chrono::milliseconds(FTimeoutMs);
    }
    int rc = sqlite3_step(FStmt);
    if (FDeadline) FDeadline->Active = false;
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Extended result codes are on, so the low byte gives the primary code. Cancellation is
    // checked before the deadline, so a gone client is reported as cancelled even when its time
    // had also passed.
    if ((rc & 0xff) == SQLITE_INTERRUPT && FCancelled) throw EDbError(kStatementCancelled);
    if (FDeadline && (rc & 0xff) == SQLITE_INTERRUPT)
      throw EDbError("The statement ran longer than " + std::to_string(FTimeoutMs) + " ms and was stopped");
    // SQLITE_BUSY arrives only after the connection's 10 s busy time-out and is raised as a
    // conflict, its own exception type.
    if ((rc & 0xff) == SQLITE_BUSY) throw EDbConflict(sqlite3_errmsg(FDb));
    if ((rc & 0xff) == SQLITE_TOOBIG)
      throw EDbError("A value is longer than " + std::to_string(sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, -1)) + " bytes");
    throw EDbError(sqlite3_errmsg(FDb));
  }

  // Clearing FStarted gives the next run a fresh time budget. Bindings are cleared too, so a
  // reused statement starts with every parameter null.
  void Reset() override {
    FStarted = false;
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
  }

  int ColumnCount() const override { return sqlite3_column_count(FStmt); }
  std::string ColumnName(int index) const override {
    const char* name = sqlite3_column_name(FStmt, index);
    return name ? name : "";
  }

  // Fills an existing value so its string buffer can be reused across rows; blobs fall into the
  // text branch. The text pointer is taken before the byte count, so the count is that of the text
  // form.
  void ColumnInto(int index, TDbValue& value) const override {
    switch (sqlite3_column_type(FStmt, index)) {
      case SQLITE_INTEGER:
        value.Kind = TDbValue::Integer;
        value.Int = sqlite3_column_int64(FStmt, index);
        break;
      case SQLITE_FLOAT:
        value.Kind = TDbValue::Real;
        value.Real_ = sqlite3_column_double(FStmt, index);
        break;
      case SQLITE_NULL: value.Kind = TDbValue::Null; break;
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
        value.Kind = TDbValue::Text;
        value.Str.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(FStmt, index)));
      }
    }
  }

  // The same mapping as ColumnInto, built as a new value.
  TDbValue Column(int index) const override {
    switch (sqlite3_column_type(FStmt, index)) {
      case SQLITE_INTEGER: return TDbValue::Of(static_cast<int64_t>(sqlite3_column_int64(FStmt, index)));
      case SQLITE_FLOAT: return TDbValue::Of(sqlite3_column_double(FStmt, index));
      case SQLITE_NULL: return TDbValue{};
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
        int size = sqlite3_column_bytes(FStmt, index);
        return TDbValue::Of(std::string(text ? text : "", static_cast<size_t>(size)));
      }
    }
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStmt;
  const std::atomic<bool>& FCancelled;
  TDeadline* FDeadline;
  int FTimeoutMs;
  bool FStarted = false;
  TClock::time_point FStart;
};

class TSqliteRowWriter : public TDbRowWriter {
 public:
  explicit TSqliteRowWriter(std::unique_ptr<TDbStatement> statement) : FStatement(std::move(statement)) {}
  // Each row reuses the one prepared upsert: reset, bind the values as parameters 1..n in order,
  // then a single step.
  void Row(const std::vector<TDbValue>& values) override {
    FStatement->Reset();
    for (size_t i = 0; i < values.size(); ++i) FStatement->Bind(static_cast<int>(i + 1), values[i]);
    FStatement->Step();
  }
  // Nothing is buffered: each Row call has already written its row.
  void Finish() override {}

 private:
  std::unique_ptr<TDbStatement> FStatement;
};

class TSqliteConnection : public TDbConnection {
 public:
  TSqliteConnection(const std::string& path, int timeoutMs, int maxValueBytes) : FTimeoutMs(timeoutMs) {
    int rc = sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // sqlite3_open_v2 may return a handle even on failure, and that handle must be closed; a null
    // handle means SQLite could not allocate one.
    if (rc != SQLITE_OK) {
      std::string why = FDb ? sqlite3_errmsg(FDb) : "out of memory";
      sqlite3_close(FDb);
      throw EDbError("Cannot open database " + path + ": " + why);
    }
    // A locked database is retried for up to 10 s before a step answers SQLITE_BUSY.
    sqlite3_busy_timeout(FDb, 10000);
    // Extended codes are turned on here, which is why Step masks result codes with 0xff.
    sqlite3_extended_result_codes(FDb, 1);
    // No attached files or loadable code, whatever a statement asks for.
    sqlite3_limit(FDb, SQLITE_LIMIT_ATTACHED, 0);
    // The limit is at least 1024 bytes: maxValueBytes 0 gives 1024, and 5000000 stays 5000000.
    sqlite3_limit(FDb, SQLITE_LIMIT_LENGTH, std::max(1024, maxValueBytes));
    sqlite3_db_config(FDb, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    // Write-ahead logging: readers do not block the writer, and a commit is
    // whole or absent after a crash. FULL sync makes an acknowledged commit
    // survive a power loss too.
    Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    // Called about every 1000 virtual machine instructions with the connection's deadline, which
    // Step arms for client statements.
    sqlite3_progress_handler(FDb, 1000, CheckDeadline, &FDeadline);
  }

  TDbKind Kind() const override { return TDbKind::SQLite; }
  // Cancelled is set before the interrupt, so Step reports the stop as a cancellation. The
  // progress handler then also stops every later statement of the connection.
  void Interrupt() override {
    FDeadline.Cancelled = true;
    sqlite3_interrupt(FDb);
  }
  ~TSqliteConnection() override { sqlite3_close_v2(FDb); }

  // Unguarded and without a deadline, so only a cancellation stops these statements; only the
  // first statement of sql is compiled.
  std::unique_ptr<TDbStatement> Prepare(std::string_view sql) override {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) throw EDbError(std::string(sqlite3_errmsg(FDb)) + " in: " + std::string(sql));
    return std::make_unique<TSqliteStatement>(FDb, stmt, FDeadline.Cancelled);
  }

  std::unique_ptr<TDbStatement> PrepareGuarded(std::string_view sql, const TReadPolicy& policy) override {
    TGuardState state{&policy, {}};
    // The authorizer is installed only around this prepare and removed before any throw, so later
    // Prepare calls are not checked against a policy.
    sqlite3_set_authorizer(FDb, Authorize, &state);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(FDb, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
    sqlite3_set_authorizer(FDb, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      // A denial by the authorizer makes the prepare fail. Its recorded reason says more than
      // SQLite's generic not-authorized message.
      std::string why = state.Refusal.empty() ? sqlite3_errmsg(FDb) : state.Refusal;
      sqlite3_finalize(stmt);
      throw EDbRefused("Statement refused: " + why);
    }
    // Wrapping stmt before the remaining checks means each throw below finalizes it through the
    // wrapper's destructor.
    std::unique_ptr<TDbStatement> result = std::make_unique<TSqliteStatement>(FDb, stmt, FDeadline.Cancelled, &FDeadline, FTimeoutMs);
    // Text that is empty or holds only whitespace compiles to no statement.
    if (!stmt) throw EDbRefused("Statement refused: the text holds no statement");
    // tail points just after the first statement; anything but whitespace there is a second
    // statement.
    for (const char* p = tail; p && p < sql.data() + sql.size(); ++p)
      if (!std::isspace(static_cast<unsigned char>(*p))) throw EDbRefused("Statement refused: only one statement is allowed");
    // A last check on the compiled statement, independent of the authorizer.
    if (!sqlite3_stmt_readonly(stmt)) throw EDbRefused("Statement refused: only reading is allowed");
    return result;
  }

  void Execute(std::string_view sql) override {
    std::string text(sql);
    char* error = nullptr;
    if (sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The message from sqlite3_exec belongs to the caller and is released with sqlite3_free.
      std::string why = error ? error : sqlite3_errmsg(FDb);
      sqlite3_free(error);
      throw EDbError(why);
    }
  }

  int64_t ChangedRows() override { return sqlite3_changes64(FDb); }
  // IMMEDIATE takes the write lock at once, so two sessions applying at the
  // same time queue on the busy time-out instead of failing half-way.
  void Begin() override { Execute("BEGIN IMMEDIATE"); }
  void Commit() override { Execute("COMMIT"); }
  void Rollback() override {
    // Rolls back only while a transaction is open, so rolling back after a failed Begin or after a
    // commit raises nothing.
    if (!sqlite3_get_autocommit(FDb)) Execute("ROLLBACK");
  }

  std::unique_ptr<TDbRowWriter> RowWriter(const std::string& table, const std::vector<std::string>& columns,
                                          const std::vector<std::string>& key) override {
    std::string marks;
    // One placeholder per column: three columns give "?,?,?".
    for (size_t i = 0; i < columns.size(); ++i) marks += i ? ",?" : "?";
    return std::make_unique<TSqliteRowWriter>(Prepare(UpsertSql(TDbKind::SQLite, table, columns, key, "VALUES (" + marks + ")")));
  }

 private:
  sqlite3* FDb = nullptr;
  int FTimeoutMs;
  // Shared by every statement of the connection, and its address is given to the progress handler,
  // so the connection must outlive its statements.
  TDeadline FDeadline;
};

}  // namespace

std::unique_ptr<TDbConnection> OpenSqliteDatabase(const std::string& path, int statementTimeoutMs, int maxValueBytes) {
  return std::make_unique<TSqliteConnection>(path, statementTimeoutMs, maxValueBytes);
}
