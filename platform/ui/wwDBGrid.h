// The grid package's data grid: one row per record of a dataset, one column
// per visible field in field order.
//
// The grid paints only the rows it shows. It keeps a display window (the
// record number of its top row) and reads each shown record in place
// through the dataset's display-record scope, so neither painting nor
// scrolling walks the dataset. Scrolling moves the window; the arrow and page
// keys and clicks move the current record, and the window follows it. When
// the window reaches the last fetched record of a client dataset that has
// more, the next packet is fetched.
//
// A record being inserted shows as a row of its own where it will stand.
// Cells of a field whose dataset control type is "CheckBox" show a check
// box that a click or Space toggles through the field; "CustomEdit" names an
// editor control of the form that is laid over the cell while editing.
//
// Subclasses add painting through four hooks: the per-cell colour step
// (before the form's OnCalcCellColors), the draw-after step of each data
// cell, the check-box cell drawing, and the paint-after step.
#pragma once

#include <memory>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Controls.h"

class TImageList;
class TwwDBGrid;

enum class TGridDrawStateItem { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateItem>;
constexpr TGridDrawStateItem gdSelected = TGridDrawStateItem::gdSelected,
                             gdFocused = TGridDrawStateItem::gdFocused, gdFixed = TGridDrawStateItem::gdFixed;

enum class TwwDBGridOption {
  dgEditing, dgAlwaysShowEditor, dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines,
  dgTabs, dgRowSelect, dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit, dgMultiSelect
};
using TwwDBGridOptions = TSet<TwwDBGridOption>;
extern const TEnumInfo wwDBGridOptionInfo;

enum class TwwDBGridKeyOption { dgEnterToTab, dgAllowDelete, dgAllowInsert };
using TwwDBGridKeyOptions = TSet<TwwDBGridKeyOption>;
extern const TEnumInfo wwDBGridKeyOptionInfo;

using TCalcCellColorsEvent = TEvent<void(TObject* Sender, TField* Field, TGridDrawState State, bool Highlight,
                                         TFont* AFont, TBrush* ABrush)>;
using TCalcTitleAttributesEvent =
    TEvent<void(TObject* Sender, const AnsiString& FieldName, TFont* AFont, TBrush* ABrush, TAlignment& Align)>;
using TCalcTitleImageEvent = TEvent<void(TObject* Sender, TField* Field, int& ImageIndex)>;
using TTitleButtonClickEvent = TEvent<void(TObject* Sender, const AnsiString& FieldName)>;

// The records selected in a grid, by bookmark. Works whether or not the
// grid lets the user select several rows.
class TwwBookmarkList {
 public:
  explicit TwwBookmarkList(TwwDBGrid& grid) : FGrid(grid) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  const TBookmark& Items(int index) const { return FItems.at(static_cast<size_t>(index)); }
  bool IsSelected(const TBookmark& bookmark) const;
  // The current record's selection.
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool selected);
  // Selects every fetched record (the current record stays).
  void SelectAll();
  void UnselectAll();
  void Clear() { FItems.clear(); }

 private:
  TwwDBGrid& FGrid;
  std::vector<TBookmark> FItems;
};

