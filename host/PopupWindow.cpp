#include "host/PopupWindow.h"

#include <QKeyEvent>

namespace {

bool IsEscOrEnter(const QEvent* event) {
  auto* key = static_cast<const QKeyEvent*>(event);
  if (key->modifiers() & ~(Qt::KeypadModifier)) return false;
  return key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

}  // namespace

THostPopup::THostPopup(QWidget* owner) : QDialog(nullptr), FOwner(owner ? owner->window() : nullptr) {
  if (FOwner) connect(FOwner, &QObject::destroyed, this, &QDialog::reject);
}

bool THostPopup::event(QEvent* event) {
  // Claiming the override keeps Esc and Enter away from every shortcut
  // (the owner's included): they arrive here as key presses.
  if (event->type() == QEvent::ShortcutOverride && IsEscOrEnter(event)) {
    event->accept();
    return true;
  }
  return QDialog::event(event);
}

void THostPopup::keyPressEvent(QKeyEvent* event) {
  if (!IsEscOrEnter(event)) {
    QDialog::keyPressEvent(event);
    return;
  }
  event->accept();
  if (event->key() == Qt::Key_Escape)
    reject();
  else
    DefaultAction();
}
