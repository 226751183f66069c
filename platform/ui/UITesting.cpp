#include "platform/ui/UITesting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QGuiApplication>

#include "platform/ui/Dialogs.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/wwDBGrid.h"

// Qt's own entry points for input from the window system (exported by
// Qt GUI for exactly this use: input that behaves as a real device's).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text, bool autorep, ushort count);
Q_GUI_EXPORT void qt_handleMouseEvent(QWindow* window, const QPointF& local, const QPointF& global,
                                      Qt::MouseButtons state, Qt::MouseButton button, QEvent::Type type,
                                      Qt::KeyboardModifiers modifiers, int timestamp);
QT_END_NAMESPACE

namespace {

quint64 gEventTime = 1;
// Milliseconds between two separate clicks: more than any double-click time.
const int kApart = 5000;

// The text a key types, as a keyboard gives it.
QString KeyText(Word key, TShiftState shift) {
  if (shift.Contains(ssAlt)) return QString();
  if (key >= 'A' && key <= 'Z') {
    if (shift.Contains(ssCtrl)) return QString(QChar(key - 'A' + 1));
    return QString(QChar(shift.Contains(ssShift) ? key : key + 32));
  }
  if (shift.Contains(ssCtrl)) return QString();
  if (key >= '0' && key <= '9') return QString(QChar(key));
  if (key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) return QString(QChar('0' + (key - VK_NUMPAD0)));
  switch (key) {
    case VK_SPACE: return QStringLiteral(" ");
    case VK_RETURN: return QStringLiteral("\r");
    case VK_ESCAPE: return QString(QChar(27));
    case VK_TAB: return QStringLiteral("\t");
    case VK_BACK: return QStringLiteral("\b");
    case VK_MULTIPLY: return QStringLiteral("*");
    case VK_ADD: return QStringLiteral("+");
    case VK_SUBTRACT: return QStringLiteral("-");
    case VK_DECIMAL: return QStringLiteral(".");
    case VK_DIVIDE: return QStringLiteral("/");
    case VK_OEM_COMMA: return QStringLiteral(",");
    case VK_OEM_MINUS: return QStringLiteral("-");
    case VK_OEM_PERIOD: return QStringLiteral(".");
    case VK_OEM_2: return QStringLiteral("/");
    case VK_OEM_1: return QStringLiteral(";");
    case VK_OEM_PLUS: return shift.Contains(ssShift) ? QStringLiteral("+") : QStringLiteral("=");
    default: return QString();
  }
}

// The window the keyboard's input goes to, as a window system chooses it:
// the focused window, else the modal one, else the active one.
QWindow* InputWindow() {
  if (QWindow* window = QGuiApplication::focusWindow()) return window;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal->windowHandle();
  if (QWidget* active = QApplication::activeWindow()) return active->windowHandle();
  return nullptr;
}

void WindowKey(QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  // What the window system already said (a window activated again after a
  // box) comes before the next key, as it does for a typing user.
  QCoreApplication::processEvents();
  QWindow* window = InputWindow();
  if (!window) {
    qWarning("input: no active window takes the key %x", qtKey);
    return;
  }
  qt_handleKeyEvent(window, type, qtKey, modifiers, text, false, 1);
  QCoreApplication::processEvents();
}

void WindowKeyClick(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  WindowKey(QEvent::KeyPress, qtKey, modifiers, text);
  WindowKey(QEvent::KeyRelease, qtKey, modifiers, text);
}

// The code page of the control that has the keyboard now.
int FocusedCodePage() {
  QWidget* focus = QApplication::focusWidget();
  for (TControl* c = focus ? TControl::FromWidget(focus) : nullptr; c; c = c->Parent()) {
    if (auto* win = dynamic_cast<TWinControl*>(c)) return win->TextCodePage();
  }
  return CP_ACP;
}

// A mouse event at a point of widget, delivered to its window as the window
// system does: the window finds the widget under the point itself.
void WindowMouse(QWidget* widget, QPoint local, QEvent::Type type, Qt::MouseButtons state, Qt::MouseButton button,
                 Qt::KeyboardModifiers modifiers, int after = 1) {
  QWidget* top = widget->window();
  QWindow* window = top->windowHandle();
  if (!window) {
    qWarning("input: the window of the clicked control is not shown");
    return;
  }
  QPoint inWindow = widget->mapTo(top, local);
  gEventTime += after;
  qt_handleMouseEvent(window, inWindow, window->mapToGlobal(inWindow), state, button, type, modifiers,
                      static_cast<int>(gEventTime));
  QCoreApplication::processEvents();
}

// A user clicks into a window that is not active: the window system
// activates it first (unless a modal window blocks it).
void ActivateForClick(QWidget* widget) {
  QWidget* top = widget->window();
  if (top->isActiveWindow() || QApplication::activeModalWidget()) return;
  top->activateWindow();
  QCoreApplication::processEvents();
}

}  // namespace

