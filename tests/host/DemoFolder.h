// The demo installation of a host test program: laid out once by the
// installation script in a temporary folder (registry file, settings,
// classes file naming the in-process server library, program list,
// catalogue, database), selected for the process through its registry and
// classes files, and removed at the end. The database can be read and
// written directly, as another session or a person at the database would.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sqlite3.h>
#include <stdlib.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/sys/CodePages.h"

// The process's application of the visual layer, made by the first test
// that needs it, and the system code page of the demo (simplified Chinese).
inline void StartTestApplication() {
  static int argc = 1;
  static char name[] = "host_test";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) new QApplication(argc, argv);
  SetSystemCodePage(936);
}

class TDemoFolder {
 public:
  // Lays out a demo of items items in a new folder named after prefix.
  TDemoFolder(const char* prefix, int items) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    FFolder = mkdtemp(pattern.data()) ? pattern : std::string();
    std::string command = std::string("bash ") + MAKE_DEMO + " " + BUILD_FOLDER + " " + FFolder + " " +
                          std::to_string(items) + " >/dev/null";
    if (FFolder.empty() || std::system(command.c_str()) != 0) ADD_FAILURE() << "the demo installation could not be laid out";
    setenv("QMR_REGISTRY", File("registry.ini").c_str(), 1);
    setenv("QMR_CLASSES", File("classes.conf").c_str(), 1);
    TClassRegistry::Instance().LoadFile(File("classes.conf"));
  }
  ~TDemoFolder() {
    std::error_code ignored;
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
  }
  TDemoFolder(const TDemoFolder&) = delete;
  TDemoFolder& operator=(const TDemoFolder&) = delete;

  const std::string& Folder() const { return FFolder; }
  std::string File(const std::string& name) const { return FFolder + "/" + name; }

  // Runs statements on the demo database.
  void Exec(const std::string& sql) const {
    sqlite3* db = Open();
    char* error = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "") << sql;
    sqlite3_free(error);
    sqlite3_close(db);
  }
  // Every row of a query, each as its columns joined by "|" (NULL as "").
  std::vector<std::string> Rows(const std::string& sql) const {
    std::vector<std::string> rows;
    sqlite3* db = Open();
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr)) << sql;
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += (i ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  // The first row of a query, or "" when there is none.
  std::string Value(const std::string& sql) const {
    std::vector<std::string> rows = Rows(sql);
    return rows.empty() ? std::string() : rows.front();
  }

 private:
  sqlite3* Open() const {
    sqlite3* db = nullptr;
    EXPECT_EQ(SQLITE_OK, sqlite3_open(File("demo.db").c_str(), &db));
    sqlite3_busy_timeout(db, 5000);
    return db;
  }
  std::string FFolder;
};
