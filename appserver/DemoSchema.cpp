/*
 * Describes every demo table as a TTableDef in a list built once. It turns each into a CREATE
 * TABLE IF NOT EXISTS statement, adds two indexes and, on PostgreSQL, a read-only role, and runs
 * all of it as one batch. Tables marked maintained get the audit and UDF columns appended after
 * their own. Table and column lookups match names case-insensitively, so callers may pass either
 * case.
 */
#include "appserver/DemoSchema.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "appserver/Database.h"
#include "appserver/ProgramCatalog.h"

namespace {

// Text columns carry a size; numeric ones are built with size 0.
TColumnDef T(const char* name, int size) { return {name, false, size}; }
TColumnDef N(const char* name) { return {name, true, 0}; }

// The columns every maintained table carries after its own.
void AddAuditColumns(TTableDef& t) {
  // Only tables passed through here are flagged maintained; Table starts every definition
  // unflagged.
  t.Maintained = true;
  for (const char* name : {"COMPANY", "CREATOR", "USR_GROUP"}) t.Columns.push_back(T(name, 10));
  t.Columns.push_back(T("CREATE_DATE", 17));
  t.Columns.push_back(T("MODIFIER", 10));
  t.Columns.push_back(T("MODI_DATE", 17));
  t.Columns.push_back(N("FLAG"));
  // Holds up to "UDF62" and its terminator, six bytes.
  char name[8];
  // Twelve text UDF columns of 255 plus twelve numeric ones, so each maintained table gains 31
  // columns in this fixed order.
  for (int i = 1; i <= 12; ++i) {
    std::snprintf(name, sizeof name, "UDF%02d", i);
    t.Columns.push_back(T(name, 255));
  }
  for (int i = 51; i <= 62; ++i) {
    std::snprintf(name, sizeof name, "UDF%02d", i);
    t.Columns.push_back(N(name));
  }
}

TTableDef Table(const char* name, std::vector<TColumnDef> columns, std::vector<std::string> key, bool maintained) {
  TTableDef t{name, std::move(columns), std::move(key), false};
  if (maintained) AddAuditColumns(t);
  return t;
}

std::vector<TTableDef> BuildTables() {
  std::vector<TTableDef> t;
  // Items and their approved manufacturers.
  t.push_back(Table("INVMB", {T("MB001", 20), T("MB002", 60), T("MB003", 60), T("MB004", 4), T("MB025", 1), T("MB032", 10)},
                    {"MB001"}, true));
  // The key spans item, supplier and MH003, so an item may list the same supplier more than once
  // under different MH003 values.
  t.push_back(Table("INVMH", {T("MH001", 20), T("MH002", 10), T("MH003", 20), T("MH004", 1), T("MH005", 1), T("MH006", 20),
                              T("MH007", 8), T("MH008", 8), T("MH009", 8), T("MH010", 255)},
                    {"MH001", "MH002", "MH003"}, true));
  // A line belongs to an existing item.
  t.back().ForeignKey = "FOREIGN KEY (MH001) REFERENCES INVMB (MB001) DEFERRABLE INITIALLY DEFERRED";
  // Suppliers: MA014 is the status the validator answers at position 13.
  t.push_back(Table("PURMA", {T("MA001", 10), T("MA002", 20), T("MA003", 60), T("MA004", 20), T("MA005", 20), T("MA006", 20),
                              T("MA007", 255), T("MA008", 20), T("MA009", 4), T("MA010", 20), T("MA011", 10), T("MA012", 255),
                              T("MA013", 8), T("MA014", 1)},
                    {"MA001"}, true));
  // Programs: the columns behind the program information, in answer order.
  t.push_back(Table("ADMMB", {T("MB001", 20), T("MB002", 60), T("MB003", 20), T("MB004", 60), T("MB005", 20), T("MB006", 60),
                              T("MB007", 60), T("MB008", 60), T("MB009", 1), T("MB010", 1), T("MB011", 60), T("MB012", 60),
                              T("MB013", 60)},
                    {"MB001"}, true));
  t.push_back(Table("ADMMD", {T("MD001", 20), T("MD002", 20), T("MD003", 60), T("MD004", 60)}, {"MD001", "MD002"}, true));
  t.push_back(Table("NUMFD", {T("FD001", 20), T("FD002", 20), N("FD003"), N("FD004")}, {"FD001", "FD002"}, true));
  t.push_back(Table("ADMNH", {T("NH001", 20), T("NH002", 20), T("NH003", 0)}, {"NH001"}, true));
  t.push_back(Table("ADMMR", {T("MR001", 20), T("MR002", 20), T("MR003", 20), T("MR004", 20), T("MR005", 20), T("MR006", 20),
                              T("MR007", 20), T("MR008", 20), T("MR009", 4), T("MR010", 20), N("MR011")},
                    {"MR001", "MR002", "MR004"}, true));
  t.push_back(Table("ADMMQ", {T("MQ001", 20), T("MQ002", 20), T("MQ003", 4), T("MQ004", 20), T("MQ006", 20), T("MQ007", 20),
                              T("MQ008", 20)},
                    {"MQ001", "MQ002"}, true));
  t.push_back(Table("ADMTK", {T("TK001", 20), T("TK002", 60), T("TK003", 1)}, {"TK001"}, true));
  t.push_back(Table("ADMTL", {T("TL001", 20), T("TL002", 20), T("TL003", 20), T("TL005", 10), T("TL006", 20), T("TL010", 1),
                              N("TL011"), T("TL012", 255), T("TL013", 0)},
                    {"TL001", "TL002"}, true));
  t.push_back(Table("ADMTJ", {T("TJ001", 20), T("TJ002", 20), T("TJ003", 20), T("TJ005", 60)}, {"TJ001", "TJ002", "TJ003"}, true));
  t.push_back(Table("ATTACH", {T("Parent", 20), T("CompanyID", 10), T("KeyValues", 255), T("UserID", 10), T("Type", 10),
                               N("SeqNo"), T("FileName", 255), T("DocID", 40), T("Revision", 10), T("AddDate", 8),
                               T("AddTime", 6), T("KeyFields", 255)},
                    {"Parent", "CompanyID", "KeyValues", "SeqNo"}, false));
  t.push_back(Table("WARRANT", {T("NT001", 40), T("NT002", 60)}, {"NT001", "NT002"}, false));
  // DOCUS carries its own CREATOR and CREATE_DATE and is built unmaintained, so it gets no second
  // set.
  t.push_back(Table("DOCUS", {T("NCONDITION", 20), T("CREATOR", 10), T("PROGRAMME", 20), T("CREATE_DATE", 8),
                              T("VCONDITION", 0), N("ActivePage")},
                    {"NCONDITION", "CREATOR", "PROGRAMME"}, false));
  t.push_back(Table("CMSMF", {T("MF001", 4), T("MF002", 20), N("MF003"), N("MF004"), N("MF005"), N("MF006")}, {"MF001"}, true));
  // Users, companies and the rights of users per program.
  t.push_back(Table("QMRMA", {T("MA001", 10), T("MA002", 20), T("MA003", 10)}, {"MA001"}, true));
  t.push_back(Table("QMRMB", {T("MB001", 10), T("MB002", 60), T("MB003", 20), T("MB008", 255), T("MB009", 60),
                              T("MB010", 60), T("MB011", 60)},
                    {"MB001"}, true));
  // Password hashes (never the passwords) and each user's phrases per company.
  t.push_back(Table("QMRPW", {T("PW001", 10), T("PW002", 255)}, {"PW001"}, false));
  t.push_back(Table("QMRPH", {T("PH001", 10), T("PH002", 10), T("PH003", 255)}, {"PH001", "PH002", "PH003"}, false));
  t.push_back(Table("QMRGP", {T("GP001", 10), T("GP002", 10)}, {"GP001", "GP002"}, false));
  t.push_back(Table("QMRRT", {T("RT001", 10), T("RT002", 20), T("RT003", 80), T("RT004", 255), T("RT005", 20)},
                    {"RT001", "RT002"}, false));
  // System parameters per company, per-user settings, form settings.
  t.push_back(Table("SYSPA", {T("PA001", 10), T("PA002", 20), T("PA003", 255)}, {"PA001", "PA002"}, false));
  t.push_back(Table("USRDF", {T("DF001", 10), T("DF002", 10), T("DF003", 20), T("DF004", 60), T("DF005", 60),
                              T("DF006", 255), N("DF007")},
                    {"DF001", "DF002", "DF003", "DF004", "DF005"}, false));
  t.push_back(Table("ADMFM", {T("FM001", 10), T("FM002", 20), T("FM003", 0)}, {"FM001", "FM002"}, false));
  // Sign-off and framework tables the program only reads (may stay empty).
  t.push_back(Table("SGJOBQUE", {T("SG001", 10), T("SG002", 20), T("SG003", 255)}, {"SG001", "SG002", "SG003"}, false));
  t.push_back(Table("SGSMC", {T("MC001", 20), T("MC002", 20), T("MC006", 20), T("MC007", 20), T("MC008", 20)},
                    {"MC001", "MC002"}, false));
  t.push_back(Table("SGSME", {T("ME001", 20), T("ME002", 20), T("ME003", 20), T("ME004", 20), T("ME005", 20),
                              T("ME006", 20), T("ME007", 0)},
                    {"ME001", "ME002", "ME003", "ME004", "ME005", "ME006"}, false));
  t.push_back(Table("F2LINK", {T("LK001", 4), T("LK002", 60), T("LK003", 20), T("LK004", 20), T("LK005", 4)},
                    {"LK001", "LK002", "LK003"}, false));
  return t;
}

// Numbers are DOUBLE PRECISION on PostgreSQL and REAL elsewhere; key columns are NOT NULL and
// every column has a default. INVMB gives "CREATE TABLE IF NOT EXISTS INVMB (MB001 TEXT NOT NULL
// DEFAULT '', …, PRIMARY KEY (MB001));".
std::string Create(const TTableDef& t, TDbKind kind) {
  const char* number = kind == TDbKind::PostgreSQL ? " DOUBLE PRECISION" : " REAL";
  std::string sql = "CREATE TABLE IF NOT EXISTS " + t.Name + " (";
  for (const TColumnDef& c : t.Columns) {
    bool key = false;
    // Key membership is an exact, case-sensitive name match against the table's own spelling.
    for (const std::string& k : t.Key) key = key || k == c.Name;
    sql += c.Name + (c.Numeric ? number : " TEXT") + (key ? " NOT NULL" : "") +
           (c.Numeric ? " DEFAULT 0" : " DEFAULT ''") + ", ";
  }
  // The column loop ends on ", ", which the PRIMARY KEY clause completes.
  sql += "PRIMARY KEY (";
  for (size_t i = 0; i < t.Key.size(); ++i) sql += (i ? ", " : "") + t.Key[i];
  sql += ")";
  // A foreign key, where set, goes after the primary key; INVMH's is deferred, so it is checked at
  // commit rather than after each statement.
  if (!t.ForeignKey.empty()) sql += ", " + t.ForeignKey;
  return sql + ");\n";
}

}  // namespace

