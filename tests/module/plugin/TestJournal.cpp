#include "tests/module/plugin/TestJournal.h"

#include <dlfcn.h>

std::vector<std::string>& Journal() {
  // Inside a plug-in loaded by the slot-driving host, the journal is the
  // host's, so that the form's events and the host's notifications interleave
  // in one record.
  using TJournalOf = std::vector<std::string>* (*)();
  static const auto hostJournal = reinterpret_cast<TJournalOf>(dlsym(RTLD_DEFAULT, "VelmoraTestJournal"));
  if (hostJournal) return *hostJournal();
  static std::vector<std::string> journal;
  return journal;
}
