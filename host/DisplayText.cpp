/*
 * Converts display text between Chinese script variants with OpenCC when the interface and
 * database code pages form one of two pairs, and otherwise returns text unchanged.
 */
#include "host/DisplayText.h"

#include <opencc/opencc.h>

struct TDisplayText::TConverter {
  explicit TConverter(const char* config) : Converter(config) {}
  opencc::SimpleConverter Converter;
};

TDisplayText::TDisplayText(unsigned uiCodePage, unsigned dbCodePage) {
  const char* config = nullptr;
  if (uiCodePage == 950 && dbCodePage == 936) config = "s2tw.json";
  if (uiCodePage == 936 && dbCodePage == 950) config = "tw2s.json";
  // Any other pair of code pages leaves FConverter empty.
  if (!config) return;
  try {
    FConverter = std::make_unique<TConverter>(config);
  } catch (...) {
    // Without the conversion data the texts show as stored.
    FConverter.reset();
  }
}

TDisplayText::~TDisplayText() = default;

QString TDisplayText::operator()(const QString& text) const {
  // Empty text skips the converter, and a conversion that throws returns the text as given.
  if (!FConverter || text.isEmpty()) return text;
  try {
    return QString::fromStdString(FConverter->Converter.Convert(text.toStdString()));
  } catch (...) {
    return text;
  }
}
