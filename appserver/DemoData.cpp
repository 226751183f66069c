/*
 * Fills the demo tables in one transaction: the schema is created first, then reference rows,
 * suppliers, items and their lines go to per-table row writers, which are finished before the
 * commit. TLoad owns one TInserter per table; each wraps a row writer built on the key that
 * DemoSchema declares for that table. Every value comes from the options and the loop indices
 * alone. For example, an item's code, its main supplier, its line count and its lines' suppliers
 * are all modular arithmetic on its number.
 */
#include "appserver/DemoData.h"

#include <cstdio>
#include <vector>

#include "appserver/Database.h"
#include "appserver/UserDirectory.h"
#include "appserver/DemoSchema.h"

namespace {

// Formats a single int through a format that must take exactly one int; output longer than 63
// characters is cut by snprintf.
std::string Fmt(const char* format, int n) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, n);
  return buffer;
}

// Inserts rows of a table by column names, replacing a row with the same key.
class TInserter {
 public:
  // DemoTable throws EDbError for a table it does not list, so only tables of the demo schema can
  // be loaded.
  TInserter(TDbConnection& db, const std::string& table, std::vector<std::string> columns)
      : FWriter(db.RowWriter(table, columns, DemoTable(table).Key)) {}
  void Row(const std::vector<TDbValue>& values) { FWriter->Row(values); }
  void Finish() { FWriter->Finish(); }

 private:
  std::unique_ptr<TDbRowWriter> FWriter;
};

// The inserters of one load; rows a writer still holds are written by
// Finish, table by table in the order the inserters were made.
class TLoad {
 public:
  explicit TLoad(TDbConnection& db) : FDb(db) {}
  TInserter& Table(const std::string& table, std::vector<std::string> columns) {
    // Inserters are held by unique_ptr so the references handed out stay valid when the vector
    // grows; callers keep several of them (users, rights, groups) across later Table calls.
    FInserters.push_back(std::make_unique<TInserter>(FDb, table, std::move(columns)));
    return *FInserters.back();
  }
  void Finish() {
    // Tables are finished in the order their inserters were made: reference tables first, then
    // PURMA, INVMB and INVMH.
    for (auto& i : FInserters) i->Finish();
  }

 private:
  TDbConnection& FDb;
  std::vector<std::unique_ptr<TInserter>> FInserters;
};

TDbValue V(const std::string& s) { return TDbValue::Of(s); }
TDbValue V(const char* s) { return TDbValue::Of(s); }
// Widens to int64_t, the integer form TDbValue takes here.
TDbValue V(int n) { return TDbValue::Of(static_cast<int64_t>(n)); }

// Indexed by item number modulo 5, so item 1 gets 'M', item 5 'P' and item 6 'M' again; the head
// colour rule below picks out MB025='M'.
const char* const kAttributes = "PMSYC";

