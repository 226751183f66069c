/*
 * Runs the named server functions, the system parameters and the supplier lookup for a logged-in
 * session. RunServerFunction checks the login and the context's company and database, then
 * dispatches by name, ignoring case, to one of four handlers. Each handler reads its arguments
 * from a one-dimensional variant array through Element. SQL taken from the client or from ADMTL is
 * translated, wrapped by RowCapped and prepared through PrepareGuarded with the session's readable
 * tables. Settings go to USRDF with a growing sequence number in DF007, so GetUserDefine can pick
 * the latest write for each key. Failures are raised as EOleError.
 */
#include "appserver/ServerFunctions.h"

#include <pugixml.hpp>

#include <cctype>
#include <sstream>
#include <vector>

#include "appserver/DemoSchema.h"
#include "appserver/KeysetProvider.h"
#include "appserver/ServerText.h"
#include "platform/sys/Exceptions.h"

namespace {

// This is both the most rows an answer may hold and, plus one, the LIMIT RowCapped adds.
constexpr size_t kMaxFunctionRows = 100000;
// Stored in DF003 in place of a program code to mean all programs.
const char* const kAllPrograms = "********************";

std::string Element(const Variant& params, int index, unsigned codePage) {
  const Variant& p = params.Deref();
  // Non-arrays and multi-dimensional arrays are refused before any element is read.
  if (!p.IsArray() || p.Array().DimCount() != 1) throw EOleError("Server function parameters must be an array");
  return ElementText(p, index, codePage);
}

std::vector<std::string> SplitFields(const std::string& list) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Pieces are trimmed of spaces, and empty pieces are dropped. For example, "a, b,,c " gives a,
  // b, c. With "a," the loop runs once more with start equal to the size, takes "" and drops it.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string f = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    size_t b = f.find_first_not_of(' '), e = f.find_last_not_of(' ');
    if (b != std::string::npos) fields.push_back(f.substr(b, e - b + 1));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return fields;
}

void CheckDatabase(TSession& session, const std::string& database, bool emptyAllowed) {
  // An empty name passes only when emptyAllowed; any other name must equal the session's database,
  // ignoring case.
  if ((database.empty() && emptyAllowed) || SameText(database, session.Database())) return;
  throw EOleError("Access denied: database " + database + " is not the session's");
}

// Runs a guarded statement and answers the values of the named fields in the
// order of the list (columns are matched by name, ignoring case and any
// table prefix).
Variant Rows(TDbStatement& s, const std::vector<std::string>& fields, int64_t maxBytes) {
  std::vector<int> columns;
  for (const std::string& f : fields) {
    // The table prefix is stripped: "PURMA.MA002" looks for MA002, and the first column with that
    // name wins.
    std::string bare = f.substr(f.rfind('.') == std::string::npos ? 0 : f.rfind('.') + 1);
    int found = -1;
    for (int c = 0; c < s.ColumnCount() && found < 0; ++c)
      if (SameText(s.ColumnName(c), bare)) found = c;
    if (found < 0) throw EOleError("The statement has no column " + f);
    columns.push_back(found);
  }
  std::vector<Variant> rows;
  int64_t bytes = 0;
  while (s.Step()) {
    // The check runs before the row is added, so the 100001st row, which RowCapped still lets
    // through, is what triggers the refusal.
    if (rows.size() >= kMaxFunctionRows) throw EOleError("The statement answers too many rows");
    std::vector<Variant> row;
    for (int c : columns) {
      TDbValue value = s.Column(c);
      // Each value counts as its text length plus 9 bytes toward maxBytes.
      CountAnswerBytes(bytes, value.Str.size() + 9, maxBytes);
      row.push_back(DbVariant(value));
    }
    rows.push_back(VarArrayFrom(std::move(row)));
  }
  // No rows gives an empty Variant, not an empty array.
  return rows.empty() ? Variant() : VarArrayFrom(std::move(rows));
}

