// Data-aware edits, the mapped combo box, the combo dialog and the data grid
// on a real client dataset, driven as the user drives them.
#include <QImage>
#include <QLineEdit>

#include "ItemTable.h"
#include "UiTestSupport.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/wwDBComb.h"
#include "platform/ui/wwDBGrid.h"

namespace {

// The form builds its controls in code. Each is owned by the form, parented to it and placed at
// fixed coordinates.
class TfrmItems : public TForm {
  VEL_PUBLISHED
 public:
  explicit TfrmItems(TComponent* owner) : TForm(owner) {
    SetBounds(0, 0, 640, 420);
    edName = Make<TDBEdit>("edName", 10, 10);
    edOther = Make<TEdit>("edOther", 10, 40);
    cboState = Make<TwwDBComboBox>("cboState", 200, 10);
    cboDate = Make<TwwDBComboDlg>("cboDate", 200, 40);
    gdItems = Make<TwwDBGrid>("gdItems", 10, 80);
    gdItems->SetBounds(10, 80, 600, 300);
  }
  // Creates a control owned by this form, then names it, parents it and positions it.
  template <typename T>
  T* Make(const char* name, int left, int top) {
    auto* control = new T(this);
    control->SetName(name);
    control->SetParent(this);
    control->SetLeft(left);
    control->SetTop(top);
    return control;
  }
  TDBEdit* edName;
  TEdit* edOther;
  TwwDBComboBox* cboState;
  TwwDBComboDlg* cboDate;
  TwwDBGrid* gdItems;
};

// The class info chains to TForm's. The function-local static builds it once, on the first call.
const TClassInfo& TfrmItems::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmItems>("TfrmItems", &TForm::StaticClassInfo());
  return info;
}

// Validate counts each call and aborts silently when the field's text equals Refused. Dialog
// counts the dialog events it receives.
struct TRefuser {
  int Calls = 0;
  AnsiString Refused;
  void Validate(TField* field) {
    ++Calls;
    // The field's validation stops silently, as the common field rules do.
    if (field->AsString() == Refused) Abort();
  }
  int Dialogs = 0;
  void Dialog(TObject*) { ++Dialogs; }
};

class DataControls : public UiTest {
 protected:
  // The rows and packet size go to the item table, and -1 is the default packet setting. The table
  // is opened before the form is created, so bound controls find data at once.
  explicit DataControls(int rows = 5, int packetRecords = -1) : Table(rows, packetRecords) {
    Table.Items.Open();
    Form = TForm::Create<TfrmItems>(nullptr);
    Form->Show();
    TUiTester::ProcessEvents();
  }
  ~DataControls() override { Form->Free(); }

  void Bind(TDBEdit* edit, const char* field) {
    edit->SetDataSource(&Table.Source);
    edit->SetDataField(field);
  }
  // Moves the focus away as the user's Tab does.
  void Leave(TWinControl* from) {
    from->SetFocus();
    TUiTester::ProcessEvents();
    Form->edOther->SetFocus();
    TUiTester::ProcessEvents();
  }
  // Paints the whole grid into a fresh bitmap on each call.
  TColor PixelAt(int x, int y) {
    TBitmap bitmap;
    Form->gdItems->PaintTo(bitmap);
    return bitmap.Pixel(x, y);
  }

  TItemTable Table;
  TfrmItems* Form;
  TRefuser Refuser;
};

TEST_F(DataControls, AnEditShowsTheDisplayTextIdleAndTheMaskedEditTextWhileFocused) {
  TField* qty = Table.Items.FieldByName("QTY");
  qty->SetDisplayFormat("#,##0 pcs");
  qty->SetEditFormat("0");
  Table.Items.SetRecNo(5);
  // The focus is put elsewhere before binding, so the edit first shows its idle display text ("4
  // pcs"). Focusing it switches to the edit format ("4").
  Form->edOther->SetFocus();
  TUiTester::ProcessEvents();
  Bind(Form->edName, "QTY");
  EXPECT_EQ(Form->edName->Text(), "4 pcs");
  Form->edName->SetFocus();
  TUiTester::ProcessEvents();
  EXPECT_EQ(Form->edName->Text(), "4");

  TField* name = Table.Items.FieldByName("NAME");
  // The mask ends in ";1", so its literal "-" is stored with the value.
  name->SetEditMask("LL-00;1;_");
  Table.Items.Edit();
  name->SetAsString("AB-12");
  Table.Items.Post();
  Form->edOther->SetFocus();
  TUiTester::ProcessEvents();
  Form->edName->SetDataField("NAME");
  Form->edName->SetFocus();
  TUiTester::ProcessEvents();
  EXPECT_EQ(Form->edName->EditText(), "AB-12");
  // MaxLength is 20 here, not the five positions of the mask.
  EXPECT_EQ(Form->edName->MaxLength(), 20);
}

