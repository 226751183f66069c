// The dataset helpers that work on controls: colouring and enabling the
// controls bound to listed fields, and fitting a grid's columns to its
// width. Controls are matched through their published "DataField", so any
// kind of data-aware control takes part.
#pragma once

#include "platform/ui/Controls.h"

class TwwDBGrid;

// The colour that marks key fields; the only one that drop-down combos,
// radio groups and the framework's data check boxes take.
constexpr TColor kKeyFieldColor = RGB(0, 200, 200);

// Every control directly on Container whose "DataField" equals one of the
// names of FieldList (separated by Separator, compared without regard to
// case) gets Color.
void SetColorOfBoundControls(TWinControl* Container, const AnsiString& FieldList, char Separator, TColor Color);
// Every component owned by Form whose "DataField" equals one of the names
// of FieldList (each cut at its first blank) gets "Enabled" set.
void SetEnabledOfBoundControls(TComponent* Form, const AnsiString& FieldList, char Separator, bool Enabled);
// When the columns (one pixel more each, plus the vertical scroll bar's
// width and 2) are narrower than the grid, the spare width is shared
// equally among them; otherwise the grid's parent is widened to fit. The
// grid is disabled meanwhile and enabled again whatever happens; a grid
// without parent or columns is left alone.
void FitGridColumns(TwwDBGrid* Grid);
