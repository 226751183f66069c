/*
 * Shows a dataset as a grid of rows and columns and lets the user edit it in place. A
 * TwwGridDataLink passes dataset notifications to the grid. The grid then rebuilds its columns
 * from the visible fields and keeps a window of rows that starts at FTopRow, with the vertical
 * scroll bar kept in step with it. TGridWidget, the Qt scroll area, sends paint, wheel, scroll-bar
 * and multi-byte key events into the grid through DispatchBoundary. The current cell is edited
 * either in a QLineEdit the grid creates itself or in a form control named by the field's
 * "CustomEdit" control type. Selected records are kept as bookmarks, and grids that show a custom
 * editor are listed in a shared registry so GridOfEditor can find them.
 */
#include "platform/ui/wwDBGrid.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

#include "platform/data/ClientDataSet.h"
#include "platform/ui/wwDBComb.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/QtBridge.h"

// Option names for the published Options set; StaticClassInfo passes this table to the "Options"
// property, and wwDBGridKeyOptionInfo below to "KeyOptions".
const TEnumInfo wwDBGridOptionInfo{
    "TwwDBGridOption",
    {"dgEditing", "dgAlwaysShowEditor", "dgTitles", "dgIndicator", "dgColumnResize", "dgColLines", "dgRowLines",
     "dgTabs", "dgRowSelect", "dgAlwaysShowSelection", "dgConfirmDelete", "dgCancelOnExit", "dgMultiSelect"}};
const TEnumInfo wwDBGridKeyOptionInfo{"TwwDBGridKeyOption", {"dgEnterToTab", "dgAllowDelete", "dgAllowInsert"}};

using enum TwwDBGridOption;

// ---- the data link ------------------------------------------------------------------------

class TwwGridDataLink : public TDataLink {
 public:
  // Scrolls and dataset changes both go to LinkDataChanged, which keeps the active row in sight
  // and refreshes the editor. Record and editing changes only repaint. UpdateData writes typed but
  // uncommitted editor text into the field.
  explicit TwwGridDataLink(TwwDBGrid& grid) : FGrid(grid) {}
  void ActiveChanged() override { FGrid.LinkActiveChanged(); }
  void DataSetChanged() override { FGrid.LinkDataChanged(); }
  void DataSetScrolled() override { FGrid.LinkDataChanged(); }
  void RecordChanged(TField*) override { FGrid.InvalidateGrid(); }
  void EditingChanged() override { FGrid.InvalidateGrid(); }
  void LayoutChanged() override { FGrid.LinkLayoutChanged(); }
  void UpdateData() override { FGrid.LinkUpdateData(); }

 private:
  TwwDBGrid& FGrid;
};

// ---- the widget ---------------------------------------------------------------------------

namespace {

// The horizontal bar stays off because columns scroll through FLeftCol, not through the viewport.
// The vertical bar's 0-based value mirrors FTopRow - 1.
class TGridWidget : public QAbstractScrollArea {
 public:
  explicit TGridWidget(TwwDBGrid* grid) : FGrid(grid) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    // UpdateScrollBar also changes this value; its FSyncingScrollBar flag makes ScrollBarMoved
    // ignore those changes, so only user moves scroll the grid.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this](int value) {
              if (FGrid) DispatchBoundary([this, value] { FGrid->ScrollBarMoved(value); });
            });
  }
  // The grid's destructor calls this, and every handler here tests FGrid first, so Qt events that
  // arrive after the grid is destroyed do nothing.
  void Forget() { FGrid = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!FGrid) return;
    QPainter painter(viewport());
    QRect r = event->rect();
    // Qt's right() and bottom() are inclusive, while TRect is exclusive: a 10-pixel-wide rect at x
    // 0 has right() 9 and becomes Right 10.
    TRect clip{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    DispatchBoundary([&] { FGrid->Paint(&painter, clip); });
  }
  void wheelEvent(QWheelEvent* event) override {
    if (!FGrid) return;
    // A standard wheel notch is 120 units, so one notch away from the user gives -3 and scrolls up
    // three rows.
    int steps = -event->angleDelta().y() / 40;
    // Small touchpad deltas such as 15 divide to 0; they still scroll one row in their direction.
    if (steps == 0) steps = event->angleDelta().y() > 0 ? -1 : 1;
    DispatchBoundary([&] { FGrid->Wheel(steps); });
    event->accept();
  }
  // Left empty because Paint draws the rows from FTopRow itself; letting Qt shift the viewport
  // contents would move pixels the grid already places.
  void scrollContentsBy(int, int) override {}
  // A double-byte character reaches no KeyPress, which takes one byte; it
  // starts typing into the cell all the same.
  void keyPressEvent(QKeyEvent* event) override {
    // Only text whose code-page bytes begin with a lead byte of 0x80 or more is handled here.
    // Single bytes take the usual path to KeyDown and KeyPress, as does a multi-byte character
    // when StartTyping refuses it.
    if (FGrid && !event->text().isEmpty()) {
      AnsiString bytes = FromQString(event->text(), FGrid->TextCodePage());
      bool started = false;
      if (bytes.size() > 1 && static_cast<unsigned char>(bytes[0]) >= 0x80)
        DispatchBoundary([&] { started = FGrid->StartTyping(bytes); });
      if (started) {
        event->accept();
        return;
      }
    }
    QAbstractScrollArea::keyPressEvent(event);
  }

 private:
  TwwDBGrid* FGrid;
};

// Valid because the constructor always installs a TGridWidget as the grid's widget.
TGridWidget* GridWidget(const TwwDBGrid* grid) { return static_cast<TGridWidget*>(grid->Widget()); }

// PaintCell right-aligns the text of these field types and left-aligns every other type.
bool IsNumeric(const TField* field) {
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftLargeint:
      return true;
    default:
      return false;
  }
}

// What a custom cell editor needs beside its text: frame and button.
constexpr int kCustomEditorExtra = 26;

// Grids that currently show a custom editor. ShowEditor appends the grid on each call, so it can
// appear more than once; HideEditor and the destructor remove every entry for it with remove and
// erase.
std::vector<TwwDBGrid*>& EditingGrids() {
  static std::vector<TwwDBGrid*> grids;
  return grids;
}

}  // namespace

// ---- selected records ---------------------------------------------------------------------

bool TwwBookmarkList::IsSelected(const TBookmark& bookmark) const {
  // A linear search that compares bookmarks with ==, so each test costs one pass over the
  // selection.
  return std::find(FItems.begin(), FItems.end(), bookmark) != FItems.end();
}

// Returns false without an active dataset rather than reading a bookmark.
bool TwwBookmarkList::CurrentRowSelected() const {
  TDataSet* d = FGrid.DataSet();
  return d && d->Active() && IsSelected(d->GetBookmark());
}

// Does nothing on an empty dataset or an invalid bookmark. Adding a record that is already
// selected, or removing one that is not, leaves the list unchanged but still repaints.
void TwwBookmarkList::SetCurrentRowSelected(bool selected) {
  TDataSet* d = FGrid.DataSet();
  if (!d || !d->Active() || d->IsEmpty()) return;
  TBookmark current = d->GetBookmark();
  if (!current.Valid()) return;
  auto found = std::find(FItems.begin(), FItems.end(), current);
  if (selected && found == FItems.end()) FItems.push_back(current);
  if (!selected && found != FItems.end()) FItems.erase(found);
  FGrid.InvalidateGrid();
}

