/*
 * Implements a find dialog for a data grid. TqmSearchDialog is the component a form keeps,
 * TfrmSearchDlg is the modal window it builds anew on each Execute, and TQmUserIntl holds
 * replacement texts and a font. Execute fills the window from the component's settings and from
 * the visible fields of the grid's dataset. Each Next click turns the window's choices into a
 * TSearchRequest and calls back into the component's Search, which walks the dataset record by
 * record, comparing the grid's text for one column. The component's hooks run from the window's
 * handlers, and the typed text is kept for the next run.
 */
#include "module/query/QmSearch.h"

#include <algorithm>

#include "module/query/PlaceControl.h"
#include "module/controls/QMCheckBox.h"
#include "module/controls/QmRadioButton.h"
#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/sys/Format.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/wwDBGrid.h"

// ---- TQmUserIntl -----------------------------------------------------------------------

TQmUserIntl::TQmUserIntl(TComponent* Owner) : TComponent(Owner), FDialogFont(std::make_unique<TFont>()) {
  // The dialog font starts at size 9; FormShowHandler copies it onto the window when the component
  // has a UserIntl.
  FDialogFont->SetSize(9);
}

TQmUserIntl::~TQmUserIntl() = default;

void TQmUserIntl::Assign(TPersistent* Source) {
  auto* other = dynamic_cast<TQmUserIntl*>(Source);
  // Any other source type falls back to the component's own Assign; only a TQmUserIntl copies
  // messages, dialog texts and font.
  if (!other) return TComponent::Assign(Source);
  UserMessages = other->UserMessages;
  UserDialogInfo = other->UserDialogInfo;
  FDialogFont->Assign(other->FDialogFont.get());
}

// ---- TfrmSearchDlg ---------------------------------------------------------------------

const TClassInfo& TfrmSearchDlg::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmSearchDlg>("TfrmSearchDlg", &TForm::StaticClassInfo());
  return info;
}

namespace {


}  // namespace

// The owner is taken to be the TqmSearchDialog that creates the window in Execute; every handler
// reaches settings and hooks through FDialog.
TfrmSearchDlg::TfrmSearchDlg(TComponent* Owner) : TForm(Owner), FDialog(static_cast<TqmSearchDialog*>(Owner)) {
  SetName("frmSearchDlg");
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetPosition(poScreenCenter);
  SetClientWidth(339);
  SetClientHeight(216);
  lblText = PlaceControl<TLabel>(this, this, "lblText", 8, 12, 80, 16);
  cbbText = PlaceControl<TComboBox>(this, this, "cbbText", 96, 8, 150, 22);
  lblText->SetFocusControl(cbbText);
  grpFields = PlaceControl<TGroupBox>(this, this, "grpFields", 8, 38, 238, 50);
  cbbFields = PlaceControl<TComboBox>(this, grpFields, "cbbFields", 8, 18, 220, 22);
  cbbFields->SetStyle(csDropDownList);
  grpOptions = PlaceControl<TGroupBox>(this, this, "grpOptions", 8, 92, 238, 48);
  chkCase = PlaceControl<TQMCheckBox>(this, grpOptions, "chkCase", 8, 20, 110, 20);
  chkWholeWords = PlaceControl<TQMCheckBox>(this, grpOptions, "chkWholeWords", 120, 20, 112, 20);
  grpDirection = PlaceControl<TGroupBox>(this, this, "grpDirection", 8, 144, 115, 66);
  rbForward = PlaceControl<TQmRadioButton>(this, grpDirection, "rbForward", 8, 18, 100, 20);
  rbBackward = PlaceControl<TQmRadioButton>(this, grpDirection, "rbBackward", 8, 40, 100, 20);
  grpOrigin = PlaceControl<TGroupBox>(this, this, "grpOrigin", 131, 144, 115, 66);
  rbCursor = PlaceControl<TQmRadioButton>(this, grpOrigin, "rbCursor", 8, 18, 100, 20);
  rbBeginning = PlaceControl<TQmRadioButton>(this, grpOrigin, "rbBeginning", 8, 40, 100, 20);
  btnNext = PlaceControl<TButton>(this, this, "btnNext", 256, 8, 75, 25);
  btnNext->SetDefault(true);
  btnClose = PlaceControl<TButton>(this, this, "btnClose", 256, 40, 75, 25);
  btnClose->SetCancel(true);
  // Default texts first; FormShowHandler replaces them with the UserIntl texts when there are any.
  ShowTexts(TQmUserDialogInfo());

  OnShow = MakeEvent<&TfrmSearchDlg::FormShowHandler>(this);
  cbbFields->OnChange = MakeEvent<&TfrmSearchDlg::cbbFieldsChange>(this);
  cbbText->OnKeyDown = MakeEvent<&TfrmSearchDlg::cbbTextKeyDown>(this);
  rbBeginning->OnClick = MakeEvent<&TfrmSearchDlg::rbBeginningClick>(this);
  btnNext->OnClick = MakeEvent<&TfrmSearchDlg::btnNextClick>(this);
  btnClose->OnClick = MakeEvent<&TfrmSearchDlg::btnCloseClick>(this);
}

