/*
 * Implements a string grid on a QTableWidget with both headers hidden. The grid keeps cell texts,
 * column widths, row heights and the current cell in its own fields and pushes them into the
 * table. Rebuild resizes those vectors to the counts and reapplies everything, while ApplyCell
 * writes one item. FApplying is set whenever this code changes the table, so the two Qt signal
 * handlers ignore those changes and react only to the user. The leading fixed rows and columns are
 * shaded, cannot be selected or edited, and always leave at least one row and one column that are
 * not fixed.
 */
#include "platform/ui/Grids.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>

#include "platform/ui/QtBridge.h"

// The names follow the order of the TGridOption enumerators and must stay in that order.
const TEnumInfo GridOptionInfo{"TGridOption",
                               {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
                                "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
                                "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"}};

namespace {

// The static cast is valid because the constructor installs a QTableWidget as the widget.
QTableWidget* Table(QWidget* widget) { return static_cast<QTableWidget*>(widget); }

}  // namespace

const TClassInfo& TStringGrid::StaticClassInfo() {
  static const TClassInfo info = TPublish<TStringGrid>("TStringGrid", &TWinControl::StaticClassInfo())
      .Integer("ColCount", &TStringGrid::ColCount, &TStringGrid::SetColCount)
      .Integer("Color", &TStringGrid::Color, &TStringGrid::SetColor, &ColorIdents())
      .Integer("DefaultColWidth", &TStringGrid::DefaultColWidth, &TStringGrid::SetDefaultColWidth)
      .Integer("DefaultRowHeight", &TStringGrid::DefaultRowHeight, &TStringGrid::SetDefaultRowHeight)
      .Integer("FixedCols", &TStringGrid::FixedCols, &TStringGrid::SetFixedCols)
      .Integer("FixedRows", &TStringGrid::FixedRows, &TStringGrid::SetFixedRows)
      .Object<TFont>("Font", "TFont", &TStringGrid::Font, &TStringGrid::SetFont)
      .Integer("GridLineWidth", &TStringGrid::GridLineWidth, &TStringGrid::SetGridLineWidth)
      .Set("Options", GridOptionInfo, &TStringGrid::Options, &TStringGrid::SetOptions)
      .Boolean("ParentFont", &TStringGrid::ParentFont, &TStringGrid::SetParentFont)
      .Integer("RowCount", &TStringGrid::RowCount, &TStringGrid::SetRowCount)
      .Event("OnClick", &TStringGrid::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TStringGrid::OnDblClick, "TNotifyEvent")
      .Event("OnEnter", &TStringGrid::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TStringGrid::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TStringGrid::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TStringGrid::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TStringGrid::OnKeyUp, "TKeyEvent")
      .Event("OnSelectCell", &TStringGrid::OnSelectCell, "TSelectCellEvent")
      .Event("OnSetEditText", &TStringGrid::OnSetEditText, "TSetEditEvent");
  return info;
}

TStringGrid::TStringGrid(TComponent* owner) : TWinControl(owner) {
  auto* table = new QTableWidget();
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(table);
  SetBounds(0, 0, 320, 120);
  // Rebuild reaches the table through Widget(), so it must come after SetWidget.
  Rebuild();
  // A cell move by the user asks CanSelect, and so OnSelectCell. On refusal the previous cell is
  // restored with FApplying set, so the signal this raises does not re-enter the check. A negative
  // row or column is ignored.
  QObject::connect(table, &QTableWidget::currentCellChanged, [this](int row, int col, int, int) {
    if (FApplying || row < 0 || col < 0) return;
    bool allowed = false;
    DispatchBoundary([&] { allowed = CanSelect(col, row); });
    if (allowed) {
      FCol = col;
      FRow = row;
      return;
    }
    FApplying = true;
    Table(Widget())->setCurrentCell(FRow, FCol);
    FApplying = false;
  });
  // A user edit is decoded back to bytes, stored in FCells, and then reported as (col, row,
  // value). The bounds check ignores items outside the stored texts.
  QObject::connect(table, &QTableWidget::itemChanged, [this](QTableWidgetItem* item) {
    if (FApplying) return;
    int row = item->row();
    int col = item->column();
    if (row < 0 || row >= FRowCount || col < 0 || col >= FColCount) return;
    AnsiString value = AnsiText(item->text());
    FCells[static_cast<size_t>(row)][static_cast<size_t>(col)] = value;
    DispatchBoundary([&] {
      if (OnSetEditText) OnSetEditText(this, col, row, value);
    });
  });
}

// Fixed or out-of-range cells are refused before OnSelectCell is asked; the handler may clear can
// to veto.
bool TStringGrid::CanSelect(int col, int row) {
  if (col < FFixedCols || row < FFixedRows || col >= FColCount || row >= FRowCount) return false;
  bool can = true;
  if (OnSelectCell) OnSelectCell(this, col, row, can);
  return can;
}