// Matches the whole name ignoring case and answers a pointer into Columns, or null on a miss.
const TColumnDef* TTableDef::Find(std::string_view column) const {
  for (const TColumnDef& c : Columns)
    if (c.Name.size() == column.size() && strncasecmp(c.Name.c_str(), column.data(), column.size()) == 0) return &c;
  return nullptr;
}

const std::vector<TTableDef>& DemoTables() {
  // A function-local static, built on first use and shared afterwards, so pointers from Find into
  // it stay valid.
  static const std::vector<TTableDef> tables = BuildTables();
  return tables;
}

// Case-insensitive, so "invmb" finds INVMB; an unknown name throws instead of answering null.
const TTableDef& DemoTable(std::string_view name) {
  for (const TTableDef& t : DemoTables())
    if (t.Name.size() == name.size() && strncasecmp(t.Name.c_str(), name.data(), name.size()) == 0) return t;
  throw EDbError("Unknown table " + std::string(name));
}

namespace {

// The role client statements run under may read the programs' tables and
// nothing else; the login role that owns the tables writes. Roles belong to
// the whole cluster, so another database may have created it already; an
// installation whose login role may not create roles has its administrator
// create the reader role and grant it to the login role beforehand
// (deploy/make-demo.sh does).
std::string ReaderRoleSql(const std::string& role) {
  // The name has been checked for double quotes, which would end the quoted identifier.
  std::string quoted = "\"" + role + "\"";
  std::string tables;
  for (const std::string& t : ReadableTables()) tables += (tables.empty() ? "" : ", ") + t;
  // Each DO block swallows the listed errors, so a rerun, or a cluster where the role already
  // exists, carries on. REVOKE ALL before GRANT SELECT leaves the role with only SELECT on the
  // joined tables in public.
  return "DO $$ BEGIN CREATE ROLE " + quoted + " NOLOGIN; EXCEPTION WHEN duplicate_object OR unique_violation OR insufficient_privilege THEN NULL; END $$;\n"
         "DO $$ BEGIN GRANT " + quoted + " TO CURRENT_USER; EXCEPTION WHEN duplicate_object OR unique_violation OR internal_error OR insufficient_privilege THEN NULL; END $$;\n"
         "REVOKE ALL ON ALL TABLES IN SCHEMA public FROM " + quoted + ";\n"
         "GRANT USAGE ON SCHEMA public TO " + quoted + ";\n"
         "GRANT SELECT ON " + tables + " TO " + quoted + ";\n";
}

}  // namespace