TUiTester::TUiTester(TFailure onFailure)
    : FOnFailure(std::move(onFailure)), FAlive(std::make_shared<bool>(true)) {
  EnsureQtApplication();
  FPreviousObserver = SetModalObserver(this);
  FPreviousBoxes = InstallQtMessageBoxes();
}

TUiTester::~TUiTester() {
  *FAlive = false;
  SetModalObserver(FPreviousObserver);
  SetMessageBoxHandler(FPreviousBoxes);
  if (!FAnswers.empty()) {
    FOnFailure(std::to_string(FAnswers.size()) + " answer(s) for modal dialogs were never used");
  }
}

void TUiTester::AnswerModal(int modalResult) {
  FAnswers.push_back([modalResult](TForm* dialog) { dialog->SetModalResult(modalResult); });
}

void TUiTester::AnswerWithButton(const AnsiString& buttonName) {
  TFailure fail = FOnFailure;
  FAnswers.push_back([buttonName, fail](TForm* dialog) {
    auto* button = dynamic_cast<TControl*>(dialog->FindComponent(buttonName));
    if (!button) {
      fail("the dialog \"" + dialog->Caption() + "\" has no button " + buttonName);
      return;
    }
    Click(button);
  });
}

void TUiTester::AnswerModal(TAction action) { FAnswers.push_back(std::move(action)); }

void TUiTester::ModalStarted(TForm* form) {
  TShownDialog shown;
  shown.ClassName = form->ClassInfo().Name();
  shown.Caption = form->Caption();
  if (auto* message = dynamic_cast<TMessageForm*>(form)) shown.Text = message->MessageLabel()->Caption();
  FShown.push_back(shown);
  HWND handle = form->Handle();
  int serial = ++FSerial;
  FOpen.push_back({handle, FShown.size() - 1, serial});
  std::shared_ptr<bool> alive = FAlive;

  if (!FAnswers.empty()) {
    TAction action = std::move(FAnswers.front());
    FAnswers.pop_front();
    QTimer::singleShot(0, qApp, [alive, handle, action] {
      if (!*alive) return;
      // The window system's activation of the dialog comes first, as a user
      // answers a window once it has the keyboard.
      QCoreApplication::processEvents();
      auto* dialog = dynamic_cast<TForm*>(FindControl(handle));
      if (dialog && dialog->Modal()) DispatchBoundary([&] { action(dialog); });
    });
  }
  QTimer::singleShot(FWatchdog, qApp, [this, alive, handle, serial] {
    if (!*alive) return;
    bool open = std::any_of(FOpen.begin(), FOpen.end(), [serial](const TOpenDialog& d) { return d.Serial == serial; });
    auto* dialog = dynamic_cast<TForm*>(FindControl(handle));
    if (!open || !dialog || !dialog->Modal()) return;
    FOnFailure("the modal dialog \"" + dialog->Caption() + "\" was not answered");
    dialog->EndModal(mrCancel);
  });
}

