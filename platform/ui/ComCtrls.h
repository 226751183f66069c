// Page controls and tab sheets, toolbars and tool buttons, status bars.
#pragma once

#include <vector>

#include "platform/ui/Controls.h"

class QTabBar;
class TCanvas;
class TImageList;
class TPopupMenu;
class TPageControl;

// One page of a page control. Its tab can be hidden while the page stays
// (TabVisible); tab indexes count visible tabs only.
class TTabSheet : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TTabSheet(TComponent* owner);

  TPageControl* PageControl() const { return FPageControl; }
  // Puts the sheet on a page control (its parent) as the last page.
  void SetPageControl(TPageControl* control);
  using TControl::Caption;
  void SetCaption(const AnsiString& caption);
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool value);
  int PageIndex() const;
  void SetPageIndex(int index);
  // Position among the visible tabs; -1 when the tab is hidden.
  int TabIndex() const;
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index) { FImageIndex = index; }
  bool Focusable() const override { return false; }
  void SetParent(TWinControl* parent) override;

  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 protected:
  void ApplyColor() override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
  int FImageIndex = -1;
};

using TTabChangingEvent = TEvent<void(TObject* Sender, bool& AllowChange)>;

enum TTabStyle { tsTabs, tsButtons, tsFlatButtons };
extern const TEnumInfo TabStyleInfo;

// Pages with a row of tabs. The user's change of page (a click on a tab,
// Ctrl+Tab, Ctrl+PageDown, ...) asks OnChanging first and runs OnChange
// after; setting ActivePage in code asks nobody.
class TPageControl : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TPageControl(TComponent* owner);

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // Raises EListError out of range.
  TTabSheet* Pages(int index) const;
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* page);
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);
  // The active page's position among the visible tabs (-1 when its tab is
  // hidden); setting it activates the page of that visible tab.
  int TabIndex() const;
  void SetTabIndex(int index);
  int TabHeight() const { return FTabHeight; }
  void SetTabHeight(int height);
  int TabWidth() const { return FTabWidth; }
  void SetTabWidth(int width);
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool value) { FOwnerDraw = value; }
  bool MultiLine() const { return FMultiLine; }
  void SetMultiLine(bool value) { FMultiLine = value; }
  TTabStyle Style() const { return FStyle; }
  void SetStyle(TTabStyle style) { FStyle = style; }
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images) { FImages = images; }

  // The next (or previous) page after current whose tab is visible when
  // asked, wrapping round; null when there is none.
  TTabSheet* FindNextPage(TTabSheet* current, bool forward, bool checkTabVisible) const;
  // Moves to the next page as the user does, through OnChanging/OnChange.
  void SelectNextPage(bool forward, bool checkTabVisible = true);
  // The page of a visible tab (-1 or out of range: null).
  TTabSheet* PageOfTab(int tabIndex) const;

  // OnChanging's answer (true without a handler).
  virtual bool CanChange();
  virtual void Change();
  bool DefaultKey(Word key, TShiftState shift) override;
  bool Focusable() const override { return false; }
  QWidget* ClientWidget() const override { return FClient; }
  int ClientHeight() const override;

  // The user pressed a tab.
  void TabPressed(int tabIndex);
  // The rectangle of a visible tab in the tab strip (empty out of range).
  TRect TabRect(int tabIndex) const;
  void RepaintTabs();
  // A page control that draws its tabs itself answers true and draws each
  // visible tab in DrawTab.
  virtual bool DrawsOwnTabs() const { return false; }
  virtual void DrawTab(TCanvas& canvas, int tabIndex, const TRect& rect, bool active) {
    (void)canvas, (void)tabIndex, (void)rect, (void)active;
  }

  TNotifyEvent OnChange;
  TTabChangingEvent OnChanging;

 protected:
  void ControlInserted(TControl* control) override;
  void ControlRemoved(TControl* control) override;
  void ApplyTexts() override;
  void Resized() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TTabSheet;
  void UpdateTabs();
  void LayoutPages();
  int TabBarHeight() const;

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  QTabBar* FTabBar = nullptr;
  QWidget* FClient = nullptr;
  int FTabHeight = 0;
  int FTabWidth = 0;
  bool FOwnerDraw = false;
  bool FMultiLine = false;
  TTabStyle FStyle = tsTabs;
  TImageList* FImages = nullptr;
  bool FUpdating = false;
};

