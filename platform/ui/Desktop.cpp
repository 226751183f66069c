/*
 * Gives forms the desktop's services through Qt, and each entry point first makes sure the Qt
 * application exists. Clipboard text crosses as bytes in the system code page. ShellOpen hands a
 * non-empty target to the replaceable handler kept in a function-local static, or, when that
 * handler is empty, asks the desktop to open the target as a URL or as a local file.
 */
#include "platform/ui/Desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>
#include <QUrl>

#include "platform/ui/QtBridge.h"

namespace {

TShellOpenHandler& ShellHandler() {
  static TShellOpenHandler handler;
  return handler;
}

}  // namespace

void Beep() {
  EnsureQtApplication();
  QApplication::beep();
}

AnsiString TClipboard::AsText() const {
  EnsureQtApplication();
  return FromQString(QGuiApplication::clipboard()->text(), CP_ACP);
}

void TClipboard::SetAsText(const AnsiString& text) {
  EnsureQtApplication();
  QGuiApplication::clipboard()->setText(ToQString(text, CP_ACP));
}

bool TClipboard::HasText() const {
  EnsureQtApplication();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

void TClipboard::Clear() {
  EnsureQtApplication();
  QGuiApplication::clipboard()->clear();
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

bool ShellOpen(const AnsiString& target) {
  if (target.empty()) return false;
  if (ShellHandler()) return ShellHandler()(target);
  EnsureQtApplication();
  QString text = ToQString(target, CP_ACP);
  // "scheme:" with a scheme of two letters or more is an address; anything
  // else is a path.
  QUrl url(text);
  // For example, a target with the scheme "http" opens as an address, while "C:/data/a.txt" has
  // the one-letter scheme "C" and opens as a local file.
  bool address = url.isValid() && url.scheme().size() > 1;
  return QDesktopServices::openUrl(address ? url : QUrl::fromLocalFile(text));
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
  // Moving out empties the stored handler only until the next line assigns the new one.
  TShellOpenHandler previous = std::move(ShellHandler());
  ShellHandler() = std::move(handler);
  return previous;
}
