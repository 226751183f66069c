// The phrase window: the signed-in user's phrases for the company; the user
// picks one (OK, Enter or a double-click), adds the text typed in the box or
// deletes the selected phrase. Where the phrases live is the store's affair.
#pragma once

#include <QStringList>
#include <functional>

#include "host/PopupWindow.h"

class QLineEdit;
class QListWidget;

struct TPhraseStore {
  std::function<QStringList()> List;
  std::function<void(const QString&)> Add;
  std::function<void(const QString&)> Delete;
  // How a stored phrase is shown (as stored when empty); the window always
  // hands back the stored text.
  std::function<QString(const QString&)> Display;
};

class TPhraseWindow : public THostPopup {
 public:
  TPhraseWindow(QWidget* owner, TPhraseStore store, const QString& current);

  // The stored phrases, in the order shown.
  QStringList Phrases() const;
  void SelectPhrase(int row);
  // The chosen phrase once accepted, else "".
  QString Chosen() const;
  void AddTyped(const QString& text);
  void DeleteSelected();
  void Choose();

 protected:
  void DefaultAction() override { Choose(); }

 private:
  void Reload();

  TPhraseStore FStore;
  QLineEdit* FText;
  QListWidget* FList;
  QString FChosen;
};