void TfrmSearchDlg::ShowTexts(const TQmUserDialogInfo& Texts) {
  btnClose->SetCaption(Texts.BtnClose);
  btnNext->SetCaption(Texts.BtnNext);
  chkCase->SetCaption(Texts.ChkCaseSentitive);
  chkWholeWords->SetCaption(Texts.ChkWholeWords);
  grpDirection->SetCaption(Texts.GrpDirection);
  grpFields->SetCaption(Texts.GrpFields);
  grpOptions->SetCaption(Texts.GrpOptions);
  grpOrigin->SetCaption(Texts.GrpOrigin);
  lblText->SetCaption(Texts.LblSearchText);
  rbBackward->SetCaption(Texts.RbBackward);
  rbForward->SetCaption(Texts.RbForward);
  rbCursor->SetCaption(Texts.RbFromCursor);
  rbBeginning->SetCaption(Texts.RbFromBeginning);
}

AnsiString TfrmSearchDlg::SelectedFieldName() const {
  const int index = cbbFields->ItemIndex();
  // FieldNames runs parallel to the combo's items, filled in the same order by Execute, so the
  // item index picks the name; no selection gives an empty name, for which Search finds no column.
  return index >= 0 && index < static_cast<int>(FieldNames.size()) ? FieldNames[index] : AnsiString();
}

void TfrmSearchDlg::FormShowHandler(TObject*) {
  if (TQmUserIntl* intl = FDialog->UserIntl) {
    Font()->Assign(intl->DialogFont());
    ShowTexts(intl->UserDialogInfo);
  }
  // Item height follows the font just assigned: the height of "A" plus two pixels.
  cbbFields->SetItemHeight(TextHeight(*Font(), "A") + 2);
  // The init hook runs after texts and font are set, so whatever it changes stays.
  FDialog->DoInitDialog(this);
  if (cbbText->CanFocus()) cbbText->SetFocus();
}

void TfrmSearchDlg::cbbFieldsChange(TObject*) {
  if (!FDialog->OnSelectField) return;
  const int index = cbbFields->ItemIndex();
  // The hook gets both the field name and the label the user sees.
  FDialog->OnSelectField(FDialog, this, SelectedFieldName(),
                         index >= 0 ? cbbFields->Items()->Strings(index) : AnsiString());
}

void TfrmSearchDlg::cbbTextKeyDown(TObject*, Word& Key, TShiftState) {
  // Key is zeroed so the combo does not also act on the key after the button's click.
  if (Key == VK_ESCAPE) {
    Key = 0;
    btnClose->Click();
  } else if (Key == VK_RETURN) {
    Key = 0;
    btnNext->Click();
  }
}

void TfrmSearchDlg::rbBeginningClick(TObject*) {
  if (!rbBeginning->Checked()) rbCursor->SetChecked(true);
}

