// The approved-manufacturer form on the in-process server over a fresh demo
// database: what it shows, the commands it never offers, and the open modes
// that would add an item.
#include "tests/module/program/Amlm01FormFixture.h"
#include "tests/platform/sys/CodePageScope.h"

namespace {

// Converts the control's hint from ANSI to UTF-8, so it can be compared with the UTF-8 literals
// below.
std::string Hint(TControl* control) { return WideToUtf8(AnsiToWide(control->Hint())); }

}  // namespace

TEST_F(Amlm01FormTest, OpensOnTheItemsWithItsVersionReadOnlyHeadAndLineEditors) {
  TfrmAmlm01* form = OpenProgram();
  ASSERT_NE(nullptr, form);
  TdmAmlm01* data = form->Amlm01Data();
  EXPECT_EQ(form, data->Owner());
  EXPECT_EQ("890927-0.00.01", Utf8(form->FVersionText));
  EXPECT_EQ("AMLM01", Utf8(form->Broker->FProgramCode));
  ASSERT_TRUE(data->cdsMain->Active());
  ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000002")));
  // All seven head controls must be grey and read-only, whatever the item; the only editors
  // configured for input are the line editors checked further down.
  for (TWinControl* control : std::initializer_list<TWinControl*>{form->edMB001, form->edMB002, form->edMB003,
                                                                  form->edMB004, form->cboMB025, form->edMB032,
                                                                  form->edMA002}) {
    SCOPED_TRACE(control->Name());
    EXPECT_EQ(clBtnFace, control->Color());
    EXPECT_TRUE(GetPropValue(control, "ReadOnly").AsBoolean());
  }
  EXPECT_EQ("A0000002", Utf8(form->edMB001->Text()));
  // The attribute combo has five entries. Each display value pairs a code with its caption, e.g.
  // "P:采购件" at index 0, while the stored value is the bare code, e.g. "C" at index 4.
  ASSERT_EQ(5, form->cboMB025G->Items()->Count());
  EXPECT_EQ("P:采购件", Utf8(form->cboMB025G->DisplayValue(0)));
  EXPECT_EQ("C", Utf8(form->cboMB025G->StoredValue(4)));
  // The browse grid shows the attribute as the combo lists it.
  EXPECT_EQ("S:委外加工件", Utf8(form->gdHead->CellText(data->cdsMainMB025)));
  EXPECT_EQ("S:委外加工件", Utf8(form->cboMB025->Text()));
  // Each line editor is linked to its field by a CustomEdit control type whose parameter is the
  // editor's name. Its hint names the F2 lookup it offers.
  const struct {
    TwwDBComboDlg* Editor;
    const char* Field;
    const char* Hint;
  } editors[] = {{form->cboMH002, "MH002", "[F2] 供应商信息查询"}, {form->cboMH007, "MH007", "[F2] 日期快手"},
                 {form->cboMH008, "MH008", "[F2] 日期快手"},       {form->cboMH009, "MH009", "[F2] 日期快手"},
                 {form->cboMH010, "MH010", "[F2] 常用语查询"}};
  for (const auto& e : editors) {
    SCOPED_TRACE(e.Field);
    EXPECT_EQ(e.Hint, Hint(e.Editor));
    const TFieldControlType* type = data->cdsBody1->FindControlType(e.Field);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ("CustomEdit", Utf8(type->Kind));
    EXPECT_EQ(Utf8(e.Editor->Name()), Utf8(type->Parameters));
  }
  EXPECT_TRUE(data->cdsBody1->FieldByName("MH002C")->ReadOnly());
  EXPECT_FALSE(data->cdsBody1->FieldByName("MH007")->EditMask().empty());
  // The lines carry no line number.
  EXPECT_FALSE(data->BodySequence);
}