class TwwDBGrid : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TwwDBGrid(TComponent* owner);
  ~TwwDBGrid() override;

  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The link is active and its dataset holds records.
  bool HasRecords() const;

  TwwDBGridOptions Options() const { return FOptions; }
  void SetOptions(TwwDBGridOptions options);
  TwwDBGridKeyOptions KeyOptions() const { return FKeyOptions; }
  void SetKeyOptions(TwwDBGridKeyOptions options) { FKeyOptions = options; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool TitleButtons() const { return FTitleButtons; }
  void SetTitleButtons(bool value) { FTitleButtons = value; }
  // Fixed columns at the left, which neither scroll sideways nor take the
  // cursor. As the grid package counts them, a shown indicator is the first
  // of them: a grid with the indicator and one fixed column has no fixed
  // data column.
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int count);
  // The data columns among the fixed columns.
  int FixedDataColumns() const;
  TColor TitleColor() const { return FTitleColor; }
  void SetTitleColor(TColor color);
  TFont* TitleFont() const { return FTitleFont.get(); }
  void SetTitleFont(TFont* font);
  TImageList* TitleImageList() const { return FTitleImageList; }
  void SetTitleImageList(TImageList* list);
  int DefaultRowHeight() const { return FRowHeight; }
  void SetDefaultRowHeight(int height);

  // ---- columns: the visible fields in field order
  int ColumnCount() const { return static_cast<int>(FColumns.size()); }
  TField* ColumnField(int index) const;
  // Pixels; DisplayWidth characters of the grid's font unless set here.
  int ColumnWidth(int index) const;
  void SetColumnWidth(int index, int width);
  // The column of the current cell (-1 without columns) and its field.
  int SelectedIndex() const { return FSelected; }
  void SetSelectedIndex(int index);
  TField* SelectedField() const { return ColumnField(FSelected); }
  void SetSelectedField(TField* field);
  // The first column after the fixed ones becomes current.
  void SelectFirstEditableColumn();

  // ---- geometry (pixels of the client area)
  int GridLineWidth() const { return FGridLineWidth; }
  int TitleHeight() const;
  int RowHeight() const { return FRowHeight; }
  int FooterHeight() const { return 0; }
  int IndicatorWidth() const;
  // The width the vertical scroll bar takes when it shows.
  int VerticalScrollBarWidth() const;
  // Left edge of a data column's cell and of the first data column; -1 for
  // a column scrolled out of sight.
  int ColumnLeft(int index) const;
  int DataLeft() const;
  // Top of the data row shown at visible row r (0 = the top row).
  int RowTop(int row) const;
  // Rows that fit whole below the titles.
  int VisibleRowCount() const;
  // Rows painted: the shown records (never more than fit, partly or whole).
  int ShownRowCount() const;
  // Record number (1-based, as the dataset counts) of the top row.
  int TopRow() const { return FTopRow; }
  void SetTopRow(int recNo);
  void ScrollBy(int rows);
  // The cell under a point: column -1 for the indicator or nothing, row -1
  // for the titles or nothing below the rows.
  void MouseToCell(int x, int y, int& column, int& row) const;
  // Moves the current record to the one shown at visible row; false when
  // there is none.
  bool MoveToRow(int row);
  // Records shown, including one being inserted.
  int DisplayCount() const;
  // Position of the current record among the shown ones (-1 for none).
  int ActivePosition() const;
  // Where the current cell is drawn (empty when it is out of sight).
  TRect CurrentCellRect() const;

  // ---- editing
  bool CanEditCell() const;
  // The grid may add a record (Insert, Down past the last one).
  bool CanInsertRecord() const;
  // Opens the in-place editor of the current cell (a custom editor when the
  // field names one), with text replacing the field's text when given.
  void ShowEditor(const AnsiString* text = nullptr);
  // Closes the editor, writing its change to the field when commit is true
  // (a refused write keeps the editor open and raises).
  void HideEditor(bool commit);
  bool EditorMode() const;
  // The editor holds a change not yet written to the field.
  bool HasUnpostedEdit() const;
  // The in-place editor widget's control (a custom editor) or the grid for
  // its own editor; null when no editor is open.
  TWinControl* InplaceEditor() const;
  // The text a cell of field shows: for a column edited by a mapped combo,
  // the shown text of the stored value; otherwise the field's display text.
  AnsiString CellText(TField* field) const;
  // control is a custom editor placed in some grid at the moment.
  static TwwDBGrid* GridOfEditor(const TControl* control);
  // Toggles a check-box cell of the current record through its field.
  bool ToggleCheckBox(TField* field);
  // The check-box values "checked;unchecked" of a field, or false.
  bool CheckBoxValues(const TField* field, AnsiString& checked, AnsiString& unchecked) const;

  TwwBookmarkList& SelectedList() { return FSelectedList; }

  // Repaints the data area.
  void InvalidateGrid();
  // Renders the whole grid into bitmap (sized to the grid).
  void PaintTo(TBitmap& bitmap);

  TCalcCellColorsEvent OnCalcCellColors;
  TCalcTitleAttributesEvent OnCalcTitleAttributes;
  TCalcTitleImageEvent OnCalcTitleImage;
  TTitleButtonClickEvent OnTitleButtonClick;
  TNotifyEvent OnColEnter;
  TNotifyEvent OnColExit;

  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  // A character typed on the grid (one or two bytes in its code page) opens
  // the current cell's editor with it; false when the cell takes no typing.
  bool StartTyping(const AnsiString& text);
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void DblClick() override;
  void DoExit() override;
  void Resized() override;
  bool WantsKey(Word key, TShiftState shift) const override;

  // Called by the grid's widget.
  void Paint(void* painter, const TRect& clip);
  void Wheel(int steps);
  void ScrollBarMoved(int value);

 protected:
  // The per-cell colour step: the default runs OnCalcCellColors.
  virtual void DoCalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush);
  // After a data cell was drawn.
  virtual void DrawCellAfter(TCanvas& canvas, const TRect& rect, TField* field, TGridDrawState state);
  // Draws a check-box cell (already filled with the brush).
  virtual void DrawCheckBoxCell(TCanvas& canvas, const TRect& rect, bool checked);
  // After the whole grid was painted.
  virtual void PaintAfter(TCanvas& canvas);
  // While a data row is painted: its position among the shown records and
  // whether it is the current record.
  int PaintingRecNo() const { return FPaintingRecNo; }
  bool PaintingActive() const { return FPaintingActive; }
  void Notification(TComponent* component, TOperation operation) override;
  void ApplyFont() override;

 private:
  friend class TwwGridDataLink;
  friend class TwwBookmarkList;
  void LinkActiveChanged();
  void LinkDataChanged();
  void LinkLayoutChanged();
  void LinkUpdateData();
  void RebuildColumns();
  void EnsureActiveVisible();
  void FetchThrough(int recNo);
  void UpdateScrollBar();
  int RecNoAtPosition(int position) const;
  int MaxTopRow() const;
  void MoveColumn(int delta, bool wrapRows);
  void StepColumn(int delta, bool wrapRows);
  void PaintTitles(TCanvas& canvas);
  void PaintRow(TCanvas& canvas, int row, int position);
  void PaintCell(TCanvas& canvas, int column, int top, TField* field, TGridDrawState state, bool highlight);
  TRect CellRect(int column, int row) const;
  void PlaceEditor();
  void CommitEditor();
  TWinControl* CustomEditorFor(TField* field) const;

  std::unique_ptr<class TwwGridDataLink> FDataLink;
  struct TColumn {
    TField* Field;
    int Width;
  };
  std::vector<TColumn> FColumns;
  std::vector<std::pair<AnsiString, int>> FColumnWidths;  // set widths by field name
  TwwDBGridOptions FOptions;
  TwwDBGridKeyOptions FKeyOptions;
  bool FReadOnly = false;
  bool FTitleButtons = false;
  int FFixedCols = 0;
  TColor FTitleColor = clBtnFace;
  std::unique_ptr<TFont> FTitleFont;
  // The title font as last measured and its text height (-1: not yet).
  mutable TFont FMeasuredTitleFont;
  mutable int FTitleTextHeight = -1;
  TImageList* FTitleImageList = nullptr;
  int FRowHeight = 18;
  int FGridLineWidth = 1;
  int FTopRow = 1;
  int FLeftCol = 0;  // first scrolling column shown
  int FSelected = -1;
  int FPaintingRecNo = 0;
  bool FPaintingActive = false;
  TwwBookmarkList FSelectedList;
  // in-place editing
  class QLineEdit* FEditor = nullptr;
  TWinControl* FCustomEditor = nullptr;
  TField* FEditorField = nullptr;
  bool FEditorModified = false;
  bool FSyncingScrollBar = false;
};
