/*
 * Converts text between the 936 and 950 code pages through UTF-8 with OpenCC, using one converter
 * for each direction. Each pair of configuration names is opened once per process and shared by
 * every TTranslator that asks for it. Text that is all ASCII is returned unchanged. When asked,
 * Convert raises if the target code page had to replace characters with "?".
 */
#include "module/language/TranslatorU.h"

#include <opencc/SimpleConverter.hpp>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/sys/CodePages.h"
#include "platform/sys/Format.h"

// The two opened configurations.
class TConversionLibrary {
 public:
  TConversionLibrary(const AnsiString& toBig5, const AnsiString& toGB)
      : FToBig5(Open(toBig5)), FToGB(Open(toGB)) {}

  const opencc::SimpleConverter& ToBig5() const { return *FToBig5; }
  const opencc::SimpleConverter& ToGB() const { return *FToGB; }

 private:
  static std::unique_ptr<opencc::SimpleConverter> Open(const AnsiString& config) {
    try {
      // Every failure, whatever exception type it has, becomes one Exception that carries the
      // configuration name.
      return std::make_unique<opencc::SimpleConverter>(config);
    } catch (...) {
      // OpenCC raises its own exception classes (and, for a broken file, the
      // JSON reader's): all mean the same to the caller.
      throw Exception(Format("Load Library %s Error!", {config}));
    }
  }

  std::unique_ptr<opencc::SimpleConverter> FToBig5;
  std::unique_ptr<opencc::SimpleConverter> FToGB;
};

namespace {

constexpr char kToBig5Config[] = "s2tw.json";
constexpr char kToGBConfig[] = "tw2s.json";

std::shared_ptr<const TConversionLibrary> OpenLibrary(const AnsiString& toBig5, const AnsiString& toGB) {
  static std::mutex lock;
  static std::map<std::pair<AnsiString, AnsiString>, std::shared_ptr<const TConversionLibrary>> opened;
  // The lock is held while opening, so concurrent first uses open each pair only once. If opening
  // throws, the slot stays null and the next call tries again.
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = opened[{toBig5, toGB}];
  if (!slot) slot = std::make_shared<const TConversionLibrary>(toBig5, toGB);
  return slot;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

AnsiString Convert(std::string_view text, unsigned from, unsigned to,
                   const opencc::SimpleConverter& converter, TLossPolicy loss) {
  // ASCII is the same in both code pages, so no conversion is needed.
  if (IsAscii(text)) return AnsiString(text);
  const std::string utf8 = WideToUtf8(AnsiToWide(text, from));
  const WideString converted = Utf8ToWide(converter.Convert(utf8.data(), utf8.size()));
  AnsiString result = WideToAnsi(converted, to);
  if (loss == TLossPolicy::Raise) {
    // Every character the target lacks (and every byte sequence the source
    // could not decode) became a "?" that the text did not hold.
    const auto asked = std::count(converted.begin(), converted.end(), u'?');
    const auto produced = std::count(result.begin(), result.end(), '?');
    // For example, if converted holds 1 "?" and result holds 3, then 3 > 1 and the call raises.
    if (produced > asked)
      throw EConvertError(Format("The text holds characters that code page %d cannot store",
                                 {to}));
  }
  return result;
}

}  // namespace

TTranslator::TTranslator() : TTranslator(kToBig5Config, kToGBConfig) {}

TTranslator::TTranslator(const AnsiString& toBig5Config, const AnsiString& toGBConfig)
    : FLibrary(OpenLibrary(toBig5Config, toGBConfig)) {}

AnsiString TTranslator::GBtoBIG5(std::string_view text, TLossPolicy loss) const {
  // It decodes as 936, converts with the toBig5 configuration and encodes as 950.
  return Convert(text, 936, 950, FLibrary->ToBig5(), loss);
}

AnsiString TTranslator::BIG5toGB(std::string_view text, TLossPolicy loss) const {
  // It decodes as 950, converts with the toGB configuration and encodes as 936.
  return Convert(text, 950, 936, FLibrary->ToGB(), loss);
}