void TfrmSearchDlg::btnNextClick(TObject*) {
  bool abort = false;
  // The hook may set abort to cancel the click before any check or message.
  if (FDialog->BeforeSearch) FDialog->BeforeSearch(FDialog, this, abort);
  if (abort) return;
  const AnsiString text = cbbText->Text();
  if (FDialog->ShowMessages && text.empty()) {
    MessageBox(FDialog->Messages().SearchedTextBlank, Caption(), MB_OK | MB_ICONERROR);
    if (cbbText->CanFocus()) cbbText->SetFocus();
    return;
  }
  // Throws when the grid has no active dataset, so no request is built.
  FDialog->CheckDataSet();
  TSearchRequest request;
  request.Text = text;
  request.FieldName = SelectedFieldName();
  request.Backward = rbBackward->Checked();
  request.WholeWords = chkWholeWords->Checked();
  request.CaseSensitive = chkCase->Checked();
  // From beginning: one pass from the edge record, after which the origin switches to the cursor
  // so the next click continues after the match. When that pass fails, Search has already returned
  // to the start record and a second pass from the cursor runs.
  if (rbBeginning->Checked()) {
    request.FromBeginning = true;
    const bool found = FDialog->Search(request);
    rbCursor->SetChecked(true);
    if (found) return;
    request.FromBeginning = false;
  }
  const bool found = FDialog->Search(request);
  if (FDialog->AfterSearch) FDialog->AfterSearch(FDialog, this, found);
  if (!found && FDialog->ShowMessages)
    MessageBox(Format(FDialog->Messages().SearchedTextNotFound, {text}), Caption(), MB_OK | MB_ICONINFORMATION);
}

// ---- TqmSearchDialog -------------------------------------------------------------------

TqmSearchDialog::TqmSearchDialog(TComponent* Owner) : TComponent(Owner) {}

TDataSet* TqmSearchDialog::SearchDataSet() const {
  TDataSource* source = SearchGrid ? SearchGrid->DataSource() : nullptr;
  return source ? source->DataSet() : nullptr;
}

void TqmSearchDialog::CheckDataSet() const {
  TDataSet* dataSet = SearchDataSet();
  if (!dataSet || !dataSet->Active()) throw ESearchError(Messages().NoActiveDataSet);
}

bool TqmSearchDialog::Execute() {
  // Checked before the window exists, so an inactive dataset never shows the dialog.
  CheckDataSet();
  // Freed at the end of the run however it ends.
  struct TFreeForm {
    void operator()(TfrmSearchDlg* form) const { form->Free(); }
  };
  // The deleter calls Free, releasing the window on return and on any exception from ShowModal.
  std::unique_ptr<TfrmSearchDlg, TFreeForm> form(TForm::Create<TfrmSearchDlg>(this));
  form->SearchGrid = SearchGrid;
  form->cbbText->SetText(FSearchText);
  form->SetCaption(Caption);
  form->chkCase->SetChecked(CaseSensitive);
  form->chkWholeWords->SetChecked(WholeWordsOnly);
  (Direction == sdForward ? form->rbForward : form->rbBackward)->SetChecked(true);
  (Origin == soFromCursor ? form->rbCursor : form->rbBeginning)->SetChecked(true);
  // The field list: display label, then name; the label decides the order.
  std::vector<std::pair<AnsiString, AnsiString>> entries;
  TDataSet* dataSet = SearchDataSet();
  for (int i = 0; i < dataSet->FieldCount(); ++i) {
    TField* field = dataSet->Fields(i);
    if (field->Visible()) entries.emplace_back(field->DisplayLabel(), field->FieldName());
  }
  // The key is label, TAB, name, so two fields with the same label keep name order, e.g. "Code\tA"
  // before "Code\tB"; otherwise the dataset's field order is kept.
  if (SortFields == sfSortByFieldName)
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first + "\t" + a.second < b.first + "\t" + b.second; });
  for (const auto& [label, name] : entries) {
    form->cbbFields->Items()->Add(label);
    form->FieldNames.push_back(name);
  }
  if (!entries.empty()) form->cbbFields->SetItemIndex(0);
  // FForm points at the open window only while ShowModal runs; both exits reset it.
  FForm = form.get();
  int result = 0;
  try {
    result = form->ShowModal();
  } catch (...) {
    FForm = nullptr;
    throw;
  }
  FForm = nullptr;
  // The text is kept for the next Execute however the window was closed.
  FSearchText = form->cbbText->Text();
  return result == mrOk;
}

