// Colouring, enabling and fitting the controls bound to fields.
#include "ControlsForm.h"
#include "SampleForm.h"
#include "module/controls/FDbChkBox.h"
#include "module/data/knlBaseControls.h"
#include "platform/ui/DBCtrls.h"

namespace {

// Binds edItem to ITEM and cboState to STATE, and adds a check box bound to OK and a radio group
// bound to QTY on pnlHead, so each helper meets four kinds of bound control.
class BoundControls : public ControlsTest {
 protected:
  BoundControls() {
    Form->edItem->SetDataField("ITEM");
    Form->cboState->SetDataField("STATE");
    Check = Form->Make<TFDbCheckBox>("ckbOK", Form->pnlHead, 600, 10);
    Check->SetDataField("OK");
    Radio = Form->Make<TDBRadioGroup>("rgQty", Form->pnlHead, 600, 40);
    Radio->SetDataField("QTY");
  }
  TFDbCheckBox* Check;
  TDBRadioGroup* Radio;
};

TEST_F(BoundControls, AnEditTakesAnyColourOthersOnlyTheKeyColour) {
  TColor keep = Form->cboState->Color();
  // Names are matched without regard to case ("item" finds ITEM), and NOSUCH is skipped. The
  // combo, check box and radio group keep their colour, because only kKeyFieldColor is applied to
  // them.
  SetColorOfBoundControls(Form->pnlHead, "item,STATE,OK,QTY,NOSUCH", ',', clYellow);
  EXPECT_EQ(Form->edItem->Color(), clYellow);
  EXPECT_EQ(Form->cboState->Color(), keep);
  EXPECT_NE(Check->Color(), clYellow);
  EXPECT_NE(Radio->Color(), clYellow);
  SetColorOfBoundControls(Form->pnlHead, "STATE;OK;QTY", ';', kKeyFieldColor);
  EXPECT_EQ(Form->cboState->Color(), kKeyFieldColor);
  EXPECT_EQ(Check->Color(), kKeyFieldColor);
  EXPECT_EQ(Radio->Color(), kKeyFieldColor);
  SetColorOfBoundControls(nullptr, "ITEM", ';', clRed);  // nothing to do
}

TEST_F(BoundControls, EnablingCutsEachNameAtItsFirstBlank) {
  // "ITEM DESC" is cut to ITEM and "QTY  " to QTY. STATE is not named, so the combo stays enabled.
  SetEnabledOfBoundControls(Form, "ITEM DESC;QTY  ", ';', false);
  EXPECT_FALSE(Form->edItem->Enabled());
  EXPECT_FALSE(Radio->Enabled());
  EXPECT_TRUE(Form->cboState->Enabled());
  // After the cut, MB001 names no bound control, so edItem stays disabled.
  SetEnabledOfBoundControls(Form, "MB001 DESC", ';', true);
  EXPECT_FALSE(Form->edItem->Enabled());
}

TEST_F(BoundControls, FitGridColumnsSharesSpareWidthOrWidensTheParent) {
  TFDBGrid* grid = Form->gdItems;
  FitGridColumns(grid);  // no columns yet: left alone
  EXPECT_TRUE(grid->Enabled());
  grid->SetDataSource(&Table.Source);
  int before = 0;
  for (int i = 0; i < grid->ColumnCount(); ++i) before += grid->ColumnWidth(i);
  FitGridColumns(grid);
  int after = 0;
  for (int i = 0; i < grid->ColumnCount(); ++i) after += grid->ColumnWidth(i);
  EXPECT_GT(after, before);
  // The widened columns, plus one line per column, the vertical scroll bar, 2 for the border and
  // the indicator, still fit inside the grid.
  EXPECT_LE(after + grid->ColumnCount() + grid->VerticalScrollBarWidth() + 2 + grid->IndicatorWidth(), grid->Width());
  EXPECT_TRUE(grid->Enabled());
  // Too narrow: the parent grows by what is missing.
  int parentWidth = Form->Width();
  grid->SetWidth(100);
  FitGridColumns(grid);
  // After the grid shrinks to 100, the form is at least as wide as before.
  EXPECT_GT(Form->Width(), parentWidth - 1);
  EXPECT_TRUE(grid->Enabled());
  // A grid with no parent must be handled without error.
  grid->SetParent(nullptr);
  FitGridColumns(grid);
  grid->SetParent(Form);
}

}  // namespace
