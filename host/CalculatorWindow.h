// The calculator window: an expression line (started from the field's
// value), keys for digits and + − × ÷ ( ) and "=". OK answers the value of
// the expression; an invalid expression or a division by zero keeps the
// window open with a note under the line.
#pragma once

#include "host/PopupWindow.h"

class QLabel;
class QLineEdit;

class TCalculatorWindow : public THostPopup {
 public:
  TCalculatorWindow(QWidget* owner, const QString& start);

  void SetExpression(const QString& text);
  QString Expression() const;
  QString Note() const;
  // Evaluates into the line; answers false (with the note shown) when the
  // expression has no value.
  bool Evaluate();
  // OK: evaluates and closes when the expression has a value.
  void Confirm();
  // The answer once accepted.
  QString Result() const { return FResult; }

 protected:
  void DefaultAction() override { Confirm(); }

 private:
  QLineEdit* FLine;
  QLabel* FNote;
  QString FResult;
};