// Walks every record to collect its bookmark, with controls disabled so the grid is not repainted
// at each step. The catch enables them again before rethrowing, and the walk returns to the record
// that was current before it.
void TwwBookmarkList::SelectAll() {
  TDataSet* d = FGrid.DataSet();
  if (!d || !d->Active() || d->IsEmpty()) return;
  TBookmark keep = d->GetBookmark();
  FItems.clear();
  d->DisableControls();
  try {
    for (d->First(); !d->Eof(); d->Next()) FItems.push_back(d->GetBookmark());
    if (keep.Valid()) d->GotoBookmark(keep);
  } catch (...) {
    d->EnableControls();
    throw;
  }
  d->EnableControls();
}

// Clears the whole selection even without a dataset.
void TwwBookmarkList::UnselectAll() {
  FItems.clear();
  FGrid.InvalidateGrid();
}

// ---- the grid -----------------------------------------------------------------------------

const TClassInfo& TwwDBGrid::StaticClassInfo() {
  // Built once on first use: the published properties with their getters and setters, and the
  // event types, on top of TWinControl's class info. Color and TitleColor also accept color
  // identifiers.
  static const TClassInfo info = TPublish<TwwDBGrid>("TwwDBGrid", &TWinControl::StaticClassInfo())
      .Integer("Color", &TwwDBGrid::Color, &TwwDBGrid::SetColor, &ColorIdents())
      .Object<TDataSource>("DataSource", "TDataSource", &TwwDBGrid::DataSource, &TwwDBGrid::SetDataSource)
      .Integer("DefaultRowHeight", &TwwDBGrid::DefaultRowHeight, &TwwDBGrid::SetDefaultRowHeight)
      .Integer("FixedCols", &TwwDBGrid::FixedCols, &TwwDBGrid::SetFixedCols)
      .Object<TFont>("Font", "TFont", &TwwDBGrid::Font, &TwwDBGrid::SetFont)
      .Set("KeyOptions", wwDBGridKeyOptionInfo, &TwwDBGrid::KeyOptions, &TwwDBGrid::SetKeyOptions)
      .Set("Options", wwDBGridOptionInfo, &TwwDBGrid::Options, &TwwDBGrid::SetOptions)
      .Boolean("ParentFont", &TwwDBGrid::ParentFont, &TwwDBGrid::SetParentFont)
      .Boolean("ReadOnly", &TwwDBGrid::ReadOnly, &TwwDBGrid::SetReadOnly)
      .Boolean("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons)
      .Integer("TitleColor", &TwwDBGrid::TitleColor, &TwwDBGrid::SetTitleColor, &ColorIdents())
      .Object<TFont>("TitleFont", "TFont", &TwwDBGrid::TitleFont, &TwwDBGrid::SetTitleFont)
      .Object<TImageList>("TitleImageList", "TImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList)
      .Event("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors, "TCalcCellColorsEvent")
      .Event("OnCalcTitleAttributes", &TwwDBGrid::OnCalcTitleAttributes, "TCalcTitleAttributesEvent")
      .Event("OnCalcTitleImage", &TwwDBGrid::OnCalcTitleImage, "TCalcTitleImageEvent")
      .Event("OnColEnter", &TwwDBGrid::OnColEnter, "TNotifyEvent")
      .Event("OnColExit", &TwwDBGrid::OnColExit, "TNotifyEvent")
      .Event("OnDblClick", &TwwDBGrid::OnDblClick, "TNotifyEvent")
      .Event("OnEnter", &TwwDBGrid::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TwwDBGrid::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TwwDBGrid::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TwwDBGrid::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TwwDBGrid::OnKeyUp, "TKeyEvent")
      .Event("OnMouseDown", &TwwDBGrid::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TwwDBGrid::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TwwDBGrid::OnMouseUp, "TMouseEvent")
      .Event("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick, "TTitleButtonClickEvent");
  return info;
}

// Default options leave out row select, multi-select and always-show-editor.
TwwDBGrid::TwwDBGrid(TComponent* owner)
    : TWinControl(owner),
      FDataLink(std::make_unique<TwwGridDataLink>(*this)),
      FOptions{dgEditing, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgTabs,
               dgConfirmDelete, dgCancelOnExit},
      FTitleFont(std::make_unique<TFont>()),
      FSelectedList(*this) {
  // Any change to the title font, including the charset copy in ApplyFont, repaints the grid.
  FTitleFont->FChangeHook = [this] { InvalidateGrid(); };
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(new TGridWidget(this));
  SetBounds(0, 0, 320, 120);
}

// Unregistering first means GridOfEditor can never return a destroyed grid. Forget stops late Qt
// events from reaching members that are being destroyed.
TwwDBGrid::~TwwDBGrid() {
  auto& grids = EditingGrids();
  grids.erase(std::remove(grids.begin(), grids.end(), this), grids.end());
  // The link goes first: its last notification must still find the grid.
  FDataLink->SetDataSource(nullptr);
  if (auto* widget = GridWidget(this)) widget->Forget();
  FTitleFont->FChangeHook = nullptr;
}

TDataSource* TwwDBGrid::DataSource() const { return FDataLink->DataSource(); }

// The editor is hidden without committing because its field belongs to the old dataset.
// LinkActiveChanged then runs directly, so the columns are rebuilt even when the link itself
// reports nothing.
void TwwDBGrid::SetDataSource(TDataSource* source) {
  HideEditor(false);
  FDataLink->SetDataSource(source);
  LinkActiveChanged();
}

// Null unless the link is active, so callers need only one test before using the dataset.
TDataSet* TwwDBGrid::DataSet() const { return FDataLink->Active() ? FDataLink->DataSet() : nullptr; }

bool TwwDBGrid::HasRecords() const {
  TDataSet* d = DataSet();
  return d && DisplayCount() > 0;
}

// Turning dgEditing off throws away typed text instead of writing it.
void TwwDBGrid::SetOptions(TwwDBGridOptions options) {
  FOptions = options;
  if (!options.Contains(dgEditing)) HideEditor(false);
  EnsureActiveVisible();
  InvalidateGrid();
}

void TwwDBGrid::SetReadOnly(bool value) {
  FReadOnly = value;
  if (value) HideEditor(false);
}

// FFixedCols counts the indicator as a column when dgIndicator is on. FixedCols 2 with the
// indicator fixes one data column; FixedCols 0 gives 0, not -1.
int TwwDBGrid::FixedDataColumns() const {
  return std::max(0, FFixedCols - (FOptions.Contains(dgIndicator) ? 1 : 0));
}

void TwwDBGrid::SetFixedCols(int count) {
  FFixedCols = std::max(0, count);
  InvalidateGrid();
}

void TwwDBGrid::SetTitleColor(TColor color) {
  FTitleColor = color;
  InvalidateGrid();
}

// The grid keeps its own font and copies the given one into it; a null font is ignored.
void TwwDBGrid::SetTitleFont(TFont* font) {
  if (font) FTitleFont->Assign(font);
}

// The free notification lets Notification clear the pointer when the list is destroyed, so
// painting never uses a freed list.
void TwwDBGrid::SetTitleImageList(TImageList* list) {
  if (FTitleImageList) FTitleImageList->RemoveFreeNotification(this);
  FTitleImageList = list;
  if (list) list->FreeNotification(this);
  InvalidateGrid();
}

// When the custom editor is destroyed, clearing it and its field makes EditorMode false and stops
// PlaceEditor from moving the editor.
void TwwDBGrid::Notification(TComponent* component, TOperation operation) {
  TWinControl::Notification(component, operation);
  if (operation == opRemove && component == FTitleImageList) FTitleImageList = nullptr;
  if (operation == opRemove && component == FCustomEditor) {
    FCustomEditor = nullptr;
    FEditorField = nullptr;
  }
}

// Only the name and charset of the title font are copied from the grid font; its size, style and
// color stay as set.
void TwwDBGrid::ApplyFont() {
  TWinControl::ApplyFont();
  // Titles show in the character set of the grid's texts, so that a form
  // switched to another code page shows its titles in it too.
  if (FTitleFont->Charset() != Font()->Charset()) {
    FTitleFont->SetName(Font()->Name());
    FTitleFont->SetCharset(Font()->Charset());
  }
}

// Kept at 1 or more because the row geometry divides by FRowHeight plus the line width.
void TwwDBGrid::SetDefaultRowHeight(int height) {
  FRowHeight = std::max(1, height);
  EnsureActiveVisible();
  InvalidateGrid();
}

// ---- columns ------------------------------------------------------------------------------

void TwwDBGrid::RebuildColumns() {
  // Remembers the selected field so the selection can follow that field into the new column list,
  // even if the field's index changed.
  TField* selected = SelectedField();
  FColumns.clear();
  if (TDataSet* d = DataSet()) {
    int charWidth = std::max(1, ::TextWidth(*Font(), "0"));
    for (TField* field : d->FieldList()) {
      if (!field->Visible()) continue;
      // Wide enough for the title too, as users expect to read it.
      int width = std::max(field->DisplayWidth() * charWidth, ::TextWidth(*FTitleFont, field->DisplayLabel())) + 4;
      // A column edited by a control of its own leaves room for that
      // control's frame and button, so the whole value shows while typing.
      if (CustomEditorFor(field)) width += kCustomEditorExtra;
      // Widths set by the user are stored by field name and take precedence, so they survive
      // rebuilds. If two entries match case-insensitively, the last one wins.
      for (const auto& [name, set] : FColumnWidths) {
        if (SameText(name, field->FieldName())) width = set;
      }
      FColumns.push_back({field, width});
    }
  }
  // If the remembered field is gone, selection falls to the first non-fixed column, or to the last
  // column when every column is fixed.
  FSelected = -1;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (FColumns[static_cast<size_t>(i)].Field == selected) FSelected = i;
  }
  if (FSelected < 0 && !FColumns.empty()) FSelected = std::min(FixedDataColumns(), ColumnCount() - 1);
  // FLeftCol stays a valid index, or 0 when there are no columns.
  FLeftCol = std::clamp(FLeftCol, 0, std::max(0, ColumnCount() - 1));
}

// Indexes out of range give null here and width 0 below, so callers can pass FSelected while it is
// -1.
TField* TwwDBGrid::ColumnField(int index) const {
  if (index < 0 || index >= ColumnCount()) return nullptr;
  return FColumns[static_cast<size_t>(index)].Field;
}

int TwwDBGrid::ColumnWidth(int index) const {
  if (index < 0 || index >= ColumnCount()) return 0;
  return FColumns[static_cast<size_t>(index)].Width;
}

// The width is recorded by field name as well, so RebuildColumns restores it after a layout change
// or reactivation.
void TwwDBGrid::SetColumnWidth(int index, int width) {
  if (index < 0 || index >= ColumnCount()) return;
  width = std::max(0, width);
  FColumns[static_cast<size_t>(index)].Width = width;
  const AnsiString& name = FColumns[static_cast<size_t>(index)].Field->FieldName();
  auto found = std::find_if(FColumnWidths.begin(), FColumnWidths.end(),
                            [&](const auto& entry) { return SameText(entry.first, name); });
  if (found != FColumnWidths.end()) {
    found->second = width;
  } else {
    FColumnWidths.emplace_back(name, width);
  }
  PlaceEditor();
  InvalidateGrid();
}

// Selecting the current column does nothing and raises neither OnColExit nor OnColEnter. Otherwise
// typed text is committed before OnColExit runs.
void TwwDBGrid::SetSelectedIndex(int index) {
  if (index < 0 || index >= ColumnCount() || index == FSelected) return;
  if (EditorMode()) HideEditor(true);
  if (OnColExit) OnColExit(this);
  FSelected = index;
  // Keep the column in sight.
  if (index >= FixedDataColumns()) {
    // Fixed columns never scroll. A column left of the window becomes the leftmost. Otherwise
    // FLeftCol moves right until the column is fully inside the client width or becomes the
    // leftmost; ColumnLeft gives -1 for columns scrolled off the left.
    if (index < FLeftCol) FLeftCol = index;
    while (FLeftCol < index && ColumnLeft(index) < 0) ++FLeftCol;
    while (FLeftCol < index && ColumnLeft(index) + ColumnWidth(index) > ClientWidth()) ++FLeftCol;
  }
  InvalidateGrid();
  if (OnColEnter) OnColEnter(this);
}

// Matches by field pointer. A field with no column leaves the selection unchanged.
void TwwDBGrid::SetSelectedField(TField* field) {
  for (int i = 0; i < ColumnCount(); ++i) {
    if (ColumnField(i) == field) SetSelectedIndex(i);
  }
}

void TwwDBGrid::SelectFirstEditableColumn() {
  if (ColumnCount() > 0) SetSelectedIndex(std::min(FixedDataColumns(), ColumnCount() - 1));
}

// ---- geometry -----------------------------------------------------------------------------

int TwwDBGrid::TitleHeight() const {
  // FTitleTextHeight starts negative so the first call always measures. Titles are never lower
  // than a data row.
  if (!FOptions.Contains(dgTitles)) return 0;
  // Measuring text lays it out: the height is measured again only when the
  // title font changed, not for every row position asked while scrolling.
  if (FTitleTextHeight < 0 || !FTitleFont->SameAs(FMeasuredTitleFont)) {
    FMeasuredTitleFont.Assign(FTitleFont.get());
    FTitleTextHeight = ::TextHeight(*FTitleFont, "Wg");
  }
  return std::max(FRowHeight, FTitleTextHeight + 4);
}

int TwwDBGrid::IndicatorWidth() const { return FOptions.Contains(dgIndicator) ? 11 : 0; }

int TwwDBGrid::VerticalScrollBarWidth() const {
  return Widget()->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Widget());
}

// With an 11-pixel indicator and column lines of width 1, data starts at x 12; without the
// indicator it starts at 0.
int TwwDBGrid::DataLeft() const {
  int indicator = IndicatorWidth();
  return indicator > 0 ? indicator + (FOptions.Contains(dgColLines) ? FGridLineWidth : 0) : 0;
}

// Fixed columns are laid out first, then scrolled columns from FLeftCol. For example, with
// DataLeft 12, widths 50, 60 and 70, one fixed column, FLeftCol 2 and 1-pixel lines, column 0 is
// at 12, column 1 gives -1 and column 2 is at 63.
int TwwDBGrid::ColumnLeft(int index) const {
  if (index < 0 || index >= ColumnCount()) return -1;
  int line = FOptions.Contains(dgColLines) ? FGridLineWidth : 0;
  int x = DataLeft();
  int fixed = std::min(FixedDataColumns(), ColumnCount());
  for (int i = 0; i < fixed; ++i) {
    if (i == index) return x;
    x += ColumnWidth(i) + line;
  }
  // Columns past the right edge still get a position; the viewport clips them when painting.
  if (index < fixed || index < std::max(FLeftCol, fixed)) return -1;
  for (int i = std::max(FLeftCol, fixed); i < ColumnCount(); ++i) {
    if (i == index) return x;
    x += ColumnWidth(i) + line;
  }
  return -1;
}

// With a title 20 high, 1-pixel lines and rows 18 high, row 0 starts at 21 and row 2 at 21 + 2 *
// 19 = 59.
int TwwDBGrid::RowTop(int row) const {
  int line = FOptions.Contains(dgRowLines) ? FGridLineWidth : 0;
  int title = TitleHeight();
  return (title > 0 ? title + line : 0) + row * (FRowHeight + line);
}

// Counts only rows that fit entirely, and never less than 1. With 79 pixels below the titles and
// 19 per row, the count is 4.
int TwwDBGrid::VisibleRowCount() const {
  int line = FOptions.Contains(dgRowLines) ? FGridLineWidth : 0;
  int room = ClientHeight() - RowTop(0);
  return std::max(1, room / (FRowHeight + line));
}

// Rounds up so a partly visible last row is painted too, but never counts past the last record.
// With 79 pixels and 19 per row, 5 fit; 3 records from top 1 give 3.
int TwwDBGrid::ShownRowCount() const {
  int count = DisplayCount();
  if (count == 0) return 0;
  int line = FOptions.Contains(dgRowLines) ? FGridLineWidth : 0;
  int fit = (ClientHeight() - RowTop(0) + FRowHeight + line - 1) / (FRowHeight + line);
  return std::clamp(count - FTopRow + 1, 0, std::max(0, fit));
}

// A record being inserted has a row of its own that RecordCount does not count yet.
int TwwDBGrid::DisplayCount() const {
  TDataSet* d = DataSet();
  if (!d) return 0;
  return d->RecordCount() + (d->InsertRecNo() > 0 ? 1 : 0);
}

// A 1-based display position; while inserting, it is the position of the new row.
int TwwDBGrid::ActivePosition() const {
  TDataSet* d = DataSet();
  if (!d) return -1;
  int inserting = d->InsertRecNo();
  return inserting > 0 ? inserting : d->RecNo();
}

// The record number shown at a position; 0 for the record being inserted.
int TwwDBGrid::RecNoAtPosition(int position) const {
  TDataSet* d = DataSet();
  int inserting = d ? d->InsertRecNo() : 0;
  // With an insert at position 3, positions 1 and 2 show records 1 and 2, position 3 gives 0 and
  // position 4 shows record 3.
  if (inserting <= 0 || position < inserting) return position;
  return position == inserting ? 0 : position - 1;
}

// With 10 rows and 4 fitting, the top can go no lower than 7, so the last page is full.
int TwwDBGrid::MaxTopRow() const { return std::max(1, DisplayCount() - VisibleRowCount() + 1); }

// The column is found for any y, title area included, but the row stays -1 above the first data
// row and below the last shown row.
void TwwDBGrid::MouseToCell(int x, int y, int& column, int& row) const {
  column = -1;
  row = -1;
  for (int i = 0; i < ColumnCount(); ++i) {
    int left = ColumnLeft(i);
    if (left >= 0 && x >= left && x < left + ColumnWidth(i)) column = i;
  }
  if (y < RowTop(0)) return;
  int line = FOptions.Contains(dgRowLines) ? FGridLineWidth : 0;
  int r = (y - RowTop(0)) / (FRowHeight + line);
  if (r < ShownRowCount()) row = r;
}

// Gives an empty rect for a column scrolled out of sight; the row is not checked here.
TRect TwwDBGrid::CellRect(int column, int row) const {
  int left = ColumnLeft(column);
  int top = RowTop(row);
  if (left < 0) return {};
  return {left, top, left + ColumnWidth(column), top + FRowHeight};
}

TRect TwwDBGrid::CurrentCellRect() const {
  int row = ActivePosition() - FTopRow;
  if (row < 0 || row >= ShownRowCount()) return {};
  return CellRect(FSelected, row);
}

// ---- display window -----------------------------------------------------------------------

void TwwDBGrid::SetTopRow(int recNo) {
  FetchThrough(recNo + VisibleRowCount() - 1);
  int top = std::clamp(recNo, 1, MaxTopRow());
  if (top != FTopRow) {
    FTopRow = top;
    PlaceEditor();
    InvalidateGrid();
  }
  UpdateScrollBar();
}

void TwwDBGrid::ScrollBy(int rows) { SetTopRow(FTopRow + rows); }

void TwwDBGrid::Wheel(int steps) { ScrollBy(steps); }

// The bar counts from 0 and rows from 1.
void TwwDBGrid::ScrollBarMoved(int value) {
  if (!FSyncingScrollBar) SetTopRow(value + 1);
}

// The user wants to see the record at recNo or reached the last fetched
// one: bring packets until it is there or there are no more.
void TwwDBGrid::FetchThrough(int recNo) {
  auto* client = dynamic_cast<TClientDataSet*>(DataSet());
  if (!client || client->State() != dsBrowse) return;
  // Stops when all records are fetched or a packet brings none, so a dataset that keeps returning
  // empty packets cannot loop here.
  while (!client->AllFetched() && recNo >= client->RecordCount()) {
    if (client->GetNextPacket() == 0) break;
  }
}

// Moves the top only as far as needed. With active record 12, top 1 and 4 full rows, the top
// becomes 9; the clamp then keeps it inside 1..MaxTopRow.
void TwwDBGrid::EnsureActiveVisible() {
  int active = ActivePosition();
  int rows = VisibleRowCount();
  if (active > 0) {
    if (active < FTopRow) FTopRow = active;
    if (active > FTopRow + rows - 1) FTopRow = active - rows + 1;
  }
  FTopRow = std::clamp(FTopRow, 1, MaxTopRow());
  UpdateScrollBar();
}

// setRange and setValue emit valueChanged synchronously; the flag makes ScrollBarMoved ignore
// those emissions.
void TwwDBGrid::UpdateScrollBar() {
  QScrollBar* bar = GridWidget(this)->verticalScrollBar();
  FSyncingScrollBar = true;
  bar->setRange(0, MaxTopRow() - 1);
  bar->setPageStep(VisibleRowCount());
  bar->setValue(FTopRow - 1);
  FSyncingScrollBar = false;
}

// Only schedules a repaint of the viewport; Paint runs later from paintEvent.
void TwwDBGrid::InvalidateGrid() {
  if (Widget()) static_cast<QAbstractScrollArea*>(Widget())->viewport()->update();
}

void TwwDBGrid::Resized() {
  TWinControl::Resized();
  EnsureActiveVisible();
  PlaceEditor();
}

// ---- link notifications -------------------------------------------------------------------

void TwwDBGrid::LinkActiveChanged() {
  if (!DataSet()) HideEditor(false);
  FSelectedList.Clear();
  FTopRow = 1;
  RebuildColumns();
  EnsureActiveVisible();
  InvalidateGrid();
}

// An editor the user has not typed in follows the field, so it shows the new record's value after
// a move.
void TwwDBGrid::LinkDataChanged() {
  EnsureActiveVisible();
  if (EditorMode() && !FEditorModified && FEditor && FEditorField) {
    FEditor->setText(ToQString(FEditorField->Text(), TextCodePage()));
    FEditorModified = false;
  }
  PlaceEditor();
  InvalidateGrid();
}

// The editor is dropped without committing, because its column may disappear from the rebuilt
// list.
void TwwDBGrid::LinkLayoutChanged() {
  HideEditor(false);
  RebuildColumns();
  EnsureActiveVisible();
  InvalidateGrid();
}

// Writes the editor text only when the user typed something.
void TwwDBGrid::LinkUpdateData() {
  if (FEditor && FEditorModified) CommitEditor();
}

// ---- painting -----------------------------------------------------------------------------

void TwwDBGrid::Paint(void* painter, const TRect&) {
  TCanvas canvas(painter);
  canvas.Brush.Color = Color();
  canvas.FillRect({0, 0, ClientWidth(), ClientHeight()});
  if (FOptions.Contains(dgTitles)) PaintTitles(canvas);
  int shown = ShownRowCount();
  for (int row = 0; row < shown; ++row) PaintRow(canvas, row, FTopRow + row);
  canvas.Brush.Color = Color();
  canvas.Font()->Assign(Font());
  PaintAfter(canvas);
}

// Draws through the same Paint into a bitmap the size of the client area.
void TwwDBGrid::PaintTo(TBitmap& bitmap) {
  bitmap.SetSize(ClientWidth(), ClientHeight());
  QPainter painter(&ImageOf(bitmap));
  Paint(&painter, {0, 0, ClientWidth(), ClientHeight()});
}

namespace {

// A raised cell: light line top and left, shadow bottom and right.
void DrawRaised(TCanvas& canvas, const TRect& rect) {
  canvas.Pen.Color = clBtnHighlight;
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Left, rect.Top);
  canvas.LineTo(rect.Right, rect.Top);
  canvas.Pen.Color = clBtnShadow;
  canvas.MoveTo(rect.Left, rect.Bottom - 1);
  canvas.LineTo(rect.Right, rect.Bottom - 1);
  canvas.MoveTo(rect.Right - 1, rect.Top);
  canvas.LineTo(rect.Right - 1, rect.Bottom);
}

}  // namespace

// For each visible column, OnCalcTitleAttributes may change the font, brush and alignment before
// the cell is filled. OnCalcTitleImage may choose an image, drawn 2 pixels from the right edge and
// centered vertically.
void TwwDBGrid::PaintTitles(TCanvas& canvas) {
  int height = TitleHeight();
  int line = FGridLineWidth;
  if (IndicatorWidth() > 0) {
    canvas.Brush.Color = FTitleColor;
    canvas.FillRect({0, 0, IndicatorWidth(), height});
    DrawRaised(canvas, {0, 0, IndicatorWidth(), height});
  }
  for (int i = 0; i < ColumnCount(); ++i) {
    int left = ColumnLeft(i);
    if (left < 0) continue;
    TField* field = ColumnField(i);
    TRect rect{left, 0, left + ColumnWidth(i), height};
    canvas.Brush.Color = FTitleColor;
    canvas.Font()->Assign(FTitleFont.get());
    TAlignment align = taLeftJustify;
    if (OnCalcTitleAttributes) OnCalcTitleAttributes(this, field->FieldName(), canvas.Font(), &canvas.Brush, align);
    canvas.FillRect(rect);
    DrawRaised(canvas, rect);
    int textLeft = rect.Left + 2;
    int image = -1;
    if (OnCalcTitleImage) OnCalcTitleImage(this, field, image);
    if (image >= 0 && FTitleImageList) {
      QImage qimage = ImageListImage(*FTitleImageList, image);
      if (!qimage.isNull()) {
        TBitmap bitmap;
        ImageOf(bitmap) = qimage;
        canvas.Draw(rect.Right - qimage.width() - 2, rect.Top + (height - qimage.height()) / 2, bitmap, true);
      }
    }
    unsigned flags = dtSingleLine | dtVCenter | (align == taCenter ? dtCenter : align == taRightJustify ? dtRight : dtLeft);
    canvas.DrawText({textLeft, rect.Top, rect.Right - 2, rect.Bottom}, field->DisplayLabel(), flags);
  }
  if (FOptions.Contains(dgRowLines)) {
    canvas.Pen.Color = clSilver;
    canvas.MoveTo(0, height);
    canvas.LineTo(ClientWidth(), height);
    (void)line;
  }
}

// The active row reads the dataset's current values. Any other row opens a display scope on its
// record and is skipped when the scope is invalid, which leaves only the background there.
void TwwDBGrid::PaintRow(TCanvas& canvas, int row, int position) {
  TDataSet* d = DataSet();
  int recNo = RecNoAtPosition(position);
  bool active = position == ActivePosition();
  // The current record reads its values as edited; any other is read in
  // place without moving.
  std::unique_ptr<TDataSet::TDisplayRecordScope> scope;
  if (!active) {
    scope = std::make_unique<TDataSet::TDisplayRecordScope>(*d, recNo);
    if (!scope->Valid()) return;
  }
  // Stored before the cells are painted, so these members hold the row's position and whether it
  // is active while OnCalcCellColors and DrawCellAfter run.
  FPaintingRecNo = position;
  FPaintingActive = active;
  int top = RowTop(row);
  if (IndicatorWidth() > 0) {
    TRect rect{0, top, IndicatorWidth(), top + FRowHeight};
    canvas.Brush.Color = FTitleColor;
    canvas.FillRect(rect);
    DrawRaised(canvas, rect);
    if (active) {
      canvas.Font()->Assign(Font());
      canvas.Font()->SetColor(clBlack);
      // The indicator shows "*" while inserting, "I" while editing and ">" while browsing.
      const char* mark = d->State() == dsInsert ? "*" : d->State() == dsEdit ? "I" : ">";
      canvas.DrawText(rect, mark, dtCenter | dtVCenter | dtSingleLine);
    }
  }
  for (int i = 0; i < ColumnCount(); ++i) {
    if (ColumnLeft(i) < 0) continue;
    TGridDrawState state;
    bool fixedColumn = i < FixedDataColumns();
    if (fixedColumn) state.Include(gdFixed);
    bool rowSelect = FOptions.Contains(dgRowSelect);
    // Fixed columns are never selected. With dgRowSelect every other cell of the active row is
    // selected, but only FSelected gets the focus rectangle.
    if (active && (i == FSelected || rowSelect) && !fixedColumn) {
      state.Include(gdSelected);
      if (Focused() && i == FSelected) state.Include(gdFocused);
    }
    // Without focus, the selection is highlighted only when dgAlwaysShowSelection is set.
    bool highlight = state.Contains(gdSelected) && (Focused() || FOptions.Contains(dgAlwaysShowSelection));
    PaintCell(canvas, i, top, ColumnField(i), state, highlight);
  }
  if (FOptions.Contains(dgRowLines)) {
    canvas.Pen.Color = clSilver;
    canvas.MoveTo(0, top + FRowHeight);
    canvas.LineTo(ClientWidth(), top + FRowHeight);
  }
}

// Colors are chosen in order: title color for fixed cells, the highlight when selected, then
// OnCalcCellColors. The handler runs last, so its font and brush win.
void TwwDBGrid::PaintCell(TCanvas& canvas, int column, int top, TField* field, TGridDrawState state, bool highlight) {
  TRect rect{ColumnLeft(column), top, ColumnLeft(column) + ColumnWidth(column), top + FRowHeight};
  canvas.Font()->Assign(Font());
  canvas.Brush.Color = state.Contains(gdFixed) ? FTitleColor : Color();
  if (highlight) {
    canvas.Brush.Color = clHighlight;
    canvas.Font()->SetColor(clHighlightText);
  }
  DoCalcCellColors(field, state, highlight, canvas.Font(), &canvas.Brush);
  canvas.FillRect(rect);
  AnsiString checked, unchecked;
  if (CheckBoxValues(field, checked, unchecked)) {
    DrawCheckBoxCell(canvas, rect, SameText(field->Text(), checked));
  } else {
    unsigned flags = dtSingleLine | dtVCenter | (IsNumeric(field) ? dtRight : dtLeft);
    canvas.DrawText({rect.Left + 2, rect.Top, rect.Right - 2, rect.Bottom}, CellText(field), flags);
  }
  if (state.Contains(gdFocused)) canvas.DrawFocusRect(rect);
  DrawCellAfter(canvas, rect, field, state);
  if (FOptions.Contains(dgColLines)) {
    canvas.Pen.Color = clSilver;
    canvas.MoveTo(rect.Right, rect.Top);
    canvas.LineTo(rect.Right, rect.Bottom + (FOptions.Contains(dgRowLines) ? FGridLineWidth : 0));
  }
}

void TwwDBGrid::DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) {
  if (OnCalcCellColors) OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TwwDBGrid::DrawCellAfter(TCanvas&, const TRect&, TField*, TGridDrawState) {}

// The box is at most 13 pixels and 2 pixels smaller than the cell's shorter side. A cell 18 high
// gets 13 and one 10 high gets 8; at 2 or less, nothing is drawn.
void TwwDBGrid::DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked) {
  int size = std::min(13, std::min(rect.Width(), rect.Height()) - 2);
  if (size <= 2) return;
  TRect box{rect.Left + (rect.Width() - size) / 2, rect.Top + (rect.Height() - size) / 2, 0, 0};
  box.Right = box.Left + size;
  box.Bottom = box.Top + size;
  TColor keep = canvas.Brush.Color;
  canvas.Brush.Color = clWhite;
  canvas.Pen.Color = clGray;
  canvas.Rectangle(box);
  if (checked) {
    canvas.Pen.Color = clBlack;
    canvas.Pen.Width = 2;
    canvas.MoveTo(box.Left + 2, box.Top + size / 2);
    canvas.LineTo(box.Left + size / 2 - 1, box.Bottom - 3);
    canvas.LineTo(box.Right - 2, box.Top + 2);
    canvas.Pen.Width = 1;
  }
  // Restores the brush color so the caller's later drawing keeps the cell color.
  canvas.Brush.Color = keep;
}

