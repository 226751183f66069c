// A small document form for the settings and language tests: head panel and
// foot panel, a head page control with two pages, a few controls, a string
// grid, and a body dataset of twelve fields (a memo among them) behind a
// grid-like component. The user-defined combo stands in for the data-aware
// combo box of the grid library (class name "TwwDBComboBox").
#pragma once

#include <memory>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TTestDBCombo : public TComboBox {
  VEL_PUBLISHED
 public:
  using TComboBox::TComboBox;
  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source) { FDataSource = source; }
  const AnsiString& DataField() const { return FDataField; }
  void SetDataField(const AnsiString& field) { FDataField = field; }

 private:
  TDataSource* FDataSource = nullptr;
  AnsiString FDataField;
};

// A component that shows a dataset, as a grid does for the settings.
class TTestGrid : public TPanel {
  VEL_PUBLISHED
 public:
  using TPanel::TPanel;
  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source) { FDataSource = source; }

 private:
  TDataSource* FDataSource = nullptr;
};

class TSettingsForm : public TForm {
 public:
  explicit TSettingsForm(TComponent* owner);
  ~TSettingsForm() override;

  TPanel* pnlHead;
  TPanel* pnlFoot;
  TPageControl* pgHead;
  TTabSheet* tbsHead1;
  TTabSheet* tbsUDF;
  TLabel* lblMH002;
  TEdit* edMH002;
  TCheckBox* cbMH004;
  TTestDBCombo* cboUDF01;
  TTestGrid* gdBody1;
  std::unique_ptr<TClientDataSet> cdsBody1;
  std::unique_ptr<TDataSource> dsBody1;
};

// The body dataset's field names: MB001 ... MB012, MB006 a memo.
AnsiString BodyFieldName(int index);
