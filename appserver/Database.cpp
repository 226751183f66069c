// What the back ends share: values, transactions, the choice of back end.
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "appserver/Database.h"

EDbError::~EDbError() = default;
EDbRefused::~EDbRefused() = default;
TDbStatement::~TDbStatement() = default;
TDbConnection::~TDbConnection() = default;

// Null gives ""; Real 3.0 gives "3"; 2.5 gives "2.5".
std::string TDbValue::AsText() const {
  switch (Kind) {
    case Null: return {};
    case Integer: return std::to_string(Int);
    case Real: {
      // The 1e15 bound keeps the cast within int64 range; a larger whole number such as 1e15 goes
      // through to_chars and reads "1e+15".
      if (std::floor(Real_) == Real_ && std::fabs(Real_) < 1e15) return std::to_string(static_cast<int64_t>(Real_));
      // With a point in every locale: the server may run inside a host
      // whose locale Qt took from the user's environment.
      char buffer[40];
      // Writes at most 15 significant digits with an exponent, which fits well inside 40 bytes.
      const auto written = std::to_chars(buffer, buffer + sizeof buffer, Real_, std::chars_format::general, 15);
      return std::string(buffer, written.ptr);
    }
    case Text: return Str;
  }
  return {};
}

double TDbValue::AsReal() const {
  switch (Kind) {
    case Integer: return static_cast<double>(Int);
    case Real: return Real_;
    case Text: {
      // The leading number of the text, read with a point in every locale.
      const char* begin = Str.c_str();
      const char* end = begin + Str.size();
      while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
      // from_chars does not accept a leading '+', so it is skipped here. "12abc" reads as 12, and
      // text with no leading number gives 0.
      if (begin < end && *begin == '+') ++begin;
      double value = 0;
      return std::from_chars(begin, end, value).ec == std::errc() ? value : 0;
    }
    default: return 0;
  }
}

int64_t TDbValue::AsInt() const {
  switch (Kind) {
    case Integer: return Int;
    // Rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
    case Real: return static_cast<int64_t>(std::llround(Real_));
    // Reads only the leading digits, so "abc" gives 0; null also gives 0.
    case Text: return std::strtoll(Str.c_str(), nullptr, 10);
    default: return 0;
  }
}

// Rolls back only when Commit never completed; a destructor must not throw, so any failure is
// swallowed.
TDbTransaction::~TDbTransaction() {
  if (!FDone) {
    try {
      FDb.Rollback();
    } catch (...) {
      // Nothing more can be done; the database rolls back on close as well.
    }
  }
}

// FDone is set only after Commit returns, so a failed commit still ends in a rollback from the
// destructor.
void TDbTransaction::Commit() {
  FDb.Commit();
  FDone = true;
}

EDbConflict::~EDbConflict() = default;
TDbRowWriter::~TDbRowWriter() = default;

std::string TDbSettings::Describe() const {
  // The PostgreSQL form leaves out the password.
  if (Kind == TDbKind::SQLite) return Path;
  return "postgresql://" + User + "@" + Host + ":" + std::to_string(Port) + "/" + Database;
}

// For table T, columns A and B, key A and source "VALUES (?,?)": SQLite gets "INSERT OR REPLACE
// INTO T (A,B) VALUES (?,?)", and PostgreSQL gets the same insert followed by "ON CONFLICT (A) DO
// UPDATE SET B=EXCLUDED.B".
std::string UpsertSql(TDbKind kind, const std::string& table, const std::vector<std::string>& columns,
                      const std::vector<std::string>& key, const std::string& source) {
  std::string list;
  for (size_t i = 0; i < columns.size(); ++i) list += (i ? "," : "") + columns[i];
  if (kind == TDbKind::SQLite) return "INSERT OR REPLACE INTO " + table + " (" + list + ") " + source;
  std::string sql = "INSERT INTO " + table + " (" + list + ") " + source + " ON CONFLICT (";
  for (size_t i = 0; i < key.size(); ++i) sql += (i ? "," : "") + key[i];
  sql += ") DO ";
  std::string sets;
  for (const std::string& c : columns) {
    bool isKey = false;
    // Column names are matched to key names exactly, with case counting. When every column is a
    // key column, the PostgreSQL form ends in DO NOTHING.
    for (const std::string& k : key) isKey = isKey || k == c;
    if (!isKey) sets += (sets.empty() ? "" : ", ") + c + "=EXCLUDED." + c;
  }
  return sql + (sets.empty() ? "NOTHING" : "UPDATE SET " + sets);
}

std::unique_ptr<TDbConnection> OpenDatabase(const TDbSettings& settings) {
  // Any kind other than PostgreSQL opens the SQLite file at Path.
  if (settings.Kind == TDbKind::PostgreSQL) return OpenPostgresDatabase(settings);
  return OpenSqliteDatabase(settings.Path, settings.StatementTimeoutMs, settings.MaxValueBytes);
}
