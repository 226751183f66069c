/*
 * Builds a small document form in code: a head panel with a two-page control holding a labelled
 * edit, a checkbox and a data-aware combo, then a grid and a foot panel. The form is the owner
 * passed for each control, while the body dataset and its source are held through unique_ptr and
 * feed both the grid and the combo.
 */
#include "tests/module/environment/SettingsForm.h"

#include <cstdio>

#include "platform/sys/CodePages.h"

// Turns a zero-based index into a one-based three-digit name: 0 gives MB001 and 11 gives MB012.
AnsiString BodyFieldName(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "MB%03d", index + 1);
  return name;
}

namespace {
template <typename T>
T* Make(TComponent* owner, TWinControl* parent, const char* name) {
  T* control = new T(owner);
  control->SetName(name);
  control->SetParent(parent);
  return control;
}
}  // namespace

TSettingsForm::TSettingsForm(TComponent* owner) : TForm(owner) {
  SetName("frmSettings");
  SetCaption("品号承认厂商"_gb);
  SetBounds(0, 0, 640, 420);
  pnlHead = Make<TPanel>(this, this, "pnlHead");
  pnlHead->SetBounds(0, 0, 640, 150);
  pgHead = Make<TPageControl>(this, pnlHead, "pgHead");
  pgHead->SetBounds(0, 0, 640, 150);
  // Tab sheets are made without a parent and join pgHead through SetPageControl.
  tbsHead1 = Make<TTabSheet>(this, nullptr, "tbsHead1");
  tbsHead1->SetPageControl(pgHead);
  tbsHead1->SetCaption("基本资料"_gb);
  tbsUDF = Make<TTabSheet>(this, nullptr, "tbsUDF");
  tbsUDF->SetPageControl(pgHead);
  tbsUDF->SetCaption("自定义"_gb);
  lblMH002 = Make<TLabel>(this, tbsHead1, "lblMH002");
  lblMH002->SetBounds(8, 12, 80, 20);
  lblMH002->SetCaption("品号"_gb);
  edMH002 = Make<TEdit>(this, tbsHead1, "edMH002");
  edMH002->SetBounds(90, 8, 160, 24);
  cbMH004 = Make<TCheckBox>(this, tbsHead1, "cbMH004");
  cbMH004->SetBounds(270, 8, 160, 24);
  cbMH004->SetCaption("主供应商"_gb);
  cboUDF01 = Make<TwwDBComboBox>(this, tbsUDF, "cboUDF01");
  cboUDF01->SetBounds(90, 8, 160, 24);
  gdBody1 = Make<TwwDBGrid>(this, this, "gdBody1");
  gdBody1->SetBounds(0, 150, 640, 220);
  pnlFoot = Make<TPanel>(this, this, "pnlFoot");
  pnlFoot->SetBounds(0, 370, 640, 50);

  cdsBody1 = std::make_unique<TClientDataSet>();
  cdsBody1->SetName("cdsBody1");
  // Index 4 (MB005) is a float and index 5 (MB006) a memo, both with size 0; the other ten are
  // strings of 20.
  for (int i = 0; i < 12; ++i)
    cdsBody1->FieldDefs().Add(BodyFieldName(i), i == 5 ? ftMemo : (i == 4 ? ftFloat : ftString), i == 5 || i == 4 ? 0 : 20);
  cdsBody1->CreateDataSet();
  dsBody1 = std::make_unique<TDataSource>();
  dsBody1->SetDataSet(cdsBody1.get());
  gdBody1->SetDataSource(dsBody1.get());
  cboUDF01->SetDataSource(dsBody1.get());
  cboUDF01->SetDataField("MB012");
}

// The controls are unbound here because cdsBody1 and dsBody1, as members, are destroyed right
// after this body and before the TForm part.
TSettingsForm::~TSettingsForm() {
  gdBody1->SetDataSource(nullptr);
  cboUDF01->SetDataSource(nullptr);
}