void TwwDBGrid::PaintAfter(TCanvas&) {}

// ---- check boxes --------------------------------------------------------------------------

bool TwwDBGrid::CheckBoxValues(const TField* field, AnsiString& checked, AnsiString& unchecked) const {
  TDataSet* d = field ? field->DataSet() : nullptr;
  const TFieldControlType* type = d ? d->FindControlType(field->FieldName()) : nullptr;
  if (!type || !SameText(type->Kind, "CheckBox")) return false;
  size_t semicolon = type->Parameters.find(';');
  checked = type->Parameters.substr(0, semicolon);
  unchecked = semicolon == AnsiString::npos ? AnsiString() : type->Parameters.substr(semicolon + 1);
  return true;
}

// Any text other than the checked one counts as unchecked and becomes checked. The dataset is put
// into edit through the link, and the toggle stops if that fails.
bool TwwDBGrid::ToggleCheckBox(TField* field) {
  AnsiString checked, unchecked;
  if (!CheckBoxValues(field, checked, unchecked) || !CanEditCell()) return false;
  if (!field->CanModify()) return false;
  if (!FDataLink->Edit()) return false;
  // The field refuses a value its validation rejects and keeps the old one.
  field->SetText(SameText(field->Text(), checked) ? unchecked : checked);
  InvalidateGrid();
  return true;
}