TEST_F(DataControls, TypingEditsTheRecordAndLeavingWritesIt) {
  Bind(Form->edName, "NAME");
  Form->edName->SetFocus();
  TUiTester::ProcessEvents();
  Form->edName->SelectAll();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Type("Bolt");
  // Typing puts the dataset into edit mode, but the field keeps its old text until the focus
  // leaves.
  EXPECT_EQ(Table.Items.State(), dsEdit);
  EXPECT_EQ(Table.Items.FieldByName("NAME")->AsString(), "Item 0");  // not before leaving
  Form->edOther->SetFocus();
  TUiTester::ProcessEvents();
  EXPECT_EQ(Table.Items.FieldByName("NAME")->AsString(), "Bolt");
}

TEST_F(DataControls, ARefusedWriteKeepsTheTypedTextAndTheFocus) {
  Bind(Form->edName, "NAME");
  Refuser.Refused = "Bad";
  Table.Items.FieldByName("NAME")->OnValidate = MakeEvent<&TRefuser::Validate>(&Refuser);
  Form->edName->SetFocus();
  TUiTester::ProcessEvents();
  Form->edName->SelectAll();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Type("Bad");
  // Tab tries to write the field. The validation aborts, so the typed text, the old field value
  // and the focus all stay.
  TUiTester::Key(VK_TAB);
  TUiTester::ProcessEvents();
  EXPECT_EQ(Refuser.Calls, 1);
  EXPECT_EQ(Form->edName->Text(), "Bad");  // for the user to mend
  EXPECT_EQ(Table.Items.FieldByName("NAME")->AsString(), "Item 0");
  EXPECT_TRUE(Form->edName->Focused());
  // Esc gives the field's text back.
  TUiTester::Key(VK_ESCAPE);
  EXPECT_EQ(Form->edName->Text(), "Item 0");
  // The next try that the field accepts lets the focus go.
  Form->edName->SelectAll();
  // The focus is still in the edit, so typing goes there directly.
  TUiTester::Type("Good");
  TUiTester::Key(VK_TAB);
  TUiTester::ProcessEvents();
  EXPECT_FALSE(Form->edName->Focused());
  EXPECT_EQ(Table.Items.FieldByName("NAME")->AsString(), "Good");
}

TEST_F(DataControls, AnEditBoundToNoFieldStaysBlankAndUsable) {
  Bind(Form->edName, "NOSUCH");
  // An unknown field name leaves the edit with no field.
  EXPECT_EQ(Form->edName->Field(), nullptr);
  Form->edName->SetFocus();
  TUiTester::ProcessEvents();
  TUiTester::ClickToFocus(Form->edName);
  TUiTester::Type("x");
  Leave(Form->edName);
  // Typing into an unbound edit never puts the dataset into edit mode.
  EXPECT_EQ(Table.Items.State(), dsBrowse);
  Table.Items.Close();
  // Closing the dataset blanks the edit.
  EXPECT_EQ(Form->edName->Text(), "");
}

TEST_F(DataControls, AMappedComboShowsTheDisplayTextAndWritesTheStoredValue) {
  TwwDBComboBox* combo = Form->cboState;
  combo->SetStyle(csDropDownList);
  // Each item is shown text, a tab, then the stored value. The combo maps the field's "2" to
  // "Pending", index 1.
  combo->Items()->SetText("Approved\t1\r\nPending\t2");
  combo->SetDataSource(&Table.Source);
  combo->SetDataField("STATE");
  EXPECT_EQ(combo->Text(), "Pending");  // record 1 holds "2"
  EXPECT_EQ(combo->ItemIndex(), 1);
  // A click opens the list; Up and Enter choose the item above.
  TUiTester::Click(combo);
  TUiTester::Key(VK_UP);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(combo->ItemIndex(), 0);
  // Choosing an item starts an edit. Leaving the combo writes the mapped value "1".
  EXPECT_EQ(Table.Items.State(), dsEdit);
  Form->edOther->SetFocus();
  TUiTester::ProcessEvents();
  EXPECT_EQ(Table.Items.FieldByName("STATE")->AsString(), "1");
  // Without mapping the whole item is the value.
  combo->SetMapList(false);
  // Unmapped, the stored "1" matches no whole item, so nothing is chosen.
  EXPECT_EQ(combo->ItemIndex(), -1);
}

