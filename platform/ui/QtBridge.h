// The visual layer's own meeting point with Qt: text conversion by code page,
// fonts and colours, and bitmaps' pixels. Only the layer's .cpp files
// include it; the public headers stay free of Qt.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include <string_view>

#include "platform/sys/CodePages.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphics.h"

// Bytes in codePage as Qt text, and back.
QString ToQString(std::string_view bytes, unsigned codePage);
AnsiString FromQString(const QString& text, unsigned codePage);

QFont ToQFont(const TFont& font);
QColor ToQColor(TColor color);

struct TBitmap::TData {
  QImage Image;
};

inline QImage& ImageOf(const TBitmap& bitmap) { return bitmap.Data().Image; }

// The short part of a hint ("short|long").
AnsiString ShortHint(const AnsiString& hint);

class QObject;
class TControl;
class TWinControl;

// Creates the Qt application object when the host has not, and installs the
// visual layer's event router. Safe to call any number of times.
void EnsureQtApplication();

// Nesting depth of dispatches from the event loop; widgets freed inside one
// are deleted once the event loop regains control, never under Qt's feet.
int DispatchDepth();
// Deletes a control's widget now, or later when inside a dispatch.
void DisposeWidget(QWidget* widget);

// The event router keeps pointers to controls (hint, mouse capture); it
// forgets them here when a control goes away.
void RouterForget(TControl* control);

// Virtual key codes <-> Qt keys.
Word QtKeyToVk(int qtKey, Qt::KeyboardModifiers modifiers);
int VkToQtKey(Word vk);
TShiftState ShiftFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton);
Qt::KeyboardModifiers QtFromShift(TShiftState shift);

Qt::CursorShape CursorShape(TCursor cursor);

// The screen's menu font changed: every menu shows its texts again.
void RefreshAllMenus();

class TImageList;
// Image index of an image list (a null image out of range).
QImage ImageListImage(const TImageList& list, int index);
