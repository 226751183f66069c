// The GB <-> Big5 character conversion behind the code converter: a text of
// code page 936 is decoded, turned from simplified into traditional Chinese
// (Taiwan standard, character by character and the standard phrases only;
// the vocabulary conversions that would rewrite words in data are never
// used) and encoded into code page 950, or the other way round.
//
// The conversion data is opened once per process and shared by every
// translator; converting is thread-safe.
#pragma once

#include <memory>
#include <string_view>

#include "platform/sys/Exceptions.h"
#include "platform/sys/SysTypes.h"

class TConversionLibrary;

// What happens to a character the target code page lacks.
enum class TLossPolicy {
  Replace,  // it becomes "?" (for texts that are only shown)
  Raise,    // EConvertError, nothing converted (for texts that are stored)
};

class TTranslator {
 public:
  // The two standard conversions ("s2tw.json" and "tw2s.json"). Raises
  // Exception "Load Library %s Error!" naming a configuration that cannot be
  // opened.
  TTranslator();
  // Other configurations, by file name or path (tests, tools).
  TTranslator(const AnsiString& toBig5Config, const AnsiString& toGBConfig);
  TTranslator(const TTranslator&) = delete;
  TTranslator& operator=(const TTranslator&) = delete;

  // 936 text to 950 text and back. Bytes below 80h pass unchanged.
  AnsiString GBtoBIG5(std::string_view text, TLossPolicy loss = TLossPolicy::Replace) const;
  AnsiString BIG5toGB(std::string_view text, TLossPolicy loss = TLossPolicy::Replace) const;

 private:
  // The opened conversions ("the library"), shared process-wide.
  std::shared_ptr<const TConversionLibrary> FLibrary;
};
