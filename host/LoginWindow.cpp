/*
 * Builds the sign-in dialog and checks the typed user, password and company through
 * TWorkCenter::SignIn, whose non-empty answer is a refusal shown in red under the form.
 */
#include "host/LoginWindow.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/WindowPlacement.h"
#include "host/WorkCenter.h"

const char kNoProgramText[] = "您没有任何作业的运行权限，请洽系统管理员。";

TLoginWindow::TLoginWindow(TWorkCenter& center, const QString& user, const QString& company)
    : QDialog(nullptr), FCenter(center) {
  setWindowTitle(QString::fromUtf8("Tessel Work Center - 登录"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  FUser = new QLineEdit(user, this);
  FPassword = new QLineEdit(this);
  FPassword->setEchoMode(QLineEdit::Password);
  FCompany = new QLineEdit(company, this);
  form->addRow(QString::fromUtf8("用户(&U):"), FUser);
  form->addRow(QString::fromUtf8("密码(&P):"), FPassword);
  form->addRow(QString::fromUtf8("公司(&C):"), FCompany);
  layout->addLayout(form);
  FRefusal = new QLabel(this);
  FRefusal->setStyleSheet("color: #b00000");
  layout->addWidget(FRefusal);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QString::fromUtf8("登录"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
  layout->addWidget(buttons);
  // OK calls TrySignIn rather than accept, so the dialog closes only when the sign-in passes.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { TrySignIn(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  (user.isEmpty() ? FUser : FPassword)->setFocus();
  FitTitle(*this);
}

void TLoginWindow::Fill(const QString& user, const QString& password, const QString& company) {
  FUser->setText(user);
  FPassword->setText(password);
  FCompany->setText(company);
}

bool TLoginWindow::TrySignIn() {
  // User and company are trimmed, but the password is sent exactly as typed.
  std::string refusal = FCenter.SignIn(FUser->text().trimmed().toStdString(), FPassword->text().toStdString(),
                                       FCompany->text().trimmed().toStdString());
  // A user without any program would get a menu with nothing to open; the
  // user is told so and may sign in as someone else.
  if (refusal.empty() && FCenter.UserPrograms().empty()) {
    // SignIn has already succeeded here. Treating the lack of programs as a refusal keeps the
    // dialog open, with the text both in the label and in ShowNotice's message.
    refusal = kNoProgramText;
    FCenter.ShowNotice(refusal);
  }
  if (!refusal.empty()) {
    FRefusal->setText(QString::fromStdString(refusal));
    // Every refusal clears the password and returns focus to it for the next try.
    FPassword->clear();
    FPassword->setFocus();
    return false;
  }
  accept();
  return true;
}

// Returns the last refusal shown, which is empty until one has been shown.
QString TLoginWindow::Refusal() const { return FRefusal->text(); }
