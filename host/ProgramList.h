// The programs an installation offers: the program list file (programs.ini
// in the installation folder) with one section per program code:
//
//     [AMLM01]
//     Caption=品号认可制造商维护          ; UTF-8
//     CaptionEnglish=Item Approved Manufacturers
//     PluginCurrent=plugins/Amlm01C_current/libAmlm01C.so
//     PluginOlder=plugins/Amlm01C_older/libAmlm01C.so
//     ForbiddenModes=1,7,13
//
// A relative plug-in path lies below the list file's folder. The current
// host generation (DependencyVersion 8000) loads PluginCurrent, the older one
// (7000-7099) PluginOlder. ForbiddenModes are open modes the program must
// never be opened in (modes that would add a record the program forbids).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

enum class THostGeneration { Current, Older };

struct TProgramEntry {
  std::string Code;        // upper case
  std::string Caption;     // UTF-8
  std::string CaptionEnglish;
  std::string PluginCurrent, PluginOlder;  // absolute paths once loaded
  std::set<int> ForbiddenModes;

  const std::string& Plugin(THostGeneration generation) const {
    return generation == THostGeneration::Current ? PluginCurrent : PluginOlder;
  }
  bool Forbids(int mode) const { return ForbiddenModes.count(mode) != 0; }
};

class TProgramList {
 public:
  // Reads the list file; answers false (the list stays empty) when it cannot
  // be read. Sections without a plug-in for either generation are kept: the
  // program then fails to open with "library does not load".
  bool LoadFile(const std::string& path);
  void Add(TProgramEntry entry);
  // The entry of a program code (ignoring case), or null.
  const TProgramEntry* Find(const std::string& code) const;
  const std::vector<TProgramEntry>& Entries() const { return FEntries; }

 private:
  std::vector<TProgramEntry> FEntries;
};

// The host's rights bits for SetOpenMode from a user's rights text
// ("program,P1,P2,P3,P4,P5"): from P3, add ← position 9, delete ← 3,
// modify ← 2, print ← 6, confirm ← 4, undo confirm ← 5, invalidate ← 12
// (1-based positions holding "Y"); query is always granted.
int HostRightsBits(const std::string& rightsText);
