// The application server's access to its database, kept behind a small
// interface so that a PostgreSQL back end can take SQLite's place.
//
// A connection belongs to one session and is used by one thread at a time.
// Statements come in two trust levels: Prepare takes the server's own SQL;
// PrepareGuarded takes text that a client shaped (query conditions, server
// functions) and accepts it only as one read-only statement over the tables
// of the given policy, refusing anything else with EDbRefused.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/Exceptions.h"

enum class TDbKind { SQLite, PostgreSQL };

// Where a server's data lives: a SQLite file, or a PostgreSQL database
// reached through libpq.
struct TDbSettings {
  TDbKind Kind = TDbKind::SQLite;
  std::string Path;  // SQLite
  std::string Host = "127.0.0.1", Database, User, Password;  // PostgreSQL
  int Port = 5432;
  // The role client-shaped statements run under (PostgreSQL); it may only
  // read the programs' tables.
  std::string ReaderRole = "velmora_reader";
  // Longest run of one client-shaped statement.
  int StatementTimeoutMs = 10000;
  // Longest text or blob a statement may make (SQLite's length limit):
  // what a client expression could blow up is stopped there.
  int MaxValueBytes = 1 << 20;
  // Most bytes of values one answer (a packet, a server function's rows)
  // may carry.
  int64_t MaxAnswerBytes = 48ll << 20;
  // A short description for logs: never the password.
  std::string Describe() const;
};

// A database failure (locked, constraint, I/O).
class EDbError : public Exception {
 public:
  using Exception::Exception;
  ~EDbError() override;
};

// Client-shaped SQL that the server will not run.
class EDbRefused : public EDbError {
 public:
  using EDbError::EDbError;
  ~EDbRefused() override;
};

// Two transactions changed the same row: the later one is refused.
class EDbConflict : public EDbError {
 public:
  using EDbError::EDbError;
  ~EDbConflict() override;
};

// One column value. Texts are UTF-8.
struct TDbValue {
  enum TKind { Null, Integer, Real, Text };
  TKind Kind = Null;
  int64_t Int = 0;
  double Real_ = 0;
  std::string Str;

  static TDbValue Of(int64_t v) { TDbValue d; d.Kind = Integer; d.Int = v; return d; }
  static TDbValue Of(double v) { TDbValue d; d.Kind = Real; d.Real_ = v; return d; }
  static TDbValue Of(std::string v) { TDbValue d; d.Kind = Text; d.Str = std::move(v); return d; }
  static TDbValue Of(const char* v) { return Of(std::string(v)); }
  bool IsNull() const { return Kind == Null; }
  // The value as text ("" for null; numbers in their shortest form).
  std::string AsText() const;
  double AsReal() const;
  int64_t AsInt() const;
};

class TDbStatement {
 public:
  virtual ~TDbStatement();
  // index is 1-based.
  virtual void Bind(int index, const TDbValue& value) = 0;
  // Advances; true while a row is ready.
  virtual bool Step() = 0;
  // Rewinds for new bindings; bindings are cleared.
  virtual void Reset() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int index) const = 0;
  // index is 0-based.
  virtual TDbValue Column(int index) const = 0;
  // The same into a value whose text keeps its capacity, for reading many
  // rows into reused buffers.
  virtual void ColumnInto(int index, TDbValue& value) const { value = Column(index); }
};

// What a guarded statement may read.
struct TReadPolicy {
  std::set<std::string> Tables;  // upper case
};

// Writes many rows of one table, replacing a row with the same key; rows may
// be buffered until Finish.
class TDbRowWriter {
 public:
  virtual ~TDbRowWriter();
  virtual void Row(const std::vector<TDbValue>& values) = 0;
  virtual void Finish() = 0;
};

class TDbConnection {
 public:
  virtual ~TDbConnection();
  virtual TDbKind Kind() const = 0;
  virtual std::unique_ptr<TDbStatement> Prepare(std::string_view sql) = 0;
  virtual std::unique_ptr<TDbStatement> PrepareGuarded(std::string_view sql, const TReadPolicy& policy) = 0;
  // Runs trusted statements (schema, pragmas); several may be given.
  virtual void Execute(std::string_view sql) = 0;
  // Rows changed by the last insert, update or delete.
  virtual int64_t ChangedRows() = 0;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
  // Stops the statement running now and every later one: the client they
  // run for has gone. The one call that may come from another thread.
  virtual void Interrupt() = 0;
  virtual std::unique_ptr<TDbRowWriter> RowWriter(const std::string& table, const std::vector<std::string>& columns,
                                                  const std::vector<std::string>& key) = 0;
};

// An insert that replaces the row with the same key; source is the rows'
// text: "VALUES (?,?)" or a SELECT.
std::string UpsertSql(TDbKind kind, const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::string>& key, const std::string& source);

// The error of a statement stopped by Interrupt.
inline constexpr const char* kStatementCancelled = "The statement was stopped: its client has gone";

// Rolls back unless committed.
class TDbTransaction {
 public:
  explicit TDbTransaction(TDbConnection& db) : FDb(db) { FDb.Begin(); }
  ~TDbTransaction();
  void Commit();
  TDbTransaction(const TDbTransaction&) = delete;
  TDbTransaction& operator=(const TDbTransaction&) = delete;

 private:
  TDbConnection& FDb;
  bool FDone = false;
};

// Opens a SQLite file (created when missing) in WAL mode with a busy time-out.
std::unique_ptr<TDbConnection> OpenSqliteDatabase(const std::string& path, int statementTimeoutMs = 10000,
                                                  int maxValueBytes = 1 << 20);
// Connects to a PostgreSQL database; raises EDbError when it cannot.
std::unique_ptr<TDbConnection> OpenPostgresDatabase(const TDbSettings& settings);
std::unique_ptr<TDbConnection> OpenDatabase(const TDbSettings& settings);