TEST_F(DataControls, TheComboDialogsButtonRaisesItsEvent) {
  Form->cboDate->OnCustomDlg = MakeEvent<&TRefuser::Dialog>(&Refuser);
  Form->cboDate->SetFocus();
  TUiTester::ProcessEvents();
  TUiTester::ClickToFocus(Form->cboDate);
  // Ctrl+Enter and ButtonClick each raise OnCustomDlg once, which makes two.
  TUiTester::Key(VK_RETURN, {ssCtrl});
  Form->cboDate->ButtonClick();
  EXPECT_EQ(Refuser.Dialogs, 2);
}

class DataGrid : public DataControls {
 protected:
  DataGrid() {
    Grid = Form->gdItems;
    Grid->SetDataSource(&Table.Source);
  }
  // A left click in the middle of a cell.
  void ClickCell(int column, int row) {
    int x = Grid->ColumnLeft(column) + Grid->ColumnWidth(column) / 2;
    int y = Grid->RowTop(row) + Grid->RowHeight() / 2;
    Grid->MouseDown(mbLeft, {ssLeft}, x, y);
  }
  TwwDBGrid* Grid;
};

TEST_F(DataGrid, ColumnsFollowTheVisibleFieldsInFieldOrder) {
  // The five visible fields in order are ITEM, NAME, STATE, OK and QTY. Hiding STATE and moving
  // QTY to the front leaves QTY, ITEM, NAME and OK.
  ASSERT_EQ(Grid->ColumnCount(), 5);
  Table.Items.FieldByName("STATE")->SetVisible(false);
  Table.Items.FieldByName("QTY")->SetIndex(0);
  ASSERT_EQ(Grid->ColumnCount(), 4);
  EXPECT_EQ(Grid->ColumnField(0)->FieldName(), "QTY");
  EXPECT_EQ(Grid->ColumnField(3)->FieldName(), "OK");
  Table.Items.FieldByName("NAME")->SetDisplayWidth(30);
  // Column 2 is now NAME, so its larger display width makes it wider than ITEM in column 1.
  EXPECT_GT(Grid->ColumnWidth(2), Grid->ColumnWidth(1));
}

TEST_F(DataGrid, AClickMovesToTheRecordAndColumnUnderTheMouse) {
  // Display row 3 counts from 0, so it is record 4. Column 1 is NAME.
  ClickCell(1, 3);
  EXPECT_EQ(Table.Items.RecNo(), 4);
  EXPECT_EQ(Grid->SelectedField()->FieldName(), "NAME");
  int column = 0, row = 0;
  // Just above row 0 lies the title row, which gives row -1.
  Grid->MouseToCell(Grid->ColumnLeft(4) + 1, Grid->RowTop(0) - 1, column, row);
  EXPECT_EQ(column, 4);
  EXPECT_EQ(row, -1);  // the titles
  // x = 5 falls in the indicator, so the column is -1. RowTop(7) lies past the five records, so
  // the row is -1.
  Grid->MouseToCell(5, Grid->RowTop(7), column, row);
  EXPECT_EQ(column, -1);  // the indicator
  EXPECT_EQ(row, -1);     // below the five records
}

TEST_F(DataGrid, CheckBoxCellsToggleByClickAndSpaceThroughTheField) {
  Table.Items.SetControlType("OK", "CheckBox", "Y;N");
  // Column 3 is OK. The click toggles record 1 from Y to N through the field, and Space toggles it
  // back.
  ClickCell(3, 0);  // record 1 holds Y
  EXPECT_EQ(Table.Items.FieldByName("OK")->AsString(), "N");
  Grid->SetFocus();
  TUiTester::ProcessEvents();
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_SPACE);
  EXPECT_EQ(Table.Items.FieldByName("OK")->AsString(), "Y");
  // A value the field refuses leaves it as it was.
  Refuser.Refused = "N";
  Table.Items.FieldByName("OK")->OnValidate = MakeEvent<&TRefuser::Validate>(&Refuser);
  // When the validation aborts, ToggleCheckBox lets the EAbort through and the field keeps Y.
  EXPECT_THROW(Grid->ToggleCheckBox(Table.Items.FieldByName("OK")), EAbort);
  EXPECT_EQ(Table.Items.FieldByName("OK")->AsString(), "Y");
  // A read-only grid toggles nothing.
  Grid->SetReadOnly(true);
  EXPECT_FALSE(Grid->ToggleCheckBox(Table.Items.FieldByName("OK")));
}