// Moving to the current cell succeeds without asking the handler. FApplying stops the table's
// signal from running CanSelect a second time.
bool TStringGrid::MoveTo(int col, int row) {
  if (col == FCol && row == FRow) return true;
  if (!CanSelect(col, row)) return false;
  FCol = col;
  FRow = row;
  FApplying = true;
  Table(Widget())->setCurrentCell(row, col);
  FApplying = false;
  return true;
}

void TStringGrid::Rebuild() {
  auto* table = Table(Widget());
  // Resizing keeps texts and custom sizes where old and new ranges overlap; new columns and rows
  // get the default width or height.
  FCells.resize(static_cast<size_t>(FRowCount));
  for (auto& row : FCells) row.resize(static_cast<size_t>(FColCount));
  FColWidths.resize(static_cast<size_t>(FColCount), FDefaultColWidth);
  FRowHeights.resize(static_cast<size_t>(FRowCount), FDefaultRowHeight);
  FApplying = true;
  table->setRowCount(FRowCount);
  table->setColumnCount(FColCount);
  for (int c = 0; c < FColCount; ++c) table->setColumnWidth(c, FColWidths[static_cast<size_t>(c)]);
  for (int r = 0; r < FRowCount; ++r) table->setRowHeight(r, FRowHeights[static_cast<size_t>(r)]);
  for (int r = 0; r < FRowCount; ++r) {
    for (int c = 0; c < FColCount; ++c) ApplyCell(c, r);
  }
  // Pulls the current cell into the non-fixed range: with 5 columns and 1 fixed, an FCol of 0
  // becomes 1. The min keeps the lower bound at or below the upper one.
  FCol = std::clamp(FCol, std::min(FFixedCols, FColCount - 1), FColCount - 1);
  FRow = std::clamp(FRow, std::min(FFixedRows, FRowCount - 1), FRowCount - 1);
  if (FCol >= 0 && FRow >= 0) table->setCurrentCell(FRow, FCol);
  FApplying = false;
  // Runs after FApplying is cleared; it changes view settings only, not items.
  ApplyOptions();
}

void TStringGrid::ApplyCell(int col, int row) {
  auto* table = Table(Widget());
  QTableWidgetItem* item = table->item(row, col);
  if (!item) {
    item = new QTableWidgetItem();
    table->setItem(row, col, item);
  }
  // Fixed cells stay enabled but are neither selectable nor editable; other cells are editable
  // only with goEditing.
  bool fixed = col < FFixedCols || row < FFixedRows;
  Qt::ItemFlags flags = Qt::ItemIsEnabled;
  if (!fixed) flags |= Qt::ItemIsSelectable;
  if (!fixed && FOptions.Contains(TGridOption::goEditing)) flags |= Qt::ItemIsEditable;
  // The previous flag is saved and restored, so a call from Rebuild keeps it set. Without it,
  // setText would raise itemChanged and be taken as a user edit.
  bool wasApplying = FApplying;
  FApplying = true;
  item->setFlags(flags);
  item->setText(QtText(FCells[static_cast<size_t>(row)][static_cast<size_t>(col)]));
  item->setBackground(fixed ? QBrush(ToQColor(clBtnFace)) : QBrush());
  FApplying = wasApplying;
}

void TStringGrid::ApplyOptions() {
  auto* table = Table(Widget());
  // setShowGrid is a single switch, so goVertLine or goHorzLine alone shows both kinds of line,
  // and a zero line width hides them.
  table->setShowGrid(FGridLineWidth > 0 && (FOptions.Contains(TGridOption::goVertLine) ||
                                            FOptions.Contains(TGridOption::goHorzLine)));
  table->setSelectionBehavior(FOptions.Contains(TGridOption::goRowSelect) ? QAbstractItemView::SelectRows
                                                                          : QAbstractItemView::SelectItems);
  table->setTabKeyNavigation(FOptions.Contains(TGridOption::goTabs));
  // With goEditing, a double click, the edit key or any typed key starts the editor.
  table->setEditTriggers(FOptions.Contains(TGridOption::goEditing)
                             ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::AnyKeyPressed
                             : QAbstractItemView::NoEditTriggers);
}

// Rewrites every item from the stored texts; nothing happens before the first Rebuild has sized
// FCells.
void TStringGrid::ApplyTexts() {
  if (FCells.empty()) return;
  for (int r = 0; r < FRowCount; ++r) {
    for (int c = 0; c < FColCount; ++c) ApplyCell(c, r);
  }
}

void TStringGrid::ApplyColor() { TControl::ApplyColor(); }

