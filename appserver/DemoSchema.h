// The demo database: every table the program and its framework read, with the
// audit, version and user-defined columns on the maintained tables. The
// column sizes here are also the sizes the providers announce in packets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TDbConnection;

struct TColumnDef {
  std::string Name;
  bool Numeric = false;
  int Size = 0;  // bytes in the database code page; 0 for numbers
};

struct TTableDef {
  std::string Name;
  std::vector<TColumnDef> Columns;
  std::vector<std::string> Key;
  bool Maintained = false;  // carries the audit, FLAG and UDF columns
  // A table constraint naming the parent rows, e.g. lines to their head;
  // checked at commit, so a load may write lines before their head.
  std::string ForeignKey;

  const TColumnDef* Find(std::string_view column) const;
};

const std::vector<TTableDef>& DemoTables();
// Raises EDbError for an unknown table.
const TTableDef& DemoTable(std::string_view name);
// Creates every table and index that is missing; on PostgreSQL also the
// reader role of client statements and its grants.
void CreateDemoSchema(TDbConnection& db, const std::string& readerRole = "velmora_reader");
// True for COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, MODI_DATE, FLAG.
bool IsAuditColumn(std::string_view name);
