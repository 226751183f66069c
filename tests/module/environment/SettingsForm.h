// A small document form for the settings and language tests: head panel and
// foot panel, a head page control with two pages, a few controls, a string
// grid, and a body dataset of twelve fields (a memo among them) behind a
// grid, and a user-defined data-aware combo bound to the body dataset.
#pragma once

#include <memory>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/wwDBComb.h"
#include "platform/ui/wwDBGrid.h"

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
  TwwDBComboBox* cboUDF01;
  TwwDBGrid* gdBody1;
  std::unique_ptr<TClientDataSet> cdsBody1;
  std::unique_ptr<TDataSource> dsBody1;
};

// The body dataset's field names: MB001 ... MB012, MB006 a memo.
AnsiString BodyFieldName(int index);
