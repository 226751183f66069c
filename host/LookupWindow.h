// The lookup window: the rows a lookup answers (each starting with its code)
// in a grid, filtered as the user types into the filter box (a row stays
// when any of its columns contains the text, ignoring case). Enter or a
// double-click chooses the selected rows (several may be selected); Esc
// closes it without a choice.
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

class QLineEdit;
class QTableView;
class QSortFilterProxyModel;
class TLookupRowsModel;

class TLookupWindow : public QDialog {
 public:
  TLookupWindow(QWidget* owner, const QString& title, const QStringList& captions, std::vector<QStringList> rows,
                const QString& filter);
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
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* FFilter;
  QTableView* FGrid;
  TLookupRowsModel* FModel;
  QSortFilterProxyModel* FProxy;
  std::vector<int> FChosen;
};
