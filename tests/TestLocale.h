// A locale whose decimal separator is a comma, built with the tests into the
// build folder (tests/CMakeLists.txt): the process formats and reads numbers
// by it for the lifetime of a TCommaDecimalLocale, as a program does once Qt has set the
// locale from a user's environment.
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

class TCommaDecimalLocale {
 public:
  TCommaDecimalLocale() {
    FSaved = std::setlocale(LC_NUMERIC, nullptr);
    ::setenv("LOCPATH", VELMORA_TEST_LOCALES, 1);
    FActive = std::setlocale(LC_NUMERIC, "comma.UTF-8") != nullptr;
  }
  ~TCommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, FSaved.c_str());
    ::unsetenv("LOCPATH");
  }
  TCommaDecimalLocale(const TCommaDecimalLocale&) = delete;
  TCommaDecimalLocale& operator=(const TCommaDecimalLocale&) = delete;

  // Whether the locale is in force (the C library formats 1.5 as "1,5").
  bool Active() const { return FActive && std::localeconv()->decimal_point == std::string(","); }

 private:
  std::string FSaved;
  bool FActive = false;
};
