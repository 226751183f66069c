// The sign-in window: user, password and company, checked by the server
// through the work center. A refusal is shown in the window itself and the
// password is cleared; the window closes only on success or Cancel. A user
// who may run no program at all is told so in a message box and is not let
// in.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class TWorkCenter;

// What a user without any program is told.
extern const char kNoProgramText[];

class TLoginWindow : public QDialog {
 public:
  TLoginWindow(TWorkCenter& center, const QString& user, const QString& company);

  void Fill(const QString& user, const QString& password, const QString& company);
  // Signs in with what is typed; accepts on success, else shows why.
  bool TrySignIn();
  QString Refusal() const;

 private:
  TWorkCenter& FCenter;
  QLineEdit* FUser;
  QLineEdit* FPassword;
  QLineEdit* FCompany;
  QLabel* FRefusal;
};
