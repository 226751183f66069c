/*
 * Answers the validator's fixed lookups: each (table, type) pair maps to one read statement, and
 * the caller's key values are bound to it in order. Both entry points go through Run. Run first
 * requires a login whose database matches the requested one. It then takes the first pair with the
 * same table (compared case-insensitively), the exact same type and the same check-or-query kind.
 * A check returns the first row; a query returns every row and answers false when there are none.
 * Result is cleared first, so every false answer leaves it empty.
 */
#include "appserver/Validator.h"

#include <vector>

#include "appserver/ServerText.h"

namespace {

// One (table, type) pair: the query answering it and how many key values it
// binds. A database key, where the pair has one, is checked, not bound.
struct TPair {
  const char* Table;
  const char* Type;
  bool Query;  // QueryData (row set) rather than CheckValue (row)
  const char* Sql;
  int Keys;
  int DatabaseKey;  // index of a key that must name the login's database, or -1
};

// Table and type alone do not pick an entry: the two ADMMQ 02 entries differ only in Query. In
// ADMMB 06 the single bound key is index 0, and index 1 must equal the session's database, so keys
// ["X", "DB1"] with login database DB1 bind only "X".
const TPair kPairs[] = {
    {"ADMMB", "06", false,
     "SELECT MB002,MB003,MB004,MB005,MB006,MB007,MB008,MB009,MB010,MB011 FROM ADMMB WHERE MB001=?", 1, 1},
    // The supplier row: short name first, status (MA014) thirteenth.
    {"PURMA", "01", false,
     "SELECT MA002,MA003,MA004,MA005,MA006,MA007,MA008,MA009,MA010,MA011,MA012,MA013,MA014 FROM PURMA WHERE MA001=?",
     1, -1},
    {"ADMMD", "02", false, "SELECT MD003 FROM ADMMD WHERE MD001=? AND MD002=?", 2, -1},
    {"ADMMD", "03", true, "SELECT MD002,MD003,MD004 FROM ADMMD WHERE MD001=? ORDER BY MD002", 1, -1},
    {"NUMFD", "01", true, "SELECT FD002,CAST(FD003 AS INTEGER),CAST(FD004 AS INTEGER) FROM NUMFD WHERE FD001=? ORDER BY FD002", 1, -1},
    {"DOCUS", "01", false, "SELECT NCONDITION FROM DOCUS WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?", 3, -1},
    {"F2LINK", "01", false, "SELECT LK004,LK005 FROM F2LINK WHERE LK001=? AND LK002=? AND LK003=?", 3, -1},
    {"QMRMA", "01", false, "SELECT MA002 FROM QMRMA WHERE MA001=?", 1, -1},
    {"SGJOBQUE", "02", false, "SELECT SG003 FROM SGJOBQUE WHERE SG001=? AND SG002=? AND SG003=?", 3, -1},
    {"ADMMQ", "02", false, "SELECT MQ001,MQ002,MQ003,MQ004,MQ006,MQ007,MQ008 FROM ADMMQ WHERE MQ001=? AND MQ002=?", 2, -1},
    {"ADMMQ", "02", true,
     "SELECT MQ001,MQ002,MQ003,MR003,MR004,MR005 FROM ADMMQ LEFT JOIN ADMMR ON MQ001=MR001 AND MQ002=MR002 "
     "WHERE MQ001=? AND MQ002=?",
     2, -1},
};

// A scalar becomes one key and an empty or null value none. A one-dimensional array gives one key
// per element, and any other array gives none, so a pair that needs keys then answers false.
std::vector<std::string> KeyTexts(const Variant& keys, unsigned codePage) {
  std::vector<std::string> texts;
  const Variant& k = keys.Deref();
  if (!k.IsArray()) {
    if (!k.IsEmptyOrNull()) texts.push_back(ArgText(k, codePage));
    return texts;
  }
  if (k.Array().DimCount() != 1) return texts;
  for (const Variant& e : k.Array().Elements()) texts.push_back(ArgText(e, codePage));
  return texts;
}

bool Run(TSession& session, bool query, const std::string& table, const std::string& type,
         const std::string& database, const Variant& keys, Variant& result) {
  result.Clear();
  if (!session.LoggedIn() || !SameText(database, session.Database())) return false;
  for (const TPair& pair : kPairs) {
    if (pair.Query != query || !SameText(pair.Table, table) || type != pair.Type) continue;
    std::vector<std::string> values = KeyTexts(keys, session.CodePage());
    // Keys beyond pair.Keys are ignored; too few answer false before anything is prepared.
    if (static_cast<int>(values.size()) < pair.Keys) return false;
    if (pair.DatabaseKey >= 0 &&
        (static_cast<int>(values.size()) <= pair.DatabaseKey || !SameText(values[pair.DatabaseKey], session.Database())))
      return false;
    auto s = session.Db().Prepare(pair.Sql);
    for (int i = 0; i < pair.Keys; ++i) s->Bind(i + 1, TDbValue::Of(values[i]));
    if (!query) {
      if (!s->Step()) return false;
      result = DbRow(*s);
      return true;
    }
    std::vector<Variant> rows;
    while (s->Step()) rows.push_back(DbRow(*s));
    if (rows.empty()) return false;
    result = VarArrayFrom(std::move(rows));
    return true;
  }
  return false;
}

}  // namespace

bool ValidatorCheck(TSession& session, const std::string& table, const std::string& type,
                    const std::string& database, const Variant& keys, Variant& result) {
  return Run(session, false, table, type, database, keys, result);
}

bool ValidatorQuery(TSession& session, const std::string& table, const std::string& type,
                    const std::string& database, const Variant& keys, Variant& result) {
  return Run(session, true, table, type, database, keys, result);
}
