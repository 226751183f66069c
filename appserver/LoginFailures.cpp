/*
 * Keeps per-name failure counts behind one mutex. Fail adds a failure and stamps its time, and
 * Count answers it; both treat an entry idle longer than kForgetAfter as zero. MakeRoom runs only
 * from Fail, which already holds the lock.
 */
#include "appserver/LoginFailures.h"

#include <algorithm>

int TLoginFailures::Count(const std::string& name, TClock::time_point now) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FEntries.find(name);
  if (it == FEntries.end()) return 0;
  // A stale entry is erased here instead of answered, so reading also shrinks the table.
  if (now - it->second.Last > kForgetAfter) {
    FEntries.erase(it);
    return 0;
  }
  return it->second.Failures;
}

void TLoginFailures::Fail(const std::string& name, TClock::time_point now) {
  std::lock_guard<std::mutex> guard(FLock);
  auto it = FEntries.find(name);
  if (it == FEntries.end()) {
    if (FEntries.size() >= kMaxEntries) MakeRoom(now);
    it = FEntries.emplace(name, TEntry{}).first;
  } else if (now - it->second.Last > kForgetAfter) {
    it->second.Failures = 0;
  }
  ++it->second.Failures;
  it->second.Last = now;
}

void TLoginFailures::MakeRoom(TClock::time_point now) {
  std::erase_if(FEntries, [now](const auto& entry) { return now - entry.second.Last > kForgetAfter; });
  // Expired entries go first; only if none expired is the entry with the oldest last failure
  // removed, freeing room for one.
  if (FEntries.size() < kMaxEntries) return;
  auto oldest = std::min_element(FEntries.begin(), FEntries.end(),
                                 [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; });
  FEntries.erase(oldest);
}

void TLoginFailures::Clear(const std::string& name) {
  std::lock_guard<std::mutex> guard(FLock);
  FEntries.erase(name);
}

void TLoginFailures::Reset() {
  std::lock_guard<std::mutex> guard(FLock);
  FEntries.clear();
}

size_t TLoginFailures::Size() const {
  std::lock_guard<std::mutex> guard(FLock);
  return FEntries.size();
}
