// The lookup window: the rows a lookup answers (each starting with its code)
// in a grid, filtered as the user types into the filter box (a row stays
// when any of its columns contains the text, ignoring case). Enter or a
// double-click chooses the selected rows (several may be selected); Esc
// closes it without a choice. Rows are numbered as shown (1..n after
// filtering). A status column shows the meaning of each code, and rows whose
// status is marked (a supplier not approved or blocked) stand out before the
// user picks them.
#pragma once

#include <QStringList>
#include <map>
#include <vector>

#include "host/PopupWindow.h"

class QLineEdit;
class QTableView;
class QSortFilterProxyModel;
class TLookupRowsModel;

// The column of a lookup that holds status codes, and what each code means.
struct TLookupStatus {
  struct TMeaning {
    QString Text;
    bool Marked = false;  // a status the user should notice before picking
  };
  int Column = -1;  // none
  std::map<QString, TMeaning> Meanings;
};

class TLookupWindow : public THostPopup {
 public:
  TLookupWindow(QWidget* owner, const QString& title, const QStringList& captions, std::vector<QStringList> rows,
                const QString& filter, TLookupStatus status = {});
  ~TLookupWindow() override;

  void SetFilterText(const QString& text);
  QString FilterText() const;
  // Rows left after filtering.
  int VisibleRowCount() const;
  // Selects the given visible rows (by position after filtering).
  void SelectVisibleRows(const std::vector<int>& rows);
  // The chosen rows as indexes into the rows given at construction, in
  // display order; empty unless the window was accepted.
  std::vector<int> ChosenRows() const;
  // Chooses the selection (the first visible row when nothing is selected)
  // and closes, as Enter does.
  void Choose();
  QTableView* Grid() const { return FGrid; }

 protected:
  void DefaultAction() override { Choose(); }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* FFilter;
  QTableView* FGrid;
  TLookupRowsModel* FModel;
  QSortFilterProxyModel* FProxy;
  std::vector<int> FChosen;
};
