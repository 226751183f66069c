// A fresh demo database in a temporary folder for one test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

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

// The small demo data set: 40 items (lines 0-3 each), 40 suppliers.
inline std::string MakeDemoDatabase(const TTempFolder& folder, int items = 40) {
  std::string path = folder.File("demo.db");
  auto db = OpenSqliteDatabase(path);
  TDemoOptions options;
  options.Items = items;
  GenerateDemoData(*db, options);
  return path;
}

// The first column of the first row of a trusted query, as text.
inline std::string Scalar(TDbConnection& db, const std::string& sql) {
  auto s = db.Prepare(sql);
  return s->Step() ? s->Column(0).AsText() : std::string("<no row>");
}
