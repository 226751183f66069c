// The string grid: a table of byte-string cells whose first rows and
// columns can be fixed (titles that cannot be selected or edited).
//
// Moving to a cell asks OnSelectCell first; a refusal keeps the current
// cell. An edit by the user lands in Cells and runs OnSetEditText.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"

enum class TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSet<TGridOption>;
extern const TEnumInfo GridOptionInfo;

using TSelectCellEvent = TEvent<void(TObject* Sender, int ACol, int ARow, bool& CanSelect)>;
using TSetEditEvent = TEvent<void(TObject* Sender, int ACol, int ARow, const AnsiString& Value)>;

class TStringGrid : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TStringGrid(TComponent* owner);

  int ColCount() const { return FColCount; }
  void SetColCount(int count);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int count);
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int count);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int count);

  // Empty outside the grid; writing outside it does nothing.
  AnsiString Cells(int col, int row) const;
  void SetCells(int col, int row, const AnsiString& text);
  int ColWidths(int col) const;
  void SetColWidths(int col, int width);
  int RowHeights(int row) const;
  void SetRowHeights(int row, int height);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int width);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int height);
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int width);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions options);

  // The current cell. Setting it asks OnSelectCell; a refusal keeps the old.
  int Col() const { return FCol; }
  void SetCol(int col) { MoveTo(col, FRow); }
  int Row() const { return FRow; }
  void SetRow(int row) { MoveTo(FCol, row); }
  bool MoveTo(int col, int row);
  int TopRow() const;
  void SetTopRow(int row);
  // The cell under a point of the control (-1, -1 outside the cells).
  void MouseToCell(int x, int y, int& col, int& row) const;

  // Inserts an empty row before row (at the end for RowCount); removes one.
  void InsertRow(int row);
  void DeleteRow(int row);

  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;

 protected:
  void ApplyTexts() override;
  void ApplyColor() override;

 private:
  void Rebuild();
  void ApplyCell(int col, int row);
  void ApplyOptions();
  bool CanSelect(int col, int row);

  std::vector<std::vector<AnsiString>> FCells;  // [row][col]
  std::vector<int> FColWidths;
  std::vector<int> FRowHeights;
  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  int FGridLineWidth = 1;
  TGridOptions FOptions{TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                        TGridOption::goHorzLine, TGridOption::goRangeSelect};
  int FCol = 1;
  int FRow = 1;
  bool FApplying = false;
};