namespace {

// The column of a field among the grid's columns (the visible fields), -1
// when it shows none by that name.
int ColumnOf(const TwwDBGrid* grid, const AnsiString& name) {
  // The name comparison ignores case.
  for (int i = 0; i < grid->ColumnCount(); ++i)
    if (SameText(grid->ColumnField(i)->FieldName(), name, CP_ACP)) return i;
  return -1;
}

bool Matches(const AnsiString& cell, const AnsiString& wanted, bool wholeWords) {
  // Whole words here means the whole cell equals the text; otherwise AnsiPos, which is 1-based,
  // above zero means the text occurs anywhere. The caller folds both sides to upper case when case
  // is ignored, so "abc" matches the cell "xAbCy".
  return wholeWords ? cell == wanted : AnsiPos(wanted, cell) > 0;
}

// Leaves the dataset's controls suspended for the life of the object.
class TControlsSuspended {
 public:
  // Controls stay disabled until the destructor, so they are re-enabled even when a move throws.
  explicit TControlsSuspended(TDataSet* dataSet) : FDataSet(dataSet) { FDataSet->DisableControls(); }
  ~TControlsSuspended() { FDataSet->EnableControls(); }
  TControlsSuspended(const TControlsSuspended&) = delete;
  TControlsSuspended& operator=(const TControlsSuspended&) = delete;

 private:
  TDataSet* FDataSet;
};

}  // namespace

bool TqmSearchDialog::Search(const TSearchRequest& Request) {
  CheckDataSet();
  TDataSet* dataSet = SearchDataSet();
  // Any pending edit is settled before the cursor moves.
  dataSet->CheckBrowseMode();
  const int column = ColumnOf(SearchGrid, Request.FieldName);
  // A name matching no grid column, or an empty dataset, means not found without moving the
  // cursor.
  if (column < 0) return false;
  if (dataSet->IsEmpty()) return false;
  TField* field = SearchGrid->ColumnField(column);
  const AnsiString wanted = Request.CaseSensitive ? Request.Text : UpperCase(Request.Text);
  bool found = false;
  {
    TControlsSuspended suspended(dataSet);
    const TBookmark start = dataSet->GetBookmark();
    // The first step leaves the cursor record, so repeated clicks find the next match rather than
    // the current one. With records 1 to 5 and the cursor on 3 going forward, Next reaches 4;
    // records 4 and 5 are examined and the Next from 5 sets Eof. From beginning, First after the
    // step lands on 1, so all five are examined.
    if (Request.Backward) dataSet->Prior(); else dataSet->Next();
    if (Request.FromBeginning) {
      if (Request.Backward) dataSet->Last(); else dataSet->First();
    }
    // Moving onto the edge record of the walk sets the end flag only when the
    // move fails: the record reached by the first step is examined.
    const bool movedOff = !Request.FromBeginning && (Request.Backward ? dataSet->Bof() : dataSet->Eof());
    while (!movedOff && !found) {
      // The grid's display text with trailing blanks removed is compared, not the stored field
      // value.
      AnsiString cell = TrimRight(SearchGrid->CellText(field));
      if (!Request.CaseSensitive) cell = UpperCase(cell);
      if (Matches(cell, wanted, Request.WholeWords)) {
        found = true;
        break;
      }
      if (Request.Backward) dataSet->Prior(); else dataSet->Next();
      if (Request.Backward ? dataSet->Bof() : dataSet->Eof()) break;
    }
    // On failure the cursor returns to the start record; on success it stays on the match.
    // Controls come back when the block ends, after this move.
    if (!found) dataSet->GotoBookmark(start);
  }
  return found;
}
