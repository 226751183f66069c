/*
 * Checks what the database now stores for an approved-manufacturer line, and for all of an item's
 * lines, against the program's rules. Each function returns the text of the first rule broken, or
 * an empty string when every rule holds. The line check reads the row back by its key, so it
 * judges the saved values whichever client sent them.
 */
#include "appserver/ApprovedManufacturerRules.h"

#include <cctype>

#include "appserver/Database.h"

namespace {

// An empty text or one made only of spaces counts as blank.
bool Blank(const std::string& text) { return text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Needs exactly eight digits and applies the Gregorian leap rule: "20240229" passes, while
// "20230229" and "19000229" fail because 1900 is divisible by 100 but not by 400.
bool IsCalendarDate(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  // std::stoi cannot throw here, because every character is already known to be a digit.
  int year = std::stoi(text.substr(0, 4)), month = std::stoi(text.substr(4, 2)), day = std::stoi(text.substr(6, 2));
  // Refuses year 0000, months 00 and 13 and up, and day 00.
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string ApprovedManufacturerLineRefusal(TDbConnection& db, const std::vector<std::string>& key) {
  // Column order matters to the reads below: 0 to 6 are MH002, MH003, MH004, MH005, MH007, MH008
  // and MH009, 7 is the supplier's status and 8 is how many supplier rows exist.
  auto s = db.Prepare(
      "SELECT MH002, MH003, MH004, MH005, MH007, MH008, MH009, (SELECT MA014 FROM PURMA WHERE MA001=MH002), "
      "(SELECT count(*) FROM PURMA WHERE MA001=MH002) FROM INVMH WHERE MH001=? AND MH002=? AND MH003=?");
  // At most three key values are bound; any beyond the third are ignored.
  for (size_t i = 0; i < key.size() && i < 3; ++i) s->Bind(static_cast<int>(i + 1), TDbValue::Of(key[i]));
  if (!s->Step()) return {};  // deleted in the same save
  std::string supplier = s->Column(0).AsText(), model = s->Column(1).AsText();
  std::string approved = s->Column(2).AsText(), main = s->Column(3).AsText();
  std::string sample = s->Column(4).AsText(), effective = s->Column(5).AsText(), expiry = s->Column(6).AsText();
  // The order of the checks decides which refusal is reported: required fields first, then the
  // supplier, the flags, the dates and the combinations.
  if (Blank(supplier)) return "MH002 (the manufacturer) is required";
  if (Blank(model)) return "MH003 (the approved model) is required";
  if (Blank(sample)) return "MH007 (the sample date) is required";
  // The count is checked before the status, because for a missing supplier the status subquery
  // yields null.
  if (s->Column(8).AsInt() == 0) return "supplier " + supplier + " does not exist";
  if (s->Column(7).AsText() == "3") return "supplier " + supplier + " is blocked (status 3)";
  for (const auto& [name, flag] : {std::pair{"MH004", approved}, std::pair{"MH005", main}})
    if (flag != "Y" && flag != "N") return std::string(name) + " must be Y or N, not \"" + flag + "\"";
  // An empty date passes here; whether a date may be empty is decided by the approval checks
  // below.
  for (const auto& [name, date] : {std::pair{"MH007", sample}, std::pair{"MH008", effective}, std::pair{"MH009", expiry}})
    if (!date.empty() && !IsCalendarDate(date)) return std::string(name) + " \"" + date + "\" is not a date (yyyymmdd)";
  if (approved == "Y" && effective.empty()) return "an approved line needs MH008 (the effective date)";
  if (approved == "N" && (effective.empty() || expiry.empty()))
    return "a line not approved needs MH008 and MH009 (the effective and expiry dates)";
  if (approved == "N" && main == "Y") return "a line not approved cannot be the main source (MH005)";
  // Both dates have passed IsCalendarDate by now, and effective cannot be empty, so comparing them
  // as text orders them by date.
  if (!expiry.empty() && expiry <= effective)
    return "the expiry date " + expiry + " is not after the effective date " + effective;
  return {};
}

std::string ApprovedManufacturerItemRefusal(TDbConnection& db, const std::string& item) {
  auto s = db.Prepare("SELECT count(*) FROM INVMH WHERE MH001=? AND MH005='Y'");
  s->Bind(1, TDbValue::Of(item));
  // Refuses only when more than one line has MH005 set to 'Y'; no row at all gives "".
  if (s->Step() && s->Column(0).AsInt() > 1) return "an item may have at most one main source";
  return {};
}