TEST_F(DataGrid, TypingOpensTheEditorAndMovingOnWritesTheCell) {
  Grid->SetFocus();
  TUiTester::ProcessEvents();
  // Index 1 is NAME. Typing opens the in-place editor, and that editor is the grid itself.
  Grid->SetSelectedIndex(1);
  TUiTester::ClickToFocus(Grid);
  TUiTester::Type("Z");
  EXPECT_TRUE(Grid->EditorMode());
  EXPECT_TRUE(Grid->HasUnpostedEdit());
  EXPECT_EQ(Grid->InplaceEditor(), Grid);
  TUiTester::ClickToFocus(Grid);
  // Down writes the cell and moves to record 2.
  TUiTester::Key(VK_DOWN);
  EXPECT_FALSE(Grid->EditorMode());
  EXPECT_EQ(Table.Items.RecNo(), 2);
  // Record 1 becomes current again, so this is where the Enter-as-Tab walk starts.
  Table.Items.First();
  EXPECT_EQ(Table.Items.FieldByName("NAME")->AsString(), "Z");
  // Enter as Tab walks the columns and wraps to the next record.
  Grid->SetKeyOptions({TwwDBGridKeyOption::dgEnterToTab});
  // From the last column, Enter wraps to column 0 of the next record: record 1 becomes record 2.
  Grid->SetSelectedIndex(4);
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_RETURN);
  EXPECT_EQ(Grid->SelectedIndex(), 0);
  EXPECT_EQ(Table.Items.RecNo(), 2);
}

TEST_F(DataGrid, TheIndicatorIsTheFirstFixedColumnAndADoubleByteCharacterStartsTyping) {
  Grid->SetFocus();
  TUiTester::ProcessEvents();
  // With the indicator one fixed column is the indicator: the first data
  // column takes the cursor and typing; without it, it is a fixed column.
  Grid->SetFixedCols(1);
  // With the indicator shown, the one fixed column is the indicator itself, so no data column is
  // fixed and Home reaches ITEM.
  EXPECT_EQ(0, Grid->FixedDataColumns());
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_HOME);
  EXPECT_EQ(Grid->SelectedField()->FieldName(), "ITEM");
  TUiTester::ClickToFocus(Grid);
  // The first double-byte character opens the editor. The second goes into the same edit, and Down
  // writes both to record 1.
  TUiTester::Type(GB("物"));
  EXPECT_TRUE(Grid->EditorMode());
  TUiTester::ClickToFocus(Grid);
  TUiTester::Type(GB("料"));
  TUiTester::Key(VK_DOWN);
  Table.Items.First();
  EXPECT_EQ(Table.Items.FieldByName("ITEM")->AsString(), GB("物料"));
  // Without the indicator, the fixed column is ITEM, so Home stops at NAME.
  Grid->SetOptions(Grid->Options() - TwwDBGridOptions{TwwDBGridOption::dgIndicator});
  EXPECT_EQ(1, Grid->FixedDataColumns());
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_HOME);
  EXPECT_EQ(Grid->SelectedField()->FieldName(), "NAME");
}

TEST_F(DataGrid, InsertAndDeleteKeysFollowTheKeyOptions) {
  Grid->SetFocus();
  TUiTester::ProcessEvents();
  TUiTester::ClickToFocus(Grid);
  // Without dgAllowInsert the Insert key does nothing.
  TUiTester::Key(VK_INSERT);
  EXPECT_EQ(Table.Items.State(), dsBrowse);
  Grid->SetKeyOptions({TwwDBGridKeyOption::dgAllowInsert, TwwDBGridKeyOption::dgAllowDelete});
  Table.Items.SetRecNo(3);
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_INSERT);
  EXPECT_EQ(Table.Items.State(), dsInsert);
  // The new row is inserted at record 3's place, so six rows are shown. Esc cancels it and
  // Ctrl+Delete deletes a record.
  EXPECT_EQ(Grid->ActivePosition(), 3);
  EXPECT_EQ(Grid->DisplayCount(), 6);
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_ESCAPE);
  EXPECT_EQ(Table.Items.RecordCount(), 5);
  TUiTester::ClickToFocus(Grid);
  TUiTester::Key(VK_DELETE, {ssCtrl});
  EXPECT_EQ(Table.Items.RecordCount(), 4);
}

