/*
 * Maps the interface code page to a locale and installs Qt's matching translation: 950 gives
 * traditional Chinese (Taiwan), 437 US English, and every other code page simplified Chinese.
 */
#include "host/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QLocale InterfaceLocale(unsigned uiCodePage) {
  if (uiCodePage == 950) return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
  if (uiCodePage == 437) return QLocale(QLocale::English, QLocale::UnitedStates);
  return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
}

TQtTexts::TQtTexts(unsigned uiCodePage) {
  if (uiCodePage == 437 || !QCoreApplication::instance()) return;
  auto translator = std::make_unique<QTranslator>();
  // A failed load keeps no translator, so Loaded() is false and the destructor removes nothing.
  if (!translator->load(InterfaceLocale(uiCodePage), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return;
  QCoreApplication::installTranslator(translator.get());
  FTranslator = std::move(translator);
}

TQtTexts::~TQtTexts() {
  if (FTranslator && QCoreApplication::instance()) QCoreApplication::removeTranslator(FTranslator.get());
}