AnsiString TStringGrid::Cells(int col, int row) const {
  // Out-of-range coordinates read as an empty string.
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return AnsiString();
  return FCells[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void TStringGrid::SetCells(int col, int row, const AnsiString& text) {
  // Out-of-range writes are ignored; only the one item is refreshed, with no rebuild.
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return;
  FCells[static_cast<size_t>(row)][static_cast<size_t>(col)] = text;
  ApplyCell(col, row);
}

void TStringGrid::SetColCount(int count) {
  // The count has a floor of 1, and fixed columns shrink to leave one free: with 3 fixed,
  // SetColCount(2) makes FFixedCols 1.
  FColCount = std::max(1, count);
  FFixedCols = std::min(FFixedCols, FColCount - 1);
  Rebuild();
}

void TStringGrid::SetRowCount(int count) {
  FRowCount = std::max(1, count);
  FFixedRows = std::min(FFixedRows, FRowCount - 1);
  Rebuild();
}

void TStringGrid::SetFixedCols(int count) {
  // With 5 columns, SetFixedCols(9) gives 4.
  FFixedCols = std::clamp(count, 0, FColCount - 1);
  Rebuild();
}

void TStringGrid::SetFixedRows(int count) {
  FFixedRows = std::clamp(count, 0, FRowCount - 1);
  Rebuild();
}

int TStringGrid::ColWidths(int col) const {
  return col >= 0 && col < FColCount ? FColWidths[static_cast<size_t>(col)] : 0;
}

// A negative width is stored as 0; only this column is resized.
void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= FColCount) return;
  FColWidths[static_cast<size_t>(col)] = std::max(0, width);
  Table(Widget())->setColumnWidth(col, std::max(0, width));
}

int TStringGrid::RowHeights(int row) const {
  return row >= 0 && row < FRowCount ? FRowHeights[static_cast<size_t>(row)] : 0;
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= FRowCount) return;
  FRowHeights[static_cast<size_t>(row)] = std::max(0, height);
  Table(Widget())->setRowHeight(row, std::max(0, height));
}

// Resets every column, discarding custom widths, before rebuilding.
void TStringGrid::SetDefaultColWidth(int width) {
  FDefaultColWidth = std::max(0, width);
  std::fill(FColWidths.begin(), FColWidths.end(), FDefaultColWidth);
  Rebuild();
}

// Resets every row, discarding custom heights, before rebuilding.
void TStringGrid::SetDefaultRowHeight(int height) {
  FDefaultRowHeight = std::max(0, height);
  std::fill(FRowHeights.begin(), FRowHeights.end(), FDefaultRowHeight);
  Rebuild();
}

void TStringGrid::SetGridLineWidth(int width) {
  FGridLineWidth = std::max(0, width);
  ApplyOptions();
}

void TStringGrid::SetOptions(TGridOptions options) {
  FOptions = options;
  Rebuild();
}

// rowAt(0) is -1 when no row is at the viewport top; the max then gives FFixedRows.
int TStringGrid::TopRow() const { return std::max(FFixedRows, Table(Widget())->rowAt(0)); }

void TStringGrid::SetTopRow(int row) {
  auto* table = Table(Widget());
  // Scrolls the row's first item to the top; out-of-range rows are ignored.
  if (row >= 0 && row < FRowCount) table->scrollToItem(table->item(row, 0), QAbstractItemView::PositionAtTop);
}

// x and y are in table coordinates and are mapped into the viewport. If either lookup misses, both
// outputs become -1.
void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
  auto* table = Table(Widget());
  QPoint p = table->viewport()->mapFrom(table, QPoint(x, y));
  col = table->columnAt(p.x());
  row = table->rowAt(p.y());
  if (col < 0 || row < 0) col = row = -1;
}

void TStringGrid::InsertRow(int row) {
  // Rows are never inserted among the fixed rows; with 4 rows, InsertRow(10) appends at index 4.
  row = std::clamp(row, FFixedRows, FRowCount);
  // The row is inserted before Rebuild, so Rebuild's resize keeps it in place instead of adding an
  // empty row at the end.
  FCells.insert(FCells.begin() + row, std::vector<AnsiString>(static_cast<size_t>(FColCount)));
  FRowHeights.insert(FRowHeights.begin() + row, FDefaultRowHeight);
  ++FRowCount;
  Rebuild();
}

void TStringGrid::DeleteRow(int row) {
  // Refuses fixed rows, out-of-range rows, and deleting the last row that is not fixed.
  if (row < FFixedRows || row >= FRowCount || FRowCount - 1 <= FFixedRows) return;
  FCells.erase(FCells.begin() + row);
  FRowHeights.erase(FRowHeights.begin() + row);
  --FRowCount;
  Rebuild();
}
