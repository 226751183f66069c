// A fresh demo database for one test, of either kind: a SQLite file in a
// temporary folder, or a database of its own in the PostgreSQL cluster that
// VELMORA_PG_HOST, VELMORA_PG_PORT and VELMORA_PG_USER name (scripts/test.sh
// starts a throw-away cluster and sets them). Without them the PostgreSQL
// cases are skipped.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "appserver/Database.h"
#include "appserver/DemoData.h"

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-appserver-XXXXXX").string();
    FPath = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TTempFolder() { std::filesystem::remove_all(FPath); }
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

inline const char* DbKindName(TDbKind kind) { return kind == TDbKind::SQLite ? "SQLite" : "PostgreSQL"; }

// The test cluster's maintenance database, or Kind SQLite when none is set.
inline TDbSettings PostgresCluster(const std::string& database = "postgres") {
  TDbSettings s;
  const char* host = std::getenv("VELMORA_PG_HOST");
  const char* port = std::getenv("VELMORA_PG_PORT");
  const char* user = std::getenv("VELMORA_PG_USER");
  if (!host || !port || !user || !*host) return s;
  s.Kind = TDbKind::PostgreSQL;
  s.Host = host;
  s.Port = std::atoi(port);
  s.User = user;
  s.Database = database;
  return s;
}

class TTestDatabase {
 public:
  explicit TTestDatabase(TDbKind kind, int items = 40) {
    if (kind == TDbKind::SQLite) {
      FSettings.Path = FFolder.File("demo.db");
    } else {
      FSettings = PostgresCluster();
      if (FSettings.Kind != TDbKind::PostgreSQL) return;
      static std::atomic<int> next{0};
      FSettings.Database = "velmora_t" + std::to_string(getpid()) + "_" + std::to_string(next++);
      OpenDatabase(PostgresCluster())->Execute("CREATE DATABASE " + FSettings.Database + " TEMPLATE template0");
    }
    FAvailable = true;
    if (items <= 0) return;
    TDemoOptions options;
    options.Items = items;
    GenerateDemoData(*Open(), options);
  }
  ~TTestDatabase() {
    if (!FAvailable || FSettings.Kind != TDbKind::PostgreSQL) return;
    try {
      OpenDatabase(PostgresCluster())->Execute("DROP DATABASE IF EXISTS " + FSettings.Database + " WITH (FORCE)");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cannot drop " << FSettings.Database << ": " << e.what();
    }
  }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  // False for PostgreSQL when no cluster is configured: the test skips.
  bool Available() const { return FAvailable; }
  const TDbSettings& Settings() const { return FSettings; }
  std::unique_ptr<TDbConnection> Open() const { return OpenDatabase(FSettings); }
  // The values of an expression over a query's rows joined by commas, in
  // either dialect.
  std::string ListAgg(const std::string& expression) const {
    return FSettings.Kind == TDbKind::SQLite ? "group_concat(" + expression + ", ',')"
                                             : "string_agg(" + expression + ", ',')";
  }

 private:
  TTempFolder FFolder;
  TDbSettings FSettings;
  bool FAvailable = false;
};

#define SKIP_WITHOUT(database) \
  if (!(database).Available()) GTEST_SKIP() << "no PostgreSQL cluster configured (VELMORA_PG_HOST)"

// The first column of the first row of a trusted query, as text.
inline std::string Scalar(TDbConnection& db, const std::string& sql) {
  auto s = db.Prepare(sql);
  return s->Step() ? s->Column(0).AsText() : std::string("<no row>");
}