// The statement with its rows capped one past the most an answer may hold:
// PostgreSQL hands a result over whole, so a join of millions of rows would
// be in memory before the count could refuse it.
std::string RowCapped(const std::string& sql) {
  // With kMaxFunctionRows at 100000, the wrapped statement ends in LIMIT 100001.
  return "SELECT * FROM (" + sql + ") AS velmora_rows LIMIT " + std::to_string(kMaxFunctionRows + 1);
}

Variant SimpleSql(TSession& session, const Variant& params) {
  unsigned cp = session.CodePage();
  // Element 2 names the database and may be empty.
  CheckDatabase(session, Element(params, 2, cp), true);
  std::string sql = session.Translator().Statement(Element(params, 0, cp));
  auto s = session.Db().PrepareGuarded(RowCapped(sql), session.Readable());
  return Rows(*s, SplitFields(Element(params, 1, cp)), session.Config().Db.MaxAnswerBytes);
}

Variant QueryUdfData(TSession& session, const Variant& params) {
  unsigned cp = session.CodePage();
  CheckDatabase(session, Element(params, 2, cp), true);
  std::string rule = Element(params, 0, cp);
  // The rule is run only when an administrator defined it: the text the
  // client sends merely names it.
  auto find = session.Db().Prepare(
      "SELECT TL013 FROM ADMTL JOIN ADMTK ON TK001=TL001 WHERE TL013=? AND TL010='Y' AND TK003='Y' LIMIT 1");
  find->Bind(1, TDbValue::Of(rule));
  // The rule text must match a TL013 whose TL010 and its ADMTK header's TK003 are both 'Y'.
  if (!find->Step()) throw EOleError("Unknown user-defined field rule");
  auto s = session.Db().PrepareGuarded(RowCapped(session.Translator().Statement(rule)), session.Readable());
  const Variant& p = params.Deref();
  // Each element of the optional array at index 4 is bound as text, to placeholders 1, 2 and so on
  // in order.
  if (VarArrayHighBound(p, 1) >= 4 && p[4].IsArray()) {
    int i = 1;
    for (const Variant& v : p[4].Array().Elements()) s->Bind(i++, TDbValue::Of(ArgText(v, cp)));
  }
  std::vector<Variant> rows;
  while (s->Step() && rows.size() < kMaxFunctionRows) rows.push_back(DbRow(*s));
  return rows.empty() ? Variant() : VarArrayFrom(std::move(rows));
}

void CheckUser(TSession& session, const std::string& company, const std::string& user) {
  if (!SameText(company, session.Company()) || !SameText(user, session.User()))
    throw EOleError("Access denied: settings of another user");
}

Variant GetUserDefine(TSession& session, const Variant& params) {
  unsigned cp = session.CodePage();
  // Elements 0 and 1 must be the session's company and user.
  CheckUser(session, Element(params, 0, cp), Element(params, 1, cp));
  std::string program = Element(params, 2, cp), group = Element(params, 3, cp);
  // Per key, the latest write wins between this program and all programs.
  auto s = session.Db().Prepare(
      "SELECT DF005, DF006 FROM USRDF u WHERE DF001=? AND DF002=? AND DF004=? AND DF003 IN (?, ?) "
      "AND DF007 = (SELECT max(DF007) FROM USRDF v WHERE v.DF001=u.DF001 AND v.DF002=u.DF002 "
      "AND v.DF004=u.DF004 AND v.DF005=u.DF005 AND v.DF003 IN (?, ?)) ORDER BY DF005");
  // There are seven binds for seven placeholders: program and kAllPrograms appear twice, once for
  // the outer IN and once for the subquery's IN.
  std::vector<std::string> binds = {session.Company(), session.User(), group, program, kAllPrograms, program, kAllPrograms};
  for (size_t i = 0; i < binds.size(); ++i) s->Bind(static_cast<int>(i + 1), TDbValue::Of(binds[i]));
  pugi::xml_document doc;
  pugi::xml_node root;
  while (s->Step()) {
    // The root is created only on the first row, so no rows answers "" rather than an empty
    // element. For example, group Grid with the row (Width, 80) gives
    // <Grid><Width>80</Width></Grid>.
    if (!root) root = doc.append_child(group.c_str());
    root.append_child(s->Column(0).AsText().c_str()).text().set(s->Column(1).AsText().c_str());
  }
  if (!root) return WideResult("");
  std::ostringstream out;
  doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
  return WideResult(out.str());
}