void CreateDemoSchema(TDbConnection& db, const std::string& readerRole) {
  // Rejected before any SQL is built, for every database kind, even those that never use the role.
  if (readerRole.find('"') != std::string::npos || readerRole.empty()) throw EDbError("Invalid reader role name");
  std::string sql;
  // Tables are created in list order; IF NOT EXISTS leaves an existing table as it is, whatever
  // its columns.
  for (const TTableDef& t : DemoTables()) sql += Create(t, db.Kind());
  // Lookups by supplier and the supplier join of the lines.
  sql += "CREATE INDEX IF NOT EXISTS INVMH_MH002 ON INVMH (MH002);\n";
  sql += "CREATE INDEX IF NOT EXISTS INVMB_MB002 ON INVMB (MB002, MB001);\n";
  // Only PostgreSQL gets the role statements.
  if (db.Kind() == TDbKind::PostgreSQL) sql += ReaderRoleSql(readerRole);
  // The whole batch goes to the database in one Execute call.
  db.Execute(sql);
}

// Only the seven fixed audit columns count, matched ignoring case; the UDF columns that maintained
// tables also receive do not.
bool IsAuditColumn(std::string_view name) {
  for (const char* a : {"COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "MODIFIER", "MODI_DATE", "FLAG"})
    if (name.size() == strlen(a) && strncasecmp(a, name.data(), name.size()) == 0) return true;
  return false;
}
