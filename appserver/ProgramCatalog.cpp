/*
 * Defines the single program the server serves (AMLM01, head table INVMB with lines in INVMH, each
 * joined left to PURMA for a supplier name column) and answers lookups over it. Programs() builds
 * the list once, on first use. FindProgram returns a pointer into that static vector, so the
 * pointer stays valid for the life of the process. ReadableTables merges every program's readable
 * tables into one set without duplicates.
 */
#include "appserver/ProgramCatalog.h"

#include "appserver/ApprovedManufacturerRules.h"
#include "appserver/ServerText.h"

namespace {

TProgramDef ApprovedManufacturers() {
  TProgramDef p;
  p.Code = "AMLM01";
  p.HeadTable = "INVMB";
  p.HeadKey = "MB001";
  p.HeadJoinColumn = "PURMA.MA002";
  p.HeadJoinAlias = "MA002C";
  p.HeadJoinOn = "LEFT JOIN PURMA ON PURMA.MA001=INVMB.MB032";
  // HeadSelect is built from HeadJoinOn, so HeadJoinOn must be assigned first; the same holds for
  // LineSelect below.
  p.HeadSelect = "SELECT INVMB.*, PURMA.MA002 AS MA002C FROM INVMB " + p.HeadJoinOn;
  p.LineTable = "INVMH";
  p.LineKey = "MH001,MH002,MH003";
  p.LineLink = "MH001";
  p.LineJoinColumn = "PURMA.MA002";
  p.LineJoinAlias = "MH002C";
  p.LineJoinOn = "LEFT JOIN PURMA ON PURMA.MA001=INVMH.MH002";
  p.LineSelect = "SELECT INVMH.*, PURMA.MA002 AS MH002C FROM INVMH " + p.LineJoinOn;
  p.HeadWritable = {"FLAG", "MODIFIER", "MODI_DATE"};
  // What the program's conditions, colour rules and server functions read.
  p.Readable.Tables = {"INVMB", "INVMH", "PURMA", "ADMMB", "ADMNH", "ADMMR", "ADMMQ", "ADMTK", "ADMTL",
                       "ADMTJ", "ATTACH", "WARRANT", "CMSMF", "SGSMC", "SGSME", "SGJOBQUE", "QMRMB"};
  // The saved-data rules are plain function pointers; a program that leaves them null has none.
  p.LineRefusal = ApprovedManufacturerLineRefusal;
  p.HeadRefusal = ApprovedManufacturerItemRefusal;
  return p;
}

const std::vector<TProgramDef>& Programs() {
  // A function-local static is initialised once, even under concurrent first calls.
  static const std::vector<TProgramDef> programs = {ApprovedManufacturers()};
  return programs;
}

}  // namespace

std::set<std::string> ReadableTables() {
  std::set<std::string> tables;
  for (const TProgramDef& p : Programs()) tables.insert(p.Readable.Tables.begin(), p.Readable.Tables.end());
  return tables;
}

const TProgramDef* FindProgram(std::string_view code) {
  // Codes are compared ignoring case, so "amlm01" finds AMLM01.
  for (const TProgramDef& p : Programs())
    if (SameText(p.Code, code)) return &p;
  return nullptr;
}