void TUiTester::ModalEnded(TForm* form) {
  HWND handle = form->Handle();
  for (auto it = FOpen.rbegin(); it != FOpen.rend(); ++it) {
    if (it->Handle != handle) continue;
    FShown[it->Index].Result = form->ModalResult();
    FOpen.erase(std::next(it).base());
    break;
  }
}

void TUiTester::Key(Word key, TShiftState shift) {
  int qtKey = VkToQtKey(key);
  Qt::KeyboardModifiers modifiers = QtFromShift(shift);
  if (key >= VK_NUMPAD0 && key <= VK_DIVIDE) modifiers |= Qt::KeypadModifier;
  WindowKeyClick(qtKey, modifiers, KeyText(key, shift));
}

void TUiTester::Type(const AnsiString& text) {
  QString characters = ToQString(text, FocusedCodePage());
  for (QChar ch : characters) {
    int qtKey = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    if (ch.isLetter() && ch.unicode() < 128) {
      qtKey = ch.toUpper().unicode();
      if (ch.isUpper()) modifiers = Qt::ShiftModifier;
    } else if (ch.unicode() >= 0x20 && ch.unicode() < 0x7f) {
      qtKey = ch.unicode();  // digits and punctuation: Qt's key codes are their characters
    }
    WindowKeyClick(qtKey, modifiers, QString(ch));
  }
}

void TUiTester::Click(TControl* control) {
  QWidget* widget = control->Widget();
  if (!widget) return;
  ClickAt(control, widget->width() / 2, widget->height() / 2);
}

void TUiTester::ClickAt(TControl* control, int x, int y, TShiftState shift) {
  QPointer<QWidget> widget = control->Widget();
  if (!widget) return;
  ActivateForClick(widget);
  Qt::KeyboardModifiers modifiers = QtFromShift(shift);
  QPoint local(x, y);
  WindowMouse(widget, local, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, modifiers, kApart);
  if (widget) WindowMouse(widget, local, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, modifiers);
}

void TUiTester::DoubleClickAt(TControl* control, int x, int y) {
  QPointer<QWidget> widget = control->Widget();
  if (!widget) return;
  ActivateForClick(widget);
  QPoint local(x, y);
  WindowMouse(widget, local, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, kApart);
  if (!widget) return;
  WindowMouse(widget, local, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  // The second press follows at once: a double click.
  if (widget) WindowMouse(widget, local, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  if (widget) WindowMouse(widget, local, QEvent::MouseButtonRelease, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
}

void TUiTester::ClickToFocus(TWinControl* control) {
  // Where the keyboard is once the window system has said what it had to.
  QCoreApplication::processEvents();
  QWidget* focus = QApplication::focusWidget();
  const bool windowActive = control->Widget() && control->Widget()->window()->isActiveWindow();
  for (TControl* c = focus && windowActive ? TControl::FromWidget(focus) : nullptr; c; c = c->Parent()) {
    if (c == control) return;
  }
  // A grid takes the click on its current cell, which leaves the cell
  // where it is; a grid showing no cell, on its top-left corner.
  if (auto* grid = dynamic_cast<TwwDBGrid*>(control)) {
    TRect cell = grid->CurrentCellRect();
    if (cell.Width() > 0) {
      ClickAt(grid, (cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
    } else {
      ClickAt(grid, 1, 1);
    }
    return;
  }
  Click(control);
}

TForm* TUiTester::ActiveForm() {
  QWindow* window = InputWindow();
  if (!window) return nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->windowHandle() == window) return dynamic_cast<TForm*>(TControl::FromWidget(top));
  }
  return nullptr;
}

void TUiTester::ProcessEvents() { Application->ProcessMessages(); }

bool TUiTester::SaveScreenshot(TControl* control, const AnsiString& path) {
  ProcessEvents();
  QWidget* widget = control->Widget();
  if (!widget) return false;
  QString file = ToQString(path, CP_ACP);
  QDir().mkpath(QFileInfo(file).absolutePath());
  return widget->grab().save(file, "PNG");
}
