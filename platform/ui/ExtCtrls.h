// Panels, splitters, images, bevels and radio groups.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Controls.h"

class TRadioButton;

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
extern const TEnumInfo BevelCutInfo;

// A container that shows its caption in the middle.
class TPanel : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TPanel(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment alignment);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int value);
  bool Focusable() const override { return false; }

 protected:
  void ApplyTexts() override;
  void ApplyColor() override;
  void AdjustClientRect(int& left, int& top, int& right, int& bottom) const override;

 private:
  void ApplyBevel();
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
};

// Dragging it resizes the control aligned just before it on the same side.
class TSplitter : public TGraphicControl {
  VEL_PUBLISHED
 public:
  explicit TSplitter(TComponent* owner);

  int MinSize() const { return FMinSize; }
  void SetMinSize(int value) { FMinSize = value; }
  // The control the splitter resizes, or null.
  TControl* FindResizeControl() const;

  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseMove(TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;

  TNotifyEvent OnMoved;

 private:
  int FMinSize = 30;
  bool FDragging = false;
  int FDownX = 0;
  int FDownY = 0;
};

class TPicture;

// Shows a picture. A transparent image lets its bitmap's transparent colour
// show the parent through.
class TImage : public TGraphicControl {
  VEL_PUBLISHED
 public:
  explicit TImage(TComponent* owner);
  ~TImage() override;

  TPicture* Picture() const { return FPicture.get(); }
  void SetPicture(TPicture* picture);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool value);
  bool Center() const { return FCenter; }
  void SetCenter(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool value);

 private:
  void ApplyPicture();
  std::unique_ptr<TPicture> FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FTransparent = false;
  bool FAutoSize = false;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
extern const TEnumInfo BevelShapeInfo;
enum TBevelStyle { bsLowered, bsRaised };
extern const TEnumInfo BevelStyleInfo;

class TBevel : public TGraphicControl {
  VEL_PUBLISHED
 public:
  explicit TBevel(TComponent* owner);

  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape shape);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle style);

 private:
  void ApplyShape();
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// A group box of radio buttons, one per item, laid out in columns. The
// buttons are real radio buttons whose parent is the group.
class TRadioGroup : public TWinControl {
  VEL_PUBLISHED
 public:
  explicit TRadioGroup(TComponent* owner);
  ~TRadioGroup() override;

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  TStrings* Items() const { return FItems.get(); }
  void SetItems(TStrings* items) { FItems->Assign(items); }
  // -1 for none. Setting it does not run OnClick; the user's choice does.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int index);
  int Columns() const { return FColumns; }
  void SetColumns(int columns);
  int ButtonCount() const { return static_cast<int>(FButtons.size()); }
  TRadioButton* Buttons(int index) const;
  bool Focusable() const override { return false; }

 protected:
  void ApplyTexts() override;
  void ApplyColor() override;
  void Resized() override;
  void ControlRemoved(TControl* control) override;

 private:
  void RebuildButtons();
  void ArrangeButtons();
  void ButtonClicked(TObject* sender);

  std::unique_ptr<TStrings> FItems;
  std::vector<TRadioButton*> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
  bool FUpdating = false;
};
