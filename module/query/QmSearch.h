// The quick-find dialog: moves the cursor of a grid's dataset to the next
// record whose text in a chosen column matches what the user typed. The
// search runs on the records already loaded in the grid; it never asks the
// server. TqmSearchDialog builds the dialog form each time it runs and frees
// it afterwards; TQmUserIntl carries the dialog's font, captions and messages
// so that an owner can localise them.
#pragma once

#include <memory>
#include <vector>

#include "platform/sys/Exceptions.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"

class TwwDBGrid;
class TDataSet;
class TQMCheckBox;
class TQmRadioButton;

class ESearchError : public Exception {
 public:
  using Exception::Exception;
};

enum TSearchDirection { sdForward, sdBackward };
enum TSearchOrigin { soFromCursor, soFromBeginning };
enum TSearchSortFields { sfSortByFieldName, sfSortByFieldNo };

struct TQmUserMessages {
  AnsiString SearchedTextBlank = "The search string cannot be blank.";
  // One text argument, shown between double quotes.
  AnsiString SearchedTextNotFound = "Search string \"%s\" not found";
  AnsiString NoActiveDataSet = "DataSource does not reference an active DataSet";
};

struct TQmUserDialogInfo {
  AnsiString BtnClose = "Cl&ose", BtnNext = "&Next", ChkCaseSentitive = "&Case sentitive",
             ChkWholeWords = "&Whole words only", GrpDirection = "Direction", GrpFields = "&Search Field",
             GrpOptions = "Options", GrpOrigin = "Origin", LblSearchText = "&Text to find",
             RbBackward = "&Backward", RbForward = "Forwar&d", RbFromCursor = "&From cursor",
             RbFromBeginning = "From b&eginning";
};

class TQmUserIntl : public TComponent {
 public:
  explicit TQmUserIntl(TComponent* Owner);
  ~TQmUserIntl() override;
  TFont* DialogFont() const { return FDialogFont.get(); }
  TQmUserMessages UserMessages;
  TQmUserDialogInfo UserDialogInfo;
  // Copies every text and the font.
  void Assign(TPersistent* Source) override;

 private:
  std::unique_ptr<TFont> FDialogFont;
};

class TqmSearchDialog;

// The dialog form the component shows.
class TfrmSearchDlg : public TForm {
  VEL_PUBLISHED
 public:
  // Owner is the component that runs it.
  explicit TfrmSearchDlg(TComponent* Owner);

  TComboBox* cbbText = nullptr;
  TComboBox* cbbFields = nullptr;
  TLabel* lblText = nullptr;
  TGroupBox *grpFields = nullptr, *grpOptions = nullptr, *grpDirection = nullptr, *grpOrigin = nullptr;
  TQMCheckBox *chkCase = nullptr, *chkWholeWords = nullptr;
  TQmRadioButton *rbForward = nullptr, *rbBackward = nullptr, *rbCursor = nullptr, *rbBeginning = nullptr;
  TButton *btnNext = nullptr, *btnClose = nullptr;

  // The field name behind each entry of cbbFields.
  std::vector<AnsiString> FieldNames;
  TwwDBGrid* SearchGrid = nullptr;
  // The captions of the controls.
  void ShowTexts(const TQmUserDialogInfo& Texts);
  // The name of the chosen field ("" when none is chosen).
  AnsiString SelectedFieldName() const;

  void FormShowHandler(TObject* Sender);
  void cbbFieldsChange(TObject* Sender);
  void cbbTextKeyDown(TObject* Sender, Word& Key, TShiftState Shift);
  void rbBeginningClick(TObject* Sender);
  void btnNextClick(TObject* Sender);
  void btnCloseClick(TObject* Sender) { (void)Sender, Close(); }

 private:
  TqmSearchDialog* FDialog;
};

using TSearchDialogEvent = TEvent<void(TObject* Sender, TfrmSearchDlg* Dialog)>;
using TBeforeSearchEvent = TEvent<void(TObject* Sender, TfrmSearchDlg* Dialog, bool& Abort)>;
using TAfterSearchEvent = TEvent<void(TObject* Sender, TfrmSearchDlg* Dialog, bool Found)>;
using TSelectFieldEvent =
    TEvent<void(TObject* Sender, TfrmSearchDlg* Dialog, const AnsiString& FieldName, const AnsiString& Label)>;

// What one search looks for.
struct TSearchRequest {
  AnsiString Text;
  AnsiString FieldName;
  bool Backward = false;
  bool FromBeginning = false;
  bool WholeWords = false;
  bool CaseSensitive = false;
};

class TqmSearchDialog : public TComponent {
 public:
  explicit TqmSearchDialog(TComponent* Owner);

  AnsiString Caption = "Search text";
  bool CaseSensitive = false;
  TSearchDirection Direction = sdForward;
  TwwDBGrid* SearchGrid = nullptr;
  bool ShowMessages = true;
  TSearchSortFields SortFields = sfSortByFieldName;
  TSearchOrigin Origin = soFromCursor;
  TQmUserIntl* UserIntl = nullptr;
  bool WholeWordsOnly = false;
  TAfterSearchEvent AfterSearch;
  TBeforeSearchEvent BeforeSearch;
  TSearchDialogEvent OnInitDialog;
  TSelectFieldEvent OnSelectField;

  // The text of the last run, offered again next time.
  const AnsiString& SearchText() const { return FSearchText; }
  // The dialog form while it runs.
  TfrmSearchDlg* DialogForm() const { return FForm; }

  // ---- virtual operations, in slot order
  // Shows the dialog; answers true only when it closed with OK, which its
  // buttons never do.
  virtual bool Execute();
  virtual TDataSet* SearchDataSet() const;
  virtual void DoInitDialog(TfrmSearchDlg* Dialog) {
    if (OnInitDialog) OnInitDialog(this, Dialog);
  }
  // Raises ESearchError unless the grid shows an open dataset.
  virtual void CheckDataSet() const;

  // Moves the grid's dataset to the next match; the cursor stays where it
  // was when there is none.
  bool Search(const TSearchRequest& Request);
  const TQmUserMessages& Messages() const { return UserIntl ? UserIntl->UserMessages : FMessages; }

 private:
  AnsiString FSearchText;
  TQmUserMessages FMessages;
  TfrmSearchDlg* FForm = nullptr;
};