void StoreSetting(TSession& session, const std::string& program, const std::string& group, const std::string& key,
                  const std::string& value) {
  // DF007 takes the table-wide maximum plus 1, so each write ranks above every earlier one; the
  // first write ever gets 1.
  auto s = session.Db().Prepare(UpsertSql(session.Db().Kind(), "USRDF",
                                          {"DF001", "DF002", "DF003", "DF004", "DF005", "DF006", "DF007"},
                                          DemoTable("USRDF").Key,
                                          "VALUES (?,?,?,?,?,?,(SELECT coalesce(max(DF007),0)+1 FROM USRDF))"));
  // i is incremented before each bind, so the six values fill placeholders 1 to 6, and the seventh
  // value is computed in the SQL.
  for (int i = 0; const std::string& v : {session.Company(), session.User(), program, group, key, value})
    s->Bind(++i, TDbValue::Of(v));
  s->Step();
}

bool ValidName(const std::string& name) {
  // Accepts 1 to 60 characters, each a letter, a digit or an underscore.
  if (name.empty() || name.size() > 60) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

Variant SetUserDefine(TSession& session, const Variant& params) {
  unsigned cp = session.CodePage();
  CheckUser(session, Element(params, 0, cp), Element(params, 1, cp));
  std::string program = Element(params, 2, cp), path = Element(params, 3, cp), value = Element(params, 4, cp);
  // kAllPrograms must match exactly, while other codes are looked up ignoring case.
  if (program != kAllPrograms && !FindProgram(program)) return WideResult("Unknown program " + program);
  // Commit is reached only when every setting in the request has passed validation and been
  // stored.
  TDbTransaction transaction(session.Db());
  // The path "." means value is a whole group document rather than a single value.
  if (path == ".") {
    // A whole group document: the root names the group, its children the keys.
    pugi::xml_document doc;
    if (!doc.load_string(value.c_str()) || !doc.document_element()) return WideResult("The settings document is not XML");
    pugi::xml_node root = doc.document_element();
    if (!ValidName(root.name())) return WideResult("Invalid settings group name");
    for (pugi::xml_node child : root.children()) {
      // Text, comment and other non-element children are skipped.
      if (child.type() != pugi::node_element) continue;
      if (!ValidName(child.name())) return WideResult("Invalid setting name");
      StoreSetting(session, program, root.name(), child.name(), child.text().get());
    }
  } else {
    size_t slash = path.find('/');
    // "Grid/Width" gives group Grid and key Width. "Grid" alone leaves the key "", and "a/b/c"
    // leaves "b/c"; ValidName refuses both.
    std::string group = path.substr(0, slash), key = slash == std::string::npos ? "" : path.substr(slash + 1);
    if (!ValidName(group) || !ValidName(key)) return WideResult("Invalid setting path " + path);
    StoreSetting(session, program, group, key, value);
  }
  transaction.Commit();
  return WideResult("");
}

}  // namespace

Variant RunServerFunction(TSession& session, const std::string& name, const Variant& params, const Variant& context) {
  session.RequireLogin();
  unsigned cp = session.CodePage();
  const Variant& c = context.Deref();
  // The context is checked only when it is an array; any other context skips the check.
  if (c.IsArray() && (!SameText(Element(c, 0, cp), session.Company()) || !SameText(Element(c, 1, cp), session.Database())))
    throw EOleError("Access denied: the call names another company or database");
  if (SameText(name, "SimpleSql")) return SimpleSql(session, params);
  if (SameText(name, "QueryUDFData")) return QueryUdfData(session, params);
  if (SameText(name, "GetUserDefine")) return GetUserDefine(session, params);
  if (SameText(name, "SetUserDefine")) return SetUserDefine(session, params);
  // Names are compared ignoring case, so "SimpleSQL" reaches SimpleSql.
  throw EOleError("Server function " + name + " is not available");
}