enum TToolButtonStyle { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider };
extern const TEnumInfo ToolButtonStyleInfo;

class TToolBar;

// A button of a toolbar, showing the toolbar's image ImageIndex.
class TToolButton : public TGraphicControl {
  VEL_PUBLISHED
 public:
  explicit TToolButton(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle style);
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* menu);
  bool Down() const { return FDown; }
  void SetDown(bool value);
  bool Grouped() const { return FGrouped; }
  void SetGrouped(bool value) { FGrouped = value; }
  TToolBar* ToolBar() const;
  // Position in the toolbar's button list.
  int Index() const;

  void SetBounds(int left, int top, int width, int height) override;
  void SetParent(TWinControl* parent) override;
  void Click() override;
  bool NativeClicks() const override { return true; }
  // Shows the image and the drop-down menu as they are now.
  void UpdateButton();

 protected:
  void ApplyTexts() override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  int FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
  TPopupMenu* FDropdownMenu = nullptr;
  bool FDown = false;
  bool FGrouped = false;
};

// Buttons side by side from the left, in the order of their list; a button
// placed with a Left beyond another comes after it.
class TToolBar : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TToolBar(TComponent* owner);
  ~TToolBar() override;

  int ButtonCount() const { return static_cast<int>(FButtons.size()); }
  // Raises EListError out of range.
  TToolButton* Buttons(int index) const;
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int width);
  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int height);
  TImageList* Images() const { return FImages; }
  void SetImages(TImageList* images);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool value);
  int Indent() const { return FIndent; }
  void SetIndent(int value);
  bool Focusable() const override { return false; }

  // Places the visible buttons side by side.
  void ArrangeButtons();
  // A button moved to left: its place in the list follows.
  void ButtonMoved(TToolButton* button, int left);

 protected:
  void ControlInserted(TControl* control) override;
  void ControlRemoved(TControl* control) override;
  void Notification(TComponent* component, TOperation operation) override;
  void Resized() override;
  void ApplyColor() override;

 private:
  friend class TToolButton;
  std::vector<TToolButton*> FButtons;
  int FButtonWidth = 23;
  int FButtonHeight = 22;
  TImageList* FImages = nullptr;
  bool FFlat = false;
  bool FAutoSize = false;
  bool FShowCaptions = false;
  int FIndent = 0;
  bool FArranging = false;
};

enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
extern const TEnumInfo StatusPanelBevelInfo;

class TStatusPanel : public TCollectionItem {
  VEL_PUBLISHED
 public:
  explicit TStatusPanel(TCollection* collection) : TCollectionItem(collection) {}

  const AnsiString& Text() const { return FText; }
  void SetText(const AnsiString& text);
  int Width() const { return FWidth; }
  void SetWidth(int width);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  TStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(TStatusPanelBevel bevel);

 private:
  AnsiString FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
  TStatusPanelBevel FBevel = pbLowered;
};

class TStatusPanels : public TCollection {
  VEL_PUBLISHED
 public:
  TStatusPanel* Items(int index) const { return static_cast<TStatusPanel*>(TCollection::Items(index)); }
  TStatusPanel* operator[](int index) const { return Items(index); }
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(AddItem()); }

 protected:
  TCollectionItem* CreateItem() override { return new TStatusPanel(this); }
};

// Panels side by side, the last one reaching the right edge; or one simple
// text across.
class TStatusBar : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TStatusBar(TComponent* owner);
  ~TStatusBar() override;

  TStatusPanels* Panels() const { return FPanels.get(); }
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool value);
  const AnsiString& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const AnsiString& text);
  bool Focusable() const override { return false; }

 protected:
  void ApplyTexts() override;
  void Resized() override;

 private:
  void RebuildPanels();
  std::unique_ptr<TStatusPanels> FPanels;
  std::vector<QWidget*> FLabels;
  bool FSimplePanel = false;
  AnsiString FSimpleText;
};
