/*
 * Shows a store's phrases in a list under a text box and lets the user add, delete or choose one.
 * Every change goes through the store's callbacks and then Reload, which rebuilds the list from
 * List. Each item shows Display's version of a phrase but keeps the stored phrase in its data,
 * which is what Phrases and Chosen hand back.
 */
#include "host/PhraseWindow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPhraseWindow::TPhraseWindow(QWidget* owner, TPhraseStore store, const QString& current)
    : THostPopup(owner), FStore(std::move(store)) {
  setWindowTitle(QString::fromUtf8("常用短语"));
  resize(420, 360);
  auto* layout = new QVBoxLayout(this);
  FText = new QLineEdit(current, this);
  layout->addWidget(FText);
  FList = new QListWidget(this);
  layout->addWidget(FList);
  auto* row = new QHBoxLayout;
  auto* add = new QPushButton(QString::fromUtf8("新增(&A)"), this);
  auto* remove = new QPushButton(QString::fromUtf8("删除(&D)"), this);
  auto* ok = new QPushButton(QString::fromUtf8("确定"), this);
  auto* cancel = new QPushButton(QString::fromUtf8("取消"), this);
  for (QPushButton* b : {add, remove, ok, cancel}) {
    // No button makes itself the Enter default when it takes focus.
    b->setAutoDefault(false);
    row->addWidget(b);
  }
  layout->addLayout(row);
  connect(add, &QPushButton::clicked, this, [this] { AddTyped(FText->text()); });
  connect(remove, &QPushButton::clicked, this, [this] { DeleteSelected(); });
  connect(ok, &QPushButton::clicked, this, [this] { Choose(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this] { Choose(); });
  Reload();
}

void TPhraseWindow::Reload() {
  FList->clear();
  if (FStore.List)
    for (const QString& phrase : FStore.List()) {
      // Without a List callback the list stays empty; without Display each phrase is shown as
      // stored.
      auto* item = new QListWidgetItem(FStore.Display ? FStore.Display(phrase) : phrase, FList);
      item->setData(Qt::UserRole, phrase);
    }
  if (FList->count() > 0) FList->setCurrentRow(0);
}

QStringList TPhraseWindow::Phrases() const {
  QStringList phrases;
  for (int i = 0; i < FList->count(); ++i) phrases << FList->item(i)->data(Qt::UserRole).toString();
  return phrases;
}

void TPhraseWindow::SelectPhrase(int row) { FList->setCurrentRow(row); }

QString TPhraseWindow::Chosen() const { return result() == Accepted ? FChosen : QString(); }

void TPhraseWindow::AddTyped(const QString& text) {
  QString phrase = text.trimmed();
  if (phrase.isEmpty() || !FStore.Add) return;
  FStore.Add(phrase);
  Reload();
  for (int i = 0; i < FList->count(); ++i)
    if (FList->item(i)->data(Qt::UserRole).toString() == phrase) FList->setCurrentRow(i);
}

void TPhraseWindow::DeleteSelected() {
  QListWidgetItem* item = FList->currentItem();
  if (!item || !FStore.Delete) return;
  FStore.Delete(item->data(Qt::UserRole).toString());
  // The reload selects the first row again.
  Reload();
}

void TPhraseWindow::Choose() {
  QListWidgetItem* item = FList->currentItem();
  // With nothing selected, Choose does nothing and the window stays open.
  if (!item) return;
  // FChosen is set before accept, so Chosen, which checks the result, sees it.
  FChosen = item->data(Qt::UserRole).toString();
  accept();
}