// ---- editing ------------------------------------------------------------------------------

bool TwwDBGrid::CanEditCell() const {
  TField* field = SelectedField();
  TDataSet* d = DataSet();
  return d && field && !FReadOnly && FOptions.Contains(dgEditing) && !FOptions.Contains(dgRowSelect) &&
         FSelected >= FixedDataColumns() && d->CanModify() && field->CanModify() && !FDataLink->ReadOnly();
}

// The parameters of a "CustomEdit" control type name a component of the grid's owner. A missing
// component or one that is not a control gives null.
TWinControl* TwwDBGrid::CustomEditorFor(TField* field) const {
  TDataSet* d = field ? field->DataSet() : nullptr;
  const TFieldControlType* type = d ? d->FindControlType(field->FieldName()) : nullptr;
  if (!type || !SameText(type->Kind, "CustomEdit")) return nullptr;
  TComponent* owner = Owner();
  TComponent* found = owner ? owner->FindComponent(type->Parameters) : nullptr;
  return dynamic_cast<TWinControl*>(found);
}

// For a combo with MapList on, cells show the item's display text rather than the stored value.
AnsiString TwwDBGrid::CellText(TField* field) const {
  if (!field) return AnsiString();
  auto* combo = dynamic_cast<TwwDBComboBox*>(CustomEditorFor(field));
  return combo && combo->MapList() ? combo->DisplayOf(field->AsString()) : field->DisplayText();
}