void ReferenceData(TLoad& load, const TDemoOptions& o) {
  TInserter& company = load.Table("QMRMB", {"MB001", "MB002", "MB003"});
  company.Row({V(o.Company), V("示范公司"), V(o.Database)});

  TInserter& users = load.Table("QMRMA", {"MA001", "MA002", "MA003"});
  TInserter& rights = load.Table("QMRRT", {"RT001", "RT002", "RT003", "RT004", "RT005"});
  TInserter& groups = load.Table("QMRGP", {"GP001", "GP002"});
  users.Row({V("QM"), V("系统管理员"), V("G01")});
  users.Row({V("BUYER"), V("采购员"), V("G01")});
  users.Row({V("VIEWER"), V("查询员"), V("G02")});
  users.Row({V("NORIGHT"), V("无权限"), V("G02")});
  users.Row({V("OWNONLY"), V("本人记录"), V("G03")});
  // Full rights; the same for a second user; query only (no edit right).
  rights.Row({V("QM"), V("AMLM01"), V("AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"), V(""), V("N")});
  rights.Row({V("BUYER"), V("AMLM01"), V("AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY"), V(""), V("N")});
  rights.Row({V("VIEWER"), V("AMLM01"), V("AMLM01,Y,N,YNNNNNNNNNNN,NNNNNNN,NNNNNNN"), V("btnEdit=N"), V("N")});
  groups.Row({V("QM"), V("G01")});
  // Every demo user signs in with the password "demo".
  TInserter& passwords = load.Table("QMRPW", {"PW001", "PW002"});
  for (const char* user : {"QM", "BUYER", "VIEWER", "NORIGHT"}) passwords.Row({V(user), V(HashPassword("demo"))});
  TInserter& phrases = load.Table("QMRPH", {"PH001", "PH002", "PH003"});
  // Each phrase is stored for QM under the company from the options; the three differ, so they do
  // not collide on the QMRPH key.
  for (const char* phrase : {"样品已确认", "待品保复核", "仅限试产使用"}) phrases.Row({V("QM"), V(o.Company), V(phrase)});
  groups.Row({V("BUYER"), V("G01")});
  groups.Row({V("VIEWER"), V("G02")});
  groups.Row({V("OWNONLY"), V("G03")});
  // Rights by creator: edit his own records only.
  rights.Row({V("OWNONLY"), V("AMLM01"), V("AMLM01,Y,Y,YYYYYYYYYYYY,NNNNNNN,NNNNNNN"), V(""), V("N")});

  TInserter& params = load.Table("SYSPA", {"PA001", "PA002", "PA003"});
  const char* const kParams[][2] = {{"SYS001", "1"}, {"SYS002", "/"}, {"QMR002", "示范公司"}, {"SYS003", "CNY"},
                                    {"SYS025", "1"}, {"SYS053", "0"}, {"SYS054", "0"}, {"SYS055", "0"},
                                    {"SYS056", "0"}, {"SYS060", "N"}, {"SYS150", "Y"}, {"SYS151", "500"},
                                    {"SYS174", "N"}, {"SYS024", ""}, {"sys068", ""}};
  // One SYSPA row per parameter code, all under the options' company, which together with the code
  // forms the key.
  for (const auto& p : kParams) params.Row({V(o.Company), V(p[0]), V(p[1])});

  TInserter& program = load.Table("ADMMB", {"MB001", "MB002", "MB003", "MB004", "MB005", "MB006", "MB007", "MB008", "MB009",
                                  "MB010", "MB011", "MB012", "MB013"});
  program.Row({V("AMLM01"), V("品号认可制造商维护"), V(""), V(""), V(""), V(""), V(""), V(""), V("N"), V("W"),
               V("Item Approved Manufacturers"), V(""), V("")});

  TInserter& captions = load.Table("ADMMD", {"MD001", "MD002", "MD003", "MD004"});
  captions.Row({V("INVMH"), V("UDF01"), V("认可备注"), V("Approval note")});
  captions.Row({V("INVMB"), V("UDF01"), V("品号备注"), V("Item note")});

  TInserter& sizes = load.Table("NUMFD", {"FD001", "FD002", "FD003", "FD004"});
  sizes.Row({V("INVMH"), V("UDF51"), V(16), V(4)});
  sizes.Row({V("INVMB"), V("UDF51"), V(16), V(4)});

  TInserter& currency = load.Table("CMSMF", {"MF001", "MF002", "MF003", "MF004", "MF005", "MF006"});
  currency.Row({V("CNY"), V("人民币"), V(4), V(2), V(4), V(2)});

  // Colour rules: purchased items and unapproved lines stand out.
  TInserter& colours = load.Table("ADMNH", {"NH001", "NH002", "NH003"});
  // Colour settings for program AMLM01 as one XML text; its conditions test INVMB.MB025 on the
  // head grid and INVMH.MH004 on the line grid.
  colours.Row({V("AMLM01"), V(""),
               V("<root><colormanager>"
                 "<head><component name=\"gdHead\" enable=\"Y\">"
                 "<condition value=\"INVMB.MB025='M'\" colorx=\"0\" bkcolor=\"65535\" msg=\"自制件\"/>"
                 "</component></head>"
                 "<body><component name=\"gdBody1\" enable=\"Y\">"
                 "<condition value=\"INVMH.MH004='N'\" colorx=\"255\" bkcolor=\"16777215\" msg=\"未认可\"/>"
                 "</component></body>"
                 "</colormanager></root>")});

  TInserter& attach = load.Table("ATTACH", {"Parent", "CompanyID", "KeyValues", "UserID", "Type", "SeqNo", "FileName"});
  // The attachment hangs on item 1's code, "A0000001", which the item loop below also generates.
  attach.Row({V("AMLM01"), V(o.Company), V(DemoItemCode(1)), V("QM"), V("1"), V(1), V("approval.pdf")});
}

}  // namespace

