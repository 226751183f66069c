/*
 * Builds the calculator dialog: an expression line, a red note label and a four-column grid of
 * keys whose clicks insert their text, clear the line, evaluate or confirm. Evaluate passes the
 * line's UTF-8 text to Calculate and either writes the formatted value back into the line or shows
 * a note; Confirm evaluates first and stores the line's text as FResult and accepts only when that
 * succeeds.
 */
#include "host/CalculatorWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/Calculator.h"

TCalculatorWindow::TCalculatorWindow(QWidget* owner, const QString& start) : THostPopup(owner) {
  setWindowTitle(QString::fromUtf8("计算器"));
  auto* layout = new QVBoxLayout(this);
  FLine = new QLineEdit(start, this);
  FLine->setAlignment(Qt::AlignRight);
  layout->addWidget(FLine);
  FNote = new QLabel(this);
  FNote->setStyleSheet("color: #b00000");
  layout->addWidget(FNote);
  auto* keys = new QGridLayout;
  // Twenty keys fill four columns row by row, so index 19 ("OK") lands at row 4, column 3.
  const char* const kKeys[] = {"7", "8", "9", "÷", "4", "5", "6", "×", "1", "2", "3", "−",
                               "0", ".", "(", ")", "C", "=", "+", "OK"};
  int index = 0;
  for (const char* key : kKeys) {
    QString text = QString::fromUtf8(key);
    auto* button = new QPushButton(text == "OK" ? QString::fromUtf8("确定") : text, this);
    // Keeps Enter from clicking whichever key last had the focus.
    button->setAutoDefault(false);
    keys->addWidget(button, index / 4, index % 4);
    ++index;
    // The key's text, not its caption, decides the action, so the relabelled OK key still
    // confirms; ÷, × and − are inserted as the characters the parser accepts.
    connect(button, &QPushButton::clicked, this, [this, text] {
      if (text == "=") Evaluate();
      else if (text == "OK") Confirm();
      else if (text == "C") FLine->clear();
      else FLine->insert(text);
      FLine->setFocus();
    });
  }
  layout->addLayout(keys);
  // Only user edits clear the note; Evaluate's own setText does not.
  connect(FLine, &QLineEdit::textEdited, this, [this] { FNote->clear(); });
}

void TCalculatorWindow::SetExpression(const QString& text) { FLine->setText(text); }
QString TCalculatorWindow::Expression() const { return FLine->text(); }
QString TCalculatorWindow::Note() const { return FNote->text(); }

bool TCalculatorWindow::Evaluate() {
  TCalculation c = Calculate(FLine->text().toStdString());
  if (c.Status == TCalculation::DivisionByZero) {
    FNote->setText(QString::fromUtf8("不能除以零"));
    return false;
  }
  if (c.Status != TCalculation::Ok) {
    FNote->setText(QString::fromUtf8("算式不正确"));
    return false;
  }
  FNote->clear();
  FLine->setText(QString::fromStdString(FormatCalculated(c.Value)));
  return true;
}

void TCalculatorWindow::Confirm() {
  if (!Evaluate()) return;
  FResult = FLine->text();
  accept();
}
