// A form holding the framework's controls over an item table, as a dialog
// of the program builds them; it logs the F2 requests it receives.
#pragma once

#include <string>
#include <vector>

#include "ItemTable.h"
#include "UiTestSupport.h"
#include "module/controls/DBLabel.h"
#include "module/controls/FDBGrid.h"
#include "module/controls/F2Button.h"
#include "module/controls/ImageLibrary.h"
#include "module/controls/QmrEdit.h"
#include "platform/ui/ExtCtrls.h"

class TfrmControls : public TForm {
  VEL_PUBLISHED
 public:
  explicit TfrmControls(TComponent* owner);

  template <typename T>
  T* Make(const char* name, TWinControl* parent, int left, int top) {
    auto* control = new T(this);
    control->SetName(name);
    control->SetParent(parent);
    control->SetLeft(left);
    control->SetTop(top);
    return control;
  }

  TPanel* pnlHead;
  TQmDBEdit* edItem;
  TQmBtnDBEdit* edName;
  TQmDBComboBox* cboState;
  TQmComboBox* cbTopRow;
  TEdit* edOther;
  TFDBGrid* gdItems;
  std::vector<std::string> Requests;  // names of the controls F2 was asked for

 private:
  void F2Request(TMessage& message);
};

// A shown form of framework controls beside an open item table.
class ControlsTest : public UiTest {
 protected:
  explicit ControlsTest(int rows = 3) : Table(rows) {
    Table.Items.Open();
    Form = TForm::Create<TfrmControls>(nullptr);
    Form->Show();
    TUiTester::ProcessEvents();
  }
  ~ControlsTest() override { Form->Free(); }
  TItemTable Table;
  TfrmControls* Form;
};