// A custom editor counts as open even while PlaceEditor hides it out of sight. The line edit
// counts only while it is visible.
bool TwwDBGrid::EditorMode() const { return FCustomEditor || (FEditor && FEditor->isVisible()); }

// Reads the custom editor's published Modified property; for the line edit it uses the grid's own
// flag.
bool TwwDBGrid::HasUnpostedEdit() const {
  if (FCustomEditor) return GetPropValue(FCustomEditor, "Modified").AsBoolean();
  return FEditor && FEditor->isVisible() && FEditorModified;
}

// Returns the grid itself for the line edit, which is a Qt widget and not a TWinControl.
TWinControl* TwwDBGrid::InplaceEditor() const {
  if (FCustomEditor) return FCustomEditor;
  return FEditor && FEditor->isVisible() ? const_cast<TwwDBGrid*>(this) : nullptr;
}

TwwDBGrid* TwwDBGrid::GridOfEditor(const TControl* control) {
  for (TwwDBGrid* grid : EditingGrids()) {
    if (grid->FCustomEditor == control) return grid;
  }
  return nullptr;
}

// A non-null text means typing opened the editor. That text replaces the field's, counts as
// modified and puts the dataset into edit. Check-box columns never get an editor.
void TwwDBGrid::ShowEditor(const AnsiString* text) {
  if (!CanEditCell()) return;
  TField* field = SelectedField();
  if (AnsiString c, u; CheckBoxValues(field, c, u)) return;
  EnsureActiveVisible();
  if (TWinControl* custom = CustomEditorFor(field)) {
    // Moving to a column with another custom editor hides the old one first. DataField and
    // DataSource are filled in only where the control has none of its own.
    if (FCustomEditor != custom) HideEditor(true);
    FCustomEditor = custom;
    custom->FreeNotification(this);
    if (GetStrProp(custom, "DataField").empty()) SetStrProp(custom, "DataField", field->FieldName());
    if (!GetObjectProp(custom, "DataSource")) SetObjectProp(custom, "DataSource", DataSource());
    custom->SetParent(this);
    EditingGrids().push_back(this);
    FEditorField = field;
    PlaceEditor();
    custom->Show();
    custom->BringToFront();
    if (custom->CanFocus()) custom->SetFocus();
    if (text) {
      SetStrProp(custom, "Text", *text);
      // Typing goes on after the character that opened the editor, also
      // in a masked editor, whose text is as long as its mask.
      if (auto* line = qobject_cast<QLineEdit*>(custom->Widget()))
        line->setCursorPosition(static_cast<int>(ToQString(*text, TextCodePage()).size()));
    }
    return;
  }
  if (!FEditor) {
    // Created once and reused. It lives on the viewport, so its geometry is in the same
    // coordinates as CellRect.
    FEditor = new QLineEdit(static_cast<QAbstractScrollArea*>(Widget())->viewport());
    FEditor->setFrame(false);
    QObject::connect(FEditor, &QLineEdit::textEdited, [this] {
      // On the first keystroke the link's Edit can refresh the record. LinkDataChanged would then
      // reset the unmodified editor to the field text, so the typed text is saved and put back.
      if (!FEditorModified) {
        QString typed = FEditor->text();
        DispatchBoundary([this] { FDataLink->Edit(); });
        FEditor->setText(typed);
      }
      FEditorModified = true;
    });
  }
  FEditorField = field;
  FEditor->setText(ToQString(text ? *text : field->Text(), TextCodePage()));
  FEditorModified = text != nullptr;
  if (text) FDataLink->Edit();
  PlaceEditor();
  FEditor->show();
  FEditor->setFocus();
}