Variant SystemParameters(TSession& session, const std::string& company) {
  // An empty company means the login's own company.
  if (!session.LoggedIn() || (!company.empty() && !SameText(company, session.Company()))) return Variant();
  auto s = session.Db().Prepare("SELECT PA002, PA003 FROM SYSPA WHERE PA001=? ORDER BY PA002");
  s->Bind(1, TDbValue::Of(session.Company()));
  std::vector<std::pair<std::string, std::string>> rows;
  while (s->Step()) rows.emplace_back(s->Column(0).AsText(), s->Column(1).AsText());
  if (rows.empty()) return Variant();
  // The first dimension holds 0 for names and 1 for values; the second runs over the rows in PA002
  // order.
  Variant result = VarArrayCreate({0, 1, 0, static_cast<int32_t>(rows.size()) - 1});
  for (int32_t i = 0; i < static_cast<int32_t>(rows.size()); ++i) {
    result.At({0, i}) = WideResult(rows[i].first);
    result.At({1, i}) = WideResult(rows[i].second);
  }
  return result;
}

Variant LookupData(TSession& session, const std::string& table, const std::string& type, const std::string& text) {
  session.RequireLogin();
  // Only PURMA is served; every other table answers empty.
  if (!SameText(table, "PURMA")) return Variant();
  const char* base = "SELECT MA001, MA002, MA003, MA014 FROM PURMA ";
  std::string where;
  std::vector<std::string> binds;
  // "02" lists every supplier, capped at 5000 rows, ordered by code.
  if (type == "02") {
    where = "ORDER BY MA001 LIMIT 5000";
  } else if (type == "61" || type == "62") {
    if (type == "61") {
      // For "61", an exact code match answers that one row with the captions, and the pattern
      // search is skipped.
      auto exact = session.Db().Prepare(std::string(base) + "WHERE MA001=?");
      exact->Bind(1, TDbValue::Of(text));
      if (exact->Step()) {
        Variant rows = VarArrayFrom({DbRow(*exact)});
        return VarArrayOf({VarArrayOf({u"供应商编号", u"简称", u"全称", u"状态"}), rows});
      }
    }
    // The typed text matches literally; only the server adds wildcards.
    std::string escaped;
    for (char ch : text) {
      // The wildcards and the escape character are escaped, so "A_1" becomes "A\_1" and matches
      // only a literal underscore.
      if (ch == '_' || ch == '%' || ch == '\\') escaped += '\\';
      escaped += ch;
    }
    // "61" matches from the start, as in "text%"; "62" matches anywhere, as in "%text%".
    std::string pattern = (type == "62" ? "%" : "") + escaped + "%";
    where = "WHERE MA001 LIKE ? ESCAPE '\\' OR MA002 LIKE ? ESCAPE '\\' ORDER BY MA001 LIMIT 5000";
    binds = {pattern, pattern};
  } else {
    return Variant();
  }
  auto s = session.Db().Prepare(base + where);
  for (size_t i = 0; i < binds.size(); ++i) s->Bind(static_cast<int>(i + 1), TDbValue::Of(binds[i]));
  std::vector<Variant> rows;
  while (s->Step()) rows.push_back(DbRow(*s));
  // No matches still answers the captions, with an empty Variant in place of the rows.
  return VarArrayOf({VarArrayOf({u"供应商编号", u"简称", u"全称", u"状态"}),
                     rows.empty() ? Variant() : VarArrayFrom(std::move(rows))});
}
