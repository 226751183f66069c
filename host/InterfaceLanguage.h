// The language of the work center's interface, from its code page (936
// simplified Chinese, 950 traditional Chinese, 437 English): the locale its
// calendars name months and weekdays in, and Qt's own texts (standard
// buttons, the edit menu of text boxes) in that language, so that no English
// text shows in a Chinese interface.
#pragma once

#include <QLocale>
#include <memory>

class QTranslator;

QLocale InterfaceLocale(unsigned uiCodePage);

// Installs Qt's translations of the interface language into the running
// application while it exists (nothing for English, nothing without an
// application, nothing when the translations are not installed).
class TQtTexts {
 public:
  explicit TQtTexts(unsigned uiCodePage);
  ~TQtTexts();
  TQtTexts(const TQtTexts&) = delete;
  TQtTexts& operator=(const TQtTexts&) = delete;

  bool Loaded() const { return FTranslator != nullptr; }

 private:
  std::unique_ptr<QTranslator> FTranslator;
};
