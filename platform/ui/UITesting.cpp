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

#include "platform/ui/Dialogs.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"

namespace {

quint64 gEventTime = 1;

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

// Where the keyboard's input goes for target's window.
QWidget* KeyReceiver(TWinControl* target) {
  TForm* form = GetParentForm(target);
  QWidget* focus = QApplication::focusWidget();
  if (form && focus && focus->window() == form->Widget()) return focus;
  return form ? form->Widget() : target->Widget();
}

void SendKey(QWidget* receiver, QEvent::Type type, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text) {
  QKeyEvent event(type, qtKey, modifiers, text);
  event.setTimestamp(++gEventTime);
  QApplication::sendEvent(receiver, &event);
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

void TUiTester::PressKey(TWinControl* target, Word key, TShiftState shift) {
  if (target != GetParentForm(target) && target->CanFocus() && !target->Focused()) target->SetFocus();
  int qtKey = VkToQtKey(key);
  Qt::KeyboardModifiers modifiers = QtFromShift(shift);
  if (key >= VK_NUMPAD0 && key <= VK_DIVIDE) modifiers |= Qt::KeypadModifier;
  QString text = KeyText(key, shift);
  QPointer<QWidget> receiver = KeyReceiver(target);
  SendKey(receiver, QEvent::KeyPress, qtKey, modifiers, text);
  // The key comes up wherever the focus is now.
  QWidget* release = QApplication::focusWidget();
  if (!release) release = receiver;
  if (release) SendKey(release, QEvent::KeyRelease, qtKey, modifiers, text);
}

void TUiTester::TypeText(TWinControl* target, const AnsiString& text) {
  if (target != GetParentForm(target) && target->CanFocus() && !target->Focused()) target->SetFocus();
  QString characters = ToQString(text, target->TextCodePage());
  for (QChar ch : characters) {
    QPointer<QWidget> receiver = KeyReceiver(target);
    int qtKey = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;
    if (ch.isLetter() && ch.unicode() < 128) {
      qtKey = ch.toUpper().unicode();
      if (ch.isUpper()) modifiers = Qt::ShiftModifier;
    } else if (ch.isDigit() && ch.unicode() < 128) {
      qtKey = ch.unicode();
    } else if (ch == QLatin1Char(' ')) {
      qtKey = Qt::Key_Space;
    }
    SendKey(receiver, QEvent::KeyPress, qtKey, modifiers, QString(ch));
    if (receiver) SendKey(receiver, QEvent::KeyRelease, qtKey, modifiers, QString(ch));
  }
}

void TUiTester::Click(TControl* control) {
  QPointer<QWidget> widget = control->Widget();
  if (!widget) return;
  QPointF local = QRectF(widget->rect()).center();
  QPointF global = widget->mapToGlobal(local);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  press.setTimestamp(++gEventTime);
  QApplication::sendEvent(widget, &press);
  if (!widget) return;
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  release.setTimestamp(++gEventTime);
  QApplication::sendEvent(widget, &release);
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
