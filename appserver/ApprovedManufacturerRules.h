// What a saved approved-manufacturer line of program AMLM01 must hold,
// whatever client sent it: the rules its form checks before a post and a
// save, kept by the server too.
//
// - the manufacturer (MH002), the approved model (MH003) and the sample date
//   (MH007) are given;
// - the supplier exists and is not blocked (status "3"); status "2" is
//   allowed here: the current host's client refuses it, the older host's
//   accepts it after a warning, and the server cannot tell them apart;
// - "approved" (MH004) and "main source" (MH005) are "Y" or "N";
// - the dates (MH007, MH008, MH009) are real calendar dates "yyyymmdd" when
//   given;
// - an approved line has an effective date (MH008); a line not approved has
//   both the effective and the expiry date (MH009) and is not the main
//   source;
// - an expiry date lies after the effective date (compared as "yyyymmdd"
//   texts; equal dates are refused);
// - an item has at most one main source.
#pragma once

#include <string>
#include <vector>

class TDbConnection;

// Whether text is a date "yyyymmdd" of the calendar.
bool IsCalendarDate(const std::string& text);
// The refusal of the stored line with this key (MH001, MH002, MH003), or ""
// when it keeps the rules.
std::string ApprovedManufacturerLineRefusal(TDbConnection& db, const std::vector<std::string>& key);
// The refusal of the item's lines taken together, or "".
std::string ApprovedManufacturerItemRefusal(TDbConnection& db, const std::string& item);
