// The standard controls: labels, edits, memos, combo and list boxes, check
// boxes, radio buttons, push buttons and group boxes.
//
// Texts the user can change (an edit's text, a memo's lines, a combo's text)
// are read back from the widget through the control's code page each time
// they are asked for. OnChange of an edit and a memo runs for every change,
// the program's included; a combo's OnChange and a list's OnClick run for the
// user's changes only. Setting Checked of a check box or radio button runs
// OnClick, as a click does.
#pragma once

#include <memory>

#include "platform/ui/Controls.h"

enum TTextLayout { tlTop, tlCenter, tlBottom };
extern const TEnumInfo TextLayoutInfo;

class TLabel : public TGraphicControl {
  VEL_PUBLISHED
 public:
  explicit TLabel(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption);
  // Fits the size to the caption whenever caption or font change.
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  TTextLayout Layout() const { return FLayout; }
  void SetLayout(TTextLayout layout);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  // The control whose accelerator this label shows; cleared when it goes.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* control);
  // An auto-sized label keeps the size of its caption wherever it is put.
  void SetBounds(int left, int top, int width, int height) override;

 protected:
  void ApplyTexts() override;
  void ApplyFont() override;
  void ApplyColor() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void AdjustSize();
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  TTextLayout FLayout = tlTop;
  bool FWordWrap = false;
  bool FTransparent = false;
  TWinControl* FFocusControl = nullptr;
};

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
extern const TEnumInfo EditCharCaseInfo;

class TEdit : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TEdit(TComponent* owner);
  ~TEdit() override;

  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // At most this many bytes (0: no limit); typing beyond it is refused.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase value) { FCharCase = value; }
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  // Selection in characters, 0-based.
  int SelStart() const;
  void SetSelStart(int start);
  int SelLength() const;
  void SetSelLength(int length);
  AnsiString SelText() const;
  void SelectAll();
  void Clear() { SetText(AnsiString()); }

  TNotifyEvent OnChange;

 protected:
  void CaptureTexts() override;
  void ApplyTexts() override;
  void ApplyColor() override;
  // Brings a text whose showing was put off up to date before it is read.
  virtual void EnsureTextCurrent() const {}

 private:
  AnsiString FText;  // valid only while the code page changes
  // The bytes last put in and the text they showed as: reading an unchanged
  // text answers the exact bytes, even those the code page cannot show.
  AnsiString FSetBytes;
  QString* FSetShown = nullptr;
  int FMaxLength = 0;
  char FPasswordChar = 0;
  TEditCharCase FCharCase = ecNormal;
  bool FModified = false;
  bool FApplying = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
extern const TEnumInfo ScrollStyleInfo;

class TMemo : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TMemo(TComponent* owner);
  ~TMemo() override;

  TStrings* Lines() const { return FLines.get(); }
  void SetLines(TStrings* lines) { FLines->Assign(lines); }
  // The lines joined by CR LF.
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  bool ReadOnly() const;
  void SetReadOnly(bool value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle value);
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool value) { FWantReturns = value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool value) { FWantTabs = value; }
  void Clear() { FLines->Clear(); }

  bool WantsKey(Word key, TShiftState shift) const override;
  TNotifyEvent OnChange;

 protected:
  void CaptureTexts() override;
  void ApplyTexts() override;
  void ApplyColor() override;

 private:
  void ReadWidget();
  std::unique_ptr<TStrings> FLines;
  bool FWordWrap = true;
  bool FWantReturns = true;
  bool FWantTabs = false;
  TScrollStyle FScrollBars = ssNone;
  bool FSyncing = false;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
extern const TEnumInfo ComboBoxStyleInfo;

class TComboBox : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TComboBox(TComponent* owner);
  ~TComboBox() override;

  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* items) { FItems->Assign(items); }
  // -1 for none; replacing the items keeps it while it stays in range.
  int ItemIndex() const;
  void SetItemIndex(int index);
  AnsiString Text() const;
  void SetText(const AnsiString& text);
  // The owner-draw styles look and behave as the style they replaced.
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle style);
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int height) { FItemHeight = height; }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int count);
  // Width of the open list in pixels (0: the combo's own width).
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int width);
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length);
  bool DroppedDown() const;
  void SetDroppedDown(bool value);
  void Clear();

  TNotifyEvent OnChange;
  TNotifyEvent OnDropDown;

 protected:
  // The user changed the text or chose an item; runs OnChange.
  virtual void Change() {
    if (OnChange) OnChange(this);
  }
  void CaptureTexts() override;
  void ApplyTexts() override;
  void ApplyColor() override;

 private:
  void ItemsChanged();
  void ApplyStyle();
  std::unique_ptr<TStrings> FItems;
  TComboBoxStyle FStyle = csDropDown;
  bool FEditable = true;
  int FItemHeight = 16;
  int FDropDownCount = 8;
  int FDropDownWidth = 0;
  int FMaxLength = 0;
  AnsiString FText;
  bool FApplying = false;
};

enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
extern const TEnumInfo ListBoxStyleInfo;

class TListBox : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TListBox(TComponent* owner);
  ~TListBox() override;

  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* items) { FItems->Assign(items); }
  int ItemIndex() const;
  void SetItemIndex(int index);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool value);
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  int SelCount() const;
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle style) { FStyle = style; }
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int height) { FItemHeight = height; }
  void Clear() { FItems->Clear(); }

  bool NativeClicks() const override { return true; }

 protected:
  void ApplyTexts() override;
  void ApplyColor() override;

 private:
  std::unique_ptr<TStrings> FItems;
  TListBoxStyle FStyle = lbStandard;
  int FItemHeight = 13;
  bool FMultiSelect = false;
  bool FApplying = false;
};

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
extern const TEnumInfo CheckBoxStateInfo;
enum TLeftRight { taLeft, taRight };

class TCheckBox : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TCheckBox(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  bool Checked() const { return FState == cbChecked; }
  void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
  TCheckBoxState State() const { return FState; }
  // A change runs OnClick.
  void SetState(TCheckBoxState state);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool value);

  bool NativeClicks() const override { return true; }

 protected:
  void ApplyTexts() override;

 private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
};

class TRadioButton : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TRadioButton(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  // Checking unchecks the other radio buttons of the same parent and runs
  // OnClick.
  bool Checked() const;
  void SetChecked(bool checked);

  bool NativeClicks() const override { return true; }

 protected:
  void ApplyTexts() override;
};

class TButton : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TButton(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  // Enter clicks the focused button, else the Default one; Esc the Cancel
  // one.
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool value) { FCancel = value; }
  // A click sets the form's modal result to this (and then runs OnClick).
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int result) { FModalResult = result; }

  void Click() override;
  bool NativeClicks() const override { return true; }

 protected:
  void ApplyTexts() override;

 private:
  bool FDefault = false;
  bool FCancel = false;
  int FModalResult = 0;
};

class TGroupBox : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TGroupBox(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  bool Focusable() const override { return false; }

 protected:
  void ApplyTexts() override;
  void ApplyColor() override;
  void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;
};