// The custom editor covers the whole cell and is hidden while its row or column is out of sight.
// The line edit sits 1 pixel inside the cell; this function only hides it, and ShowEditor is what
// shows it.
void TwwDBGrid::PlaceEditor() {
  if (!FEditorField) return;
  int row = ActivePosition() - FTopRow;
  TRect rect = CellRect(FSelected, row);
  bool inSight = row >= 0 && row < ShownRowCount() && rect.Width() > 0;
  if (FCustomEditor) {
    if (inSight) FCustomEditor->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    FCustomEditor->SetVisible(inSight);
  } else if (FEditor) {
    FEditor->setGeometry(rect.Left + 1, rect.Top + 1, std::max(0, rect.Width() - 2), std::max(0, rect.Height() - 2));
    FEditor->setVisible(inSight && FEditor->isVisible());
  }
}

// If the dataset cannot enter edit, the text and the modified flag are kept and nothing is
// written.
void TwwDBGrid::CommitEditor() {
  if (!FEditor || !FEditorField || !FEditorModified) return;
  if (!FDataLink->Edit()) return;
  FEditorField->SetText(FromQString(FEditor->text(), TextCodePage()));
  FEditorModified = false;
}

// The commit flag affects only the line edit; a custom editor writes its own field when it is
// left. Focus returns to the grid only when its window is active, so hiding does not pull focus
// from another window.
void TwwDBGrid::HideEditor(bool commit) {
  if (FCustomEditor) {
    TWinControl* custom = FCustomEditor;
    FCustomEditor = nullptr;
    auto& grids = EditingGrids();
    grids.erase(std::remove(grids.begin(), grids.end(), this), grids.end());
    custom->RemoveFreeNotification(this);
    custom->Hide();
    FEditorField = nullptr;
    if (CanFocus() && Widget()->window()->isActiveWindow()) Widget()->setFocus();
    return;
  }
  if (!FEditor || !FEditor->isVisible()) return;
  if (commit) CommitEditor();
  bool hadFocus = FEditor->hasFocus();
  FEditor->hide();
  FEditorModified = false;
  FEditorField = nullptr;
  // Focus returns only when the editor had it, so hiding after focus moved elsewhere does not take
  // it back.
  if (hadFocus) Widget()->setFocus();
  InvalidateGrid();
}

