// Failed password logins, counted per name (a user name or a peer address)
// for the whole process, so that guessing slows down whichever connection
// the guesses come through.
//
// The table cannot be grown at will: names are as short as the user column
// (longer ones are refused before they are counted), an entry is forgotten
// a quarter of an hour after its last failure, and past a fixed number of
// entries the one whose last failure is oldest makes room.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

class TLoginFailures {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr size_t kMaxEntries = 4096;
  static constexpr std::chrono::minutes kForgetAfter{15};

  int Count(const std::string& name, TClock::time_point now = TClock::now());
  void Fail(const std::string& name, TClock::time_point now = TClock::now());
  void Clear(const std::string& name);
  void Reset();
  size_t Size() const;

 private:
  struct TEntry {
    int Failures = 0;
    TClock::time_point Last;
  };
  void MakeRoom(TClock::time_point now);

  mutable std::mutex FLock;
  std::map<std::string, TEntry> FEntries;
};
