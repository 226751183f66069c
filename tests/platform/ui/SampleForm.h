// A small document-style form built in code, as the program's forms are:
// a main menu, a toolbar, a page control with edits, buttons and a status
// bar. Its handlers log what reached them, in order.
#pragma once

#include <string>
#include <vector>

#include "platform/sys/CodePages.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ImgList.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

// A UTF-8 source text as code page 936 bytes, as the program keeps its
// fixed texts.
inline AnsiString Gb(const char* utf8) { return WideToAnsi(Utf8ToWide(utf8), 936); }

class TfrmSample : public TForm {
  VEL_PUBLISHED
 public:
  explicit TfrmSample(TComponent* owner);

  TMainMenu* MainMenu;
  TMenuItem* mnFile;
  TMenuItem* miAdd;
  TMenuItem* miEdit;
  TMenuItem* miFind;
  TMenuItem* miSave;
  TMenuItem* miExit;
  TMenuItem* mnFunc;
  TMenuItem* miManager;
  TMenuItem* miQuick;
  TImageList* ImageList1;
  TToolBar* ToolBar1;
  TToolButton* btnAdd;
  TToolButton* btnEdit;
  TToolButton* ToolButton6;
  TToolButton* btnQuery;
  TPopupMenu* popQuery;
  TMenuItem* miQueryAll;
  TPageControl* pgHead;
  TTabSheet* tbsHead1;
  TTabSheet* tbsHead2;
  TTabSheet* tbsBrowse;
  TLabel* lblName;
  TEdit* edName;
  TLabel* lblMaker;
  TEdit* edMaker;
  TCheckBox* chkValid;
  TRadioGroup* rgState;
  TComboBox* cboKind;
  TMemo* Memo1;
  TPanel* pnlFoot;
  TBitBtn* btnOK;
  TButton* btnCancel;
  TSpeedButton* SpeedButton1;
  TStatusBar* Status;

  std::vector<std::string> Log;
  // Keys the form's OnKeyDown consumes; a key press it turns into another.
  std::vector<Word> ConsumeKeys;
  char ReplaceChar = 0;
  char ReplaceWith = 0;
  bool AllowClose = true;
  TCloseAction CloseAction = TCloseAction::caHide;
  bool AllowPageChange = true;
  int DestroyCount = 0;
  int* DestroyCounter = nullptr;
  std::string* DestroyNote = nullptr;

  void FormCreate(TObject*);
  void FormDestroy(TObject*);
  void FormShow(TObject*);
  void FormHide(TObject*);
  void FormKeyDown(TObject*, Word& key, TShiftState shift);
  void FormKeyPress(TObject*, char& key);
  void FormKeyUp(TObject*, Word& key, TShiftState shift);
  void FormCloseQuery(TObject*, bool& canClose);
  void FormClose(TObject*, TCloseAction& action);
  void EditKeyDown(TObject*, Word& key, TShiftState shift);
  void EditKeyPress(TObject*, char& key);
  void MenuClick(TObject* sender);
  void ButtonClick(TObject* sender);
  void PageChanging(TObject*, bool& allow);
  void PageChange(TObject*);
  void WMLookup(TMessage& message);
};
