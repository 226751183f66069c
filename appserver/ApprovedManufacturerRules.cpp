#include "appserver/ApprovedManufacturerRules.h"

#include "appserver/Database.h"

std::string ApprovedManufacturerLineRefusal(TDbConnection& db, const std::vector<std::string>& key) {
  auto s = db.Prepare(
      "SELECT MH002, MH004, MH005, MH008, MH009, (SELECT MA014 FROM PURMA WHERE MA001=MH002), "
      "(SELECT count(*) FROM PURMA WHERE MA001=MH002) FROM INVMH WHERE MH001=? AND MH002=? AND MH003=?");
  for (size_t i = 0; i < key.size() && i < 3; ++i) s->Bind(static_cast<int>(i + 1), TDbValue::Of(key[i]));
  if (!s->Step()) return {};  // deleted in the same save
  std::string supplier = s->Column(0).AsText();
  if (s->Column(6).AsInt() == 0) return "supplier " + supplier + " does not exist";
  if (s->Column(5).AsText() == "3") return "supplier " + supplier + " is blocked (status 3)";
  for (int c : {1, 2}) {
    std::string flag = s->Column(c).AsText();
    if (flag != "Y" && flag != "N") return std::string(c == 1 ? "MH004" : "MH005") + " must be Y or N, not \"" + flag + "\"";
  }
  std::string effective = s->Column(3).AsText(), expiry = s->Column(4).AsText();
  if (!effective.empty() && !expiry.empty() && expiry <= effective)
    return "the expiry date " + expiry + " is not after the effective date " + effective;
  return {};
}

std::string ApprovedManufacturerItemRefusal(TDbConnection& db, const std::string& item) {
  auto s = db.Prepare("SELECT count(*) FROM INVMH WHERE MH001=? AND MH005='Y'");
  s->Bind(1, TDbValue::Of(item));
  if (s->Step() && s->Column(0).AsInt() > 1) return "an item may have at most one main source";
  return {};
}
