#include "host/WindowPlacement.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

// A title bar a window manager draws when none is known yet.
const QMargins kUsualFrame(4, 28, 4, 4);
// Room beside the title: the window's icon and its three buttons.
constexpr int kTitleBarButtons = 4 * 28;

QMargins MarginsOf(const QWidget& window) {
  QRect frame = window.frameGeometry();
  QRect client = window.geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

bool HasFrame(const QMargins& margins) { return margins.top() > 0; }

QScreen* ScreenOf(const QWidget& window, const QWidget* owner) {
  if (owner && owner->screen()) return owner->screen();
  if (window.screen()) return window.screen();
  return QGuiApplication::primaryScreen();
}

QSize ClientSize(const QWidget& window) {
  return window.isVisible() || window.testAttribute(Qt::WA_Resized) ? window.size() : window.sizeHint();
}

}  // namespace

QMargins FrameMargins(const QWidget& window) {
  if (window.isVisible() && HasFrame(MarginsOf(window))) return MarginsOf(window);
  for (QWidget* other : QApplication::topLevelWidgets())
    if (other != &window && other->isVisible() && HasFrame(MarginsOf(*other))) return MarginsOf(*other);
  return kUsualFrame;
}

void FitTitle(QWidget& window) {
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  int needed = QFontMetrics(titleFont).horizontalAdvance(window.windowTitle()) + kTitleBarButtons;
  window.ensurePolished();
  QSize size = ClientSize(window);
  if (size.width() < needed) window.resize(needed, std::max(size.height(), window.minimumSizeHint().height()));
}

namespace {

// Puts window's frame at wanted (its top left), moved and shrunk as little
// as needed to lie inside the available area of screen.
void FitFrameAt(QWidget& window, QPoint wanted, QSize client, const QMargins& frame, const QRect& available) {
  // A window larger than the screen is made to fit where it can shrink.
  client = client.boundedTo(available.size().shrunkBy(frame)).expandedTo(window.minimumSize());
  QSize outer = client.grownBy(frame);
  // The right and bottom edges first, so that the title bar (top left)
  // stays on screen when the window is larger than the screen.
  wanted.setX(std::max(available.left(), std::min(wanted.x(), available.right() + 1 - outer.width())));
  wanted.setY(std::max(available.top(), std::min(wanted.y(), available.bottom() + 1 - outer.height())));
  // The client area goes below and beside the frame (the frame itself may
  // not be known yet, before the window manager has framed the window).
  window.setGeometry(QRect(wanted + QPoint(frame.left(), frame.top()), client));
}

}  // namespace

void PlaceOnScreen(QWidget& window, const QWidget* owner) {
  QScreen* screen = ScreenOf(window, owner);
  if (!screen) return;
  QRect available = screen->availableGeometry();
  QMargins frame = FrameMargins(window);
  QSize outer = ClientSize(window).grownBy(frame);
  QRect around = owner && owner->isVisible() ? owner->window()->frameGeometry() : available;
  FitFrameAt(window, around.center() - QPoint(outer.width() / 2, outer.height() / 2), ClientSize(window), frame,
             available);
}

void KeepOnScreen(QWidget& window) {
  QScreen* screen = ScreenOf(window, nullptr);
  if (!screen) return;
  QRect available = screen->availableGeometry();
  QMargins frame = FrameMargins(window);
  QRect outer = window.geometry().marginsAdded(frame);
  if (available.contains(outer)) return;
  FitFrameAt(window, outer.topLeft(), window.size(), frame, available);
}

void PrepareWindow(QWidget& window, const QWidget* owner) {
  FitTitle(window);
  PlaceOnScreen(window, owner);
}