TEST_F(DataGrid, TheSelectedListWorksWithMultiSelectOff) {
  EXPECT_FALSE(Grid->Options().Contains(TwwDBGridOption::dgMultiSelect));
  TwwBookmarkList& list = Grid->SelectedList();
  Table.Items.SetRecNo(2);
  list.SetCurrentRowSelected(true);
  Table.Items.SetRecNo(4);
  list.SetCurrentRowSelected(true);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_TRUE(list.CurrentRowSelected());
  // SelectAll marks all five records and then goes back to record 4, which was current before.
  list.SelectAll();
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(Table.Items.RecNo(), 4);
  list.UnselectAll();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(DataGrid, TitlesRaiseTheirButtonEventAndColEnterFollowsTheColumn) {
  struct TLog {
    std::vector<std::string> Entries;
    void Title(TObject*, const AnsiString& field) { Entries.push_back("title " + field); }
    void ColEnter(TObject*) { Entries.push_back("col"); }
  } log;
  Grid->OnTitleButtonClick = MakeEvent<&TLog::Title>(&log);
  Grid->OnColEnter = MakeEvent<&TLog::ColEnter>(&log);
  // y = 3 lies in the title row. Without title buttons the click raises nothing. With them it
  // reports STATE for column 2, and only choosing the column raises OnColEnter.
  Grid->MouseDown(mbLeft, {ssLeft}, Grid->ColumnLeft(2) + 3, 3);
  EXPECT_TRUE(log.Entries.empty());  // no title buttons
  Grid->SetTitleButtons(true);
  Grid->MouseDown(mbLeft, {ssLeft}, Grid->ColumnLeft(2) + 3, 3);
  Grid->SetSelectedIndex(2);
  EXPECT_EQ(log.Entries, (std::vector<std::string>{"title STATE", "col"}));
}

TEST_F(DataGrid, TheFormsCellColoursArePaintedAndAClosedDatasetPaintsNoRows) {
  struct TColours {
    void Calc(TObject*, TField* field, TGridDrawState, bool, TFont*, TBrush* brush) {
      if (field->FieldName() == "QTY") brush->Color = clYellow;
    }
  } colours;
  Grid->OnCalcCellColors = MakeEvent<&TColours::Calc>(&colours);
  int y = Grid->RowTop(1) + 3;
  // QTY is column 4, the only one the handler paints yellow.
  EXPECT_EQ(PixelAt(Grid->ColumnLeft(4) + 2, y), clYellow);
  EXPECT_NE(PixelAt(Grid->ColumnLeft(1) + 2, y), clYellow);
  Table.Items.Close();
  // A closed dataset shows no rows, so nothing in the data area is painted yellow.
  EXPECT_EQ(Grid->ShownRowCount(), 0);
  EXPECT_NE(PixelAt(Grid->DataLeft() + 2, y), clYellow);
}

class PacketGrid : public DataControls {
 protected:
  // 200 rows are fetched 20 at a time.
  PacketGrid() : DataControls(200, 20) {
    Grid = Form->gdItems;
    Grid->SetDataSource(&Table.Source);
  }
  TwwDBGrid* Grid;
};

TEST_F(PacketGrid, ScrollingToTheEndFetchesTheNextPacketAndMovesNoRecord) {
  EXPECT_EQ(Table.Items.RecordCount(), 20);
  // Scrolling ten rows reaches the end of the first packet. That fetches the next 20 rows, moves
  // the top row to 11 and leaves the current record alone.
  Grid->ScrollBy(10);
  EXPECT_EQ(Table.Items.RecordCount(), 40);
  EXPECT_EQ(Table.Items.RecNo(), 1);
  EXPECT_EQ(Grid->TopRow(), 11);
  // The window follows the current record.
  Table.Items.SetRecNo(35);
  // The grid scrolls until record 35 is its last visible row. With 10 visible rows, for example,
  // the top row is 26.
  EXPECT_EQ(Grid->TopRow(), 35 - Grid->VisibleRowCount() + 1);
}

}  // namespace