// ---- input --------------------------------------------------------------------------------

bool TwwDBGrid::MoveToRow(int row) {
  TDataSet* d = DataSet();
  if (!d || row < 0 || row >= ShownRowCount()) return false;
  int position = FTopRow + row;
  if (position == ActivePosition()) return true;
  if (EditorMode()) HideEditor(true);
  int recNo = RecNoAtPosition(position);
  if (recNo == 0) return true;
  int inserting = d->InsertRecNo();
  // Posts or cancels a pending edit before moving; the move below is skipped when this throws.
  d->CheckBrowseMode();
  // Leaving an insert that was not kept shifts the rows after it back.
  if (inserting > 0 && d->InsertRecNo() == 0 && d->RecordCount() < recNo) recNo = d->RecordCount();
  d->SetRecNo(recNo);
  return true;
}

// With wrapping, columns whose field cannot be modified are skipped. The guard allows at most one
// step per column, so a line with nothing editable ends the search instead of looping.
void TwwDBGrid::MoveColumn(int delta, bool wrapRows) {
  StepColumn(delta, wrapRows);
  // Tab passes over the columns that take no typing while the grid edits,
  // as a shown-only column is no stop on the way through a line.
  TDataSet* d = DataSet();
  if (!wrapRows || !d || FReadOnly || !FOptions.Contains(dgEditing) || !d->CanModify()) return;
  for (int guard = ColumnCount(); guard > 0 && SelectedField() && !SelectedField()->CanModify(); --guard)
    StepColumn(delta, wrapRows);
}

// Without wrapping, the selection stops at either end. With it, stepping past the last column
// commits the editor, fetches ahead and goes to the next record's first non-fixed column; stepping
// before the first goes to the previous record's last column.
void TwwDBGrid::StepColumn(int delta, bool wrapRows) {
  if (ColumnCount() == 0) return;
  int first = std::min(FixedDataColumns(), ColumnCount() - 1);
  int next = FSelected + delta;
  TDataSet* d = DataSet();
  if (next >= ColumnCount()) {
    if (!wrapRows || !d) return;
    if (EditorMode()) HideEditor(true);
    FetchThrough(d->RecNo() + 1);
    d->Next();
    next = first;
  } else if (next < first) {
    if (!wrapRows || !d) return;
    if (EditorMode()) HideEditor(true);
    d->Prior();
    next = ColumnCount() - 1;
  }
  SetSelectedIndex(next);
}