// Zero-padded to seven digits: item 42 gives "A0000042"; numbers of eight digits or more just
// widen the code.
std::string DemoItemCode(int n) { return Fmt("A%07d", n); }
std::string DemoSupplierCode(int n) { return Fmt("V%04d", n); }
// Zero to three lines: item 4 has none, item 7 has three.
int DemoLineCount(int item) { return item % 4; }

std::string DemoSupplierStatus(int supplier) {
  // Suppliers 3, 13, 23 … get status "2", suppliers 7, 17, 27 … get "3", all others "1".
  if (supplier % 10 == 3) return "2";
  if (supplier % 10 == 7) return "3";
  return "1";
}

void GenerateDemoData(TDbConnection& db, const TDemoOptions& o) {
  // The schema statements run before the transaction opens; only the rows are inside it.
  CreateDemoSchema(db);
  TDbTransaction transaction(db);
  TLoad load(db);
  ReferenceData(load, o);

  TInserter& suppliers = load.Table("PURMA", {"MA001", "MA002", "MA003", "MA009", "MA014", "COMPANY", "CREATOR", "USR_GROUP",
                                    "CREATE_DATE", "FLAG"});
  // Suppliers are numbered 1 to o.Suppliers, the same range the item and line formulas below map
  // into.
  for (int s = 1; s <= o.Suppliers; ++s)
    suppliers.Row({V(DemoSupplierCode(s)), V(Fmt("供应商%03d", s)), V(Fmt("示范供应商有限公司%03d", s)), V("CNY"),
                   V(DemoSupplierStatus(s)), V(o.Company), V("QM"), V("G01"), V("20240101120000000"), V(0)});

  TInserter& items = load.Table("INVMB", {"MB001", "MB002", "MB003", "MB004", "MB025", "MB032", "COMPANY", "CREATOR",
                                "USR_GROUP", "CREATE_DATE", "FLAG"});
  TInserter& lines = load.Table("INVMH", {"MH001", "MH002", "MH003", "MH004", "MH005", "MH006", "MH007", "MH008", "MH009",
                                "MH010", "COMPANY", "CREATOR", "USR_GROUP", "CREATE_DATE", "FLAG"});
  for (int i = 1; i <= o.Items; ++i) {
    std::string code = DemoItemCode(i);
    // o.Suppliers must be above zero, since it is a divisor; with 40 suppliers item 1 gets (7 %
    // 40) + 1 = 8, code "V0008".
    int mainSupplier = (i * 7) % o.Suppliers + 1;
    // Every third item is in KG, the rest in PCS; FLAG starts at i % 7, so items carry different
    // record versions.
    items.Row({V(code), V(Fmt("品名%07d", i)), V(Fmt("规格-%d", i % 97)), V(i % 3 ? "PCS" : "KG"),
               V(std::string(1, kAttributes[i % 5])), V(DemoSupplierCode(mainSupplier)), V(o.Company), V("QM"),
               V("G01"), V("20240101120000000"), V(i % 7)});
    // With 40 suppliers, item 3 has lines for suppliers 22, 35 and (47 % 40) + 1 = 8.
    for (int j = 0; j < DemoLineCount(i); ++j) {
      // Distinct suppliers per item: 13 * j differs modulo any count above 13.
      int supplier = (i * 7 + j * 13) % o.Suppliers + 1;
      // Only the third line (j == 2) is unapproved: it gets MH004 'N' and an MH009 date. Such a
      // line exists only on items whose number is 3 modulo 4.
      bool approved = j != 2;
      lines.Row({V(code), V(DemoSupplierCode(supplier)), V(Fmt("M-%d", i * 10 + j)), V(approved ? "Y" : "N"),
                 V(j == 0 ? "Y" : "N"), V(Fmt("DOC%06d", i)), V("20240105"), V("20240110"),
                 V(approved ? "" : "20241231"), V(""), V(o.Company), V("QM"), V("G01"), V("20240101120000000"),
                 V(j)});
    }
  }
  // Rows still held by the writers are written here, so this must come before Commit to land
  // inside the transaction.
  load.Finish();
  transaction.Commit();
}
