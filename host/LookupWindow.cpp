/*
 * Shows lookup rows in a table the user filters and picks from. TLookupRowsModel holds the texts,
 * shows status codes as their meanings and colours marked rows. TAnyColumnFilter sits between it
 * and the QTableView, keeping rows where any column contains the filter text. The window maps the
 * picked view rows back to model rows, so ChosenRows are positions in the rows as given. Typing in
 * the filter box refilters at once, Up and Down there move in the grid, and a double-click picks
 * the selection.
 */
#include "host/LookupWindow.h"

#include <algorithm>

#include <QAbstractTableModel>
#include <QBrush>
#include <QColor>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

// The rows as a read-only table; a plain vector keeps opening on thousands of
// rows cheap (no item object per cell).
class TLookupRowsModel : public QAbstractTableModel {
 public:
  TLookupRowsModel(QStringList captions, std::vector<QStringList> rows, TLookupStatus status, QObject* parent)
      : QAbstractTableModel(parent), FCaptions(std::move(captions)), FRows(std::move(rows)), FStatus(std::move(status)) {}

  int rowCount(const QModelIndex& parent) const override {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  // The column count follows the captions: a row with fewer texts shows empty cells, and extra
  // texts are not shown.
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCaptions.size(); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const QStringList& row = FRows[static_cast<size_t>(index.row())];
    // For a PURMA row with status "2", the status cell shows the meaning text, and every cell of
    // the row is coloured and carries the meaning as its tool tip.
    const TLookupStatus::TMeaning* meaning = MeaningOf(row);
    switch (role) {
      case Qt::DisplayRole: {
        QString text = index.column() < row.size() ? row[index.column()] : QString();
        // Only the status column's text is replaced; an unknown code shows as stored.
        return index.column() == FStatus.Column && meaning ? meaning->Text : text;
      }
      case Qt::ForegroundRole:
        return meaning && meaning->Marked ? QVariant(QBrush(QColor(0xb0, 0x00, 0x00))) : QVariant();
      case Qt::BackgroundRole:
        return meaning && meaning->Marked ? QVariant(QBrush(QColor(0xff, 0xec, 0xd0))) : QVariant();
      case Qt::ToolTipRole:
        return meaning && meaning->Marked ? QVariant(meaning->Text) : QVariant();
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return section < FCaptions.size() ? FCaptions[section] : QString();
    // Vertical headers count rows from 1.
    return section + 1;
  }

 private:
  const TLookupStatus::TMeaning* MeaningOf(const QStringList& row) const {
    // A status column that is negative or past the row's end gives no meaning. The code is trimmed
    // first, so " 3 " finds "3".
    if (FStatus.Column < 0 || FStatus.Column >= row.size()) return nullptr;
    auto found = FStatus.Meanings.find(row[FStatus.Column].trimmed());
    return found == FStatus.Meanings.end() ? nullptr : &found->second;
  }

  QStringList FCaptions;
  std::vector<QStringList> FRows;
  TLookupStatus FStatus;
};

namespace {

// Keeps a row when any column contains the filter text.
class TAnyColumnFilter : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void SetText(const QString& text) {
    FText = text;
    // Re-runs filterAcceptsRow on every row for the new text.
    invalidateRowsFilter();
  }
  // Rows are numbered as shown, not by their place before filtering.
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return QSortFilterProxyModel::headerData(section, orientation, role);
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // The test reads each cell's display text ignoring case, so a status cell is matched by its
    // meaning rather than its code.
    if (FText.isEmpty()) return true;
    const QAbstractItemModel* model = sourceModel();
    for (int column = 0; column < model->columnCount(parent); ++column)
      if (model->index(row, column, parent).data().toString().contains(FText, Qt::CaseInsensitive)) return true;
    return false;
  }

 private:
  QString FText;
};

}  // namespace

TLookupWindow::TLookupWindow(QWidget* owner, const QString& title, const QStringList& captions,
                             std::vector<QStringList> rows, const QString& filter, TLookupStatus status)
    : THostPopup(owner) {
  setWindowTitle(title);
  resize(560, 420);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QString::fromUtf8("查询条件(&F):"), this);
  FFilter = new QLineEdit(this);
  label->setBuddy(FFilter);
  layout->addWidget(label);
  layout->addWidget(FFilter);
  FModel = new TLookupRowsModel(captions, std::move(rows), std::move(status), this);
  auto* proxy = new TAnyColumnFilter(this);
  FProxy = proxy;
  FProxy->setSourceModel(FModel);
  FGrid = new QTableView(this);
  FGrid->setModel(FProxy);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->horizontalHeader()->setStretchLastSection(true);
  FGrid->verticalHeader()->setDefaultSectionSize(22);
  layout->addWidget(FGrid);
  // The filter text is trimmed before it is applied.
  connect(FFilter, &QLineEdit::textChanged, this, [proxy](const QString& text) { proxy->SetText(text.trimmed()); });
  connect(FGrid, &QTableView::doubleClicked, this, [this] { Choose(); });
  FFilter->installEventFilter(this);
  // Setting the initial text after connecting means the handler filters at once, so the window
  // opens showing only matching rows.
  FFilter->setText(filter);
  // Preselecting the first visible row gives Choose a selection without a click.
  if (FProxy->rowCount() > 0) FGrid->selectRow(0);
  FFilter->setFocus();
}

TLookupWindow::~TLookupWindow() = default;

void TLookupWindow::SetFilterText(const QString& text) { FFilter->setText(text); }
QString TLookupWindow::FilterText() const { return FFilter->text(); }
int TLookupWindow::VisibleRowCount() const { return FProxy->rowCount(); }

// Rows are visible (filtered) positions; out-of-range ones are ignored, and each selected row
// spans all columns.
void TLookupWindow::SelectVisibleRows(const std::vector<int>& rows) {
  FGrid->clearSelection();
  QItemSelection selection;
  for (int row : rows)
    if (row >= 0 && row < FProxy->rowCount())
      selection.select(FProxy->index(row, 0), FProxy->index(row, FProxy->columnCount() - 1));
  FGrid->selectionModel()->select(selection, QItemSelectionModel::Select);
}

// Rows are reported only when the dialog was accepted.
std::vector<int> TLookupWindow::ChosenRows() const { return result() == Accepted ? FChosen : std::vector<int>(); }

void TLookupWindow::Choose() {
  FChosen.clear();
  // Selected rows are sorted by visible position before mapping, so the answer follows the
  // on-screen order.
  QModelIndexList selected = FGrid->selectionModel()->selectedRows();
  std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
  for (const QModelIndex& index : selected) FChosen.push_back(FProxy->mapToSource(index).row());
  // With nothing selected, the first visible row is taken; for example, filtering down to one row
  // and choosing gives that row.
  if (FChosen.empty() && FProxy->rowCount() > 0) FChosen.push_back(FProxy->mapToSource(FProxy->index(0, 0)).row());
  if (FChosen.empty()) return;  // nothing to choose: the window stays
  accept();
}

bool TLookupWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Up and down in the filter box move through the rows.
    if (watched == FFilter && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
      FGrid->setFocus();
      QCoreApplication::sendEvent(FGrid, event);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