TEST_F(Amlm01FormTest, AddAndDeleteStayOffWhateverTheRights) {
  TfrmAmlm01* form = OpenProgram();
  ASSERT_NE(nullptr, form);
  struct TCase {
    const char* Name;
    AnsiString Rights;
    int Permissions;
    bool Edit;
  } cases[] = {
      {"every right", "AMLM01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY", 0xFF, true},
      {"no right", "AMLM01,N,N,NNNNNNNNNNNN,NNNNNNN,NNNNNNN", 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Permission bits 0-7 are rebuilt from the case's mask (0xFF sets all eight, 0 sets none), and
    // bit 8 is set in both cases.
    form->FPermissions.reset();
    for (int bit = 0; bit < 8; ++bit)
      if (c.Permissions & (1 << bit)) form->FPermissions.set(bit);
    form->FPermissions.set(8);
    // The extra entries name btnAdd and miDelete with Y, yet after ApplyRights add and delete stay
    // disabled in both cases. Only btnEdit follows the rights string.
    form->LoadRights(c.Rights, "", "btnAdd=Y;miDelete=Y");
    form->ApplyRights();
    EXPECT_EQ(c.Edit, form->btnEdit->Enabled());
    for (TToolButton* button : {form->btnAdd, form->btnDelete}) EXPECT_FALSE(button->Enabled()) << button->Name();
    for (TMenuItem* item : {form->miAdd, form->miDelete}) EXPECT_FALSE(item->Enabled()) << item->Name();
  }
}

TEST_F(Amlm01FormTest, TheAddingOpenModesLeaveTheFormBrowsing) {
  // Counting INVMB before and after all cases shows that no adding mode inserts an item.
  const std::string items = "SELECT count(*) FROM INVMB";
  const std::string before = Query(items);
  struct TCase {
    int Mode;
    Variant Param;
  } cases[] = {{1, Variant()}, {7, VarArrayOf({"A0000999"})}, {11, Variant()}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    TfrmAmlm01* form = OpenProgram(c.Mode, 0xFF, c.Param);
    ASSERT_NE(nullptr, form);
    EXPECT_EQ(esBrowse, form->EditState());
    EXPECT_EQ(dsBrowse, form->Amlm01Data()->cdsMain->State());
    // OpenProgram always goes through Controller. So after the form is closed and the pending
    // events are run, a new controller on the work center's application object replaces it for the
    // next case.
    Controller->CloseForm(1);
    TUiTester::ProcessEvents();
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
  }
  EXPECT_EQ(before, Query(items));
}

TEST_F(Amlm01FormTest, TheSettingsDocumentLabelsBothGridsAndGivesNewLinesTheirDefaultsOnEitherCodePage) {
  // The GB2312 settings document for company DEMO and program AMLM01 relabels MB003 on the head
  // grid and MH006 on the line grid. It also makes UDF01 visible, with a combo and a default text.
  Exec("INSERT INTO ADMFM (FM001, FM002, FM003) VALUES ('DEMO', 'AMLM01', "
       "'<?xml version=\"1.0\" encoding=\"GB2312\"?><MT_User CompanyID=\"DEMO\" ProgID=\"AMLM01\"><Components/>"
       "<gdHead><Field ID=\"MB003\"><DisplayLabel>规格说明</DisplayLabel></Field></gdHead>"
       "<gdBody1><Field ID=\"MH006\"><DisplayLabel>认可文号（新）</DisplayLabel></Field>"
       "<Field ID=\"UDF01\"><Visible>True</Visible><ControlType>Combo</ControlType>"
       "<DefaultText>认可</DefaultText></Field>"
       "</gdBody1></MT_User>')");
  // The simplified characters have no place in code page 950: read through
  // it, the document would lose them.
  for (unsigned codePage : {936u, 950u}) {
    SCOPED_TRACE(codePage);
    // The system code page is switched for this pass only. The labels must still arrive GB-encoded
    // under 950.
    TCodePageScope system(codePage);
    TfrmAmlm01* form = EditItem("A0000002");
    ASSERT_NE(nullptr, form);
    ASSERT_EQ("DEMO", form->Broker->FCompanyCode);
    TdmAmlm01* data = form->Amlm01Data();
    EXPECT_EQ(GB("规格说明"), data->cdsMainMB003->DisplayLabel());
    EXPECT_EQ(GB("认可文号（新）"), data->cdsBody1MH006->DisplayLabel());
    data->cdsBody1->Append();
#if !VELMORA_OLDER_HOST
    // The older build leaves the default texts out.
    EXPECT_EQ(GB("认可"), data->cdsBody1->FieldByName("UDF01")->AsString());
#endif
    EXPECT_EQ("Y", data->cdsBody1MH004->AsString());
    // The new line and the edit are cancelled, so nothing is posted before the form closes and the
    // next code page starts from the same data.
    data->cdsBody1->Cancel();
    form->DoCancel(false);
    Controller->CloseForm(1);
    TUiTester::ProcessEvents();
    Controller = std::make_unique<TDLLMTCtrller>();
    Controller->FAppObject = Center->AppObject();
  }
}
