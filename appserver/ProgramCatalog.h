// What the server knows about each program it serves: its tables, keys and
// queries (the server values sent at connection) and the tables its clients
// may read through conditions and server functions.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/Database.h"

struct TProgramDef {
  std::string Code;
  std::string HeadTable, HeadKey, HeadSelect;  // M11_*
  std::string LineTable, LineKey, LineSelect;  // D11_*
  std::string LineLink;  // line column holding the head key
  std::string HeadJoinColumn, HeadJoinAlias;   // PURMA.MA002 -> MA002C
  std::string LineJoinColumn, LineJoinAlias;   // PURMA.MA002 -> MH002C
  std::string HeadJoinOn, LineJoinOn;
  // Head columns a save may change: the head travels with its changed lines
  // only to carry its new version and modifier.
  std::vector<std::string> HeadWritable;
  TReadPolicy Readable;
  int MaxRecord = 40;
  // The program's rules on saved data: the refusal of a stored line (by its
  // key values) and of a head's lines together; "" when kept.
  std::string (*LineRefusal)(TDbConnection& db, const std::vector<std::string>& lineKey) = nullptr;
  std::string (*HeadRefusal)(TDbConnection& db, const std::string& headKey) = nullptr;
};

// The definition of a program (code compared ignoring case), or null.
const TProgramDef* FindProgram(std::string_view code);
// Every table some program's clients may read.
std::set<std::string> ReadableTables();