// Claims Enter, Tab and Escape before the form uses them to move focus or press default buttons.
// Ctrl+Tab is left to the form.
bool TwwDBGrid::WantsKey(Word key, TShiftState shift) const {
  if (key == VK_RETURN && FKeyOptions.Contains(TwwDBGridKeyOption::dgEnterToTab)) return true;
  if (key == VK_TAB && FOptions.Contains(dgTabs) && !KeyboardShift(shift).Contains(ssCtrl)) return true;
  if ((key == VK_RETURN || key == VK_ESCAPE) && EditorMode()) return true;
  return TWinControl::WantsKey(key, shift);
}

// The base class runs first, so an OnKeyDown handler that sets key to 0 stops everything here.
// Keys the grid handles end as 0; keys left for the editor or the form get their value back.
void TwwDBGrid::KeyDown(Word& key, TShiftState shift) {
  TWinControl::KeyDown(key, shift);
  TDataSet* d = DataSet();
  if (key == 0 || !d) return;
  TShiftState keys = KeyboardShift(shift);
  bool ctrl = keys.Contains(ssCtrl);
  Word handled = key;
  key = 0;
  switch (handled) {
    case VK_UP:
      if (EditorMode()) HideEditor(true);
      d->Prior();
      break;
    case VK_DOWN:
      if (EditorMode()) HideEditor(true);
      // Down in a new record nobody has changed stays there, so holding Down adds only one blank
      // record.
      if (d->State() == dsInsert && !d->Modified()) break;
      FetchThrough(d->RecNo() + 1);
      d->Next();
      // Down past the last record adds one there, as a user adding lines
      // one after the other expects.
      if (d->Eof() && CanInsertRecord()) d->Append();
      break;
    case VK_NEXT:
      if (EditorMode()) HideEditor(true);
      FetchThrough(d->RecNo() + VisibleRowCount());
      d->MoveBy(VisibleRowCount());
      break;
    case VK_PRIOR:
      if (EditorMode()) HideEditor(true);
      d->MoveBy(-VisibleRowCount());
      break;
    case VK_HOME:
      // While editing, Home and End without Ctrl, and Left and Right, go back to the editor to
      // move its cursor.
      if (EditorMode() && !ctrl) {
        key = handled;
        break;
      }
      if (ctrl) {
        d->First();
      } else {
        SelectFirstEditableColumn();
      }
      break;
    case VK_END:
      if (EditorMode() && !ctrl) {
        key = handled;
        break;
      }
      if (ctrl) {
        d->Last();
      } else {
        SetSelectedIndex(ColumnCount() - 1);
      }
      break;
    case VK_LEFT:
      if (EditorMode()) {
        key = handled;
        break;
      }
      MoveColumn(-1, false);
      break;
    case VK_RIGHT:
      if (EditorMode()) {
        key = handled;
        break;
      }
      MoveColumn(1, false);
      break;
    case VK_TAB:
      MoveColumn(keys.Contains(ssShift) ? -1 : 1, true);
      break;
    case VK_RETURN:
      if (FKeyOptions.Contains(TwwDBGridKeyOption::dgEnterToTab)) {
        MoveColumn(1, true);
      } else if (EditorMode()) {
        HideEditor(true);
      } else {
        ShowEditor();
      }
      break;
    case VK_F2:
      if (EditorMode()) {
        key = handled;
      } else {
        ShowEditor();
      }
      break;
    // Escape discards the editor first, then cancels an edit or insert; in browse it goes back to
    // the form.
    case VK_ESCAPE:
      if (EditorMode()) {
        HideEditor(false);
      } else if (d->State() == dsEdit || d->State() == dsInsert) {
        d->Cancel();
      } else {
        key = handled;
      }
      break;
    case VK_INSERT:
      if (CanInsertRecord()) {
        HideEditor(true);
        d->Insert();
      }
      break;
    case VK_DELETE:
      // Only Ctrl+Delete with dgAllowDelete deletes; a plain Delete goes back to the key's other
      // handlers.
      if (ctrl && FKeyOptions.Contains(TwwDBGridKeyOption::dgAllowDelete) && !FReadOnly && d->CanModify() &&
          !d->IsEmpty()) {
        HideEditor(false);
        d->Delete();
      } else {
        key = handled;
      }
      break;
    case VK_SPACE:
      if (!EditorMode() && ToggleCheckBox(SelectedField())) break;
      key = handled;
      break;
    default:
      key = handled;
      break;
  }
}

// Needs dgAllowInsert among the key options, dgEditing among the options, a grid that is not
// read-only and a modifiable dataset.
bool TwwDBGrid::CanInsertRecord() const {
  TDataSet* d = DataSet();
  return d && FKeyOptions.Contains(TwwDBGridKeyOption::dgAllowInsert) && !FReadOnly && FOptions.Contains(dgEditing) &&
         d->CanModify();
}

// Control characters and DEL never start typing. Multi-byte characters start it from the widget's
// keyPressEvent, since one char cannot hold them.
void TwwDBGrid::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  if (key == 0) return;
  unsigned char c = static_cast<unsigned char>(key);
  if (c < 32 || c == 127) return;
  if (StartTyping(AnsiString(1, key))) key = 0;
}

// Returns false when an editor is already open, for check-box cells and for cells that cannot be
// edited. The line edit's cursor goes after the opening character.
bool TwwDBGrid::StartTyping(const AnsiString& text) {
  if (EditorMode()) return false;
  AnsiString checked, unchecked;
  if (CheckBoxValues(SelectedField(), checked, unchecked)) return false;
  if (!CanEditCell()) return false;
  ShowEditor(&text);
  if (FEditor) FEditor->setCursorPosition(static_cast<int>(FEditor->text().size()));
  return true;
}

// A title click raises OnTitleButtonClick only with TitleButtons on. A data click moves to the
// record and column; check boxes toggle on any click. Ctrl+click with dgMultiSelect toggles the
// record's selection, and OnMouseDown runs last, after the move.
void TwwDBGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  // The click that brings the focus into the grid only selects; the next
  // one on the same cell opens its editor.
  bool hadFocus = Focused() || EditorMode();
  if (CanFocus() && !Focused()) SetFocus();
  int column = -1, row = -1;
  MouseToCell(x, y, column, row);
  if (button == mbLeft && y < RowTop(0) && column >= 0) {
    if (FTitleButtons && OnTitleButtonClick) OnTitleButtonClick(this, ColumnField(column)->FieldName());
  } else if (button == mbLeft && row >= 0 && DataSet()) {
    bool sameRecord = FTopRow + row == ActivePosition();
    if (MoveToRow(row)) {
      if (column >= 0) {
        bool sameCell = sameRecord && column == FSelected;
        SetSelectedIndex(column);
        if (AnsiString c, u; CheckBoxValues(ColumnField(column), c, u)) {
          ToggleCheckBox(ColumnField(column));
        } else if (sameCell && hadFocus && CanEditCell()) {
          ShowEditor();
        }
      }
      if (FOptions.Contains(dgMultiSelect) && KeyboardShift(shift).Contains(ssCtrl))
        FSelectedList.SetCurrentRowSelected(!FSelectedList.CurrentRowSelected());
    }
  }
  TWinControl::MouseDown(button, shift, x, y);
}

void TwwDBGrid::DblClick() { TWinControl::DblClick(); }

// Leaving the grid commits the line editor. A custom editor is left open, since it writes its own
// field when it loses focus.
void TwwDBGrid::DoExit() {
  if (FEditor && FEditor->isVisible()) HideEditor(true);
  TWinControl::DoExit();
}
