// Speed buttons and bitmap buttons, and the disabled look of their glyphs.
//
// A glyph is a strip of NumGlyphs images of equal width: up, disabled,
// clicked, down. Its bottom-left pixel's colour is transparent. A button
// with one image shows Qt's own disabled rendering when disabled; with two
// or more it shows the second image.
#pragma once

#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/StdCtrls.h"

class TBitmap;

// Widens a one-image glyph to two images: the glyph, then its disabled look
// (the glyph's dark pixels and its outline, drawn once one pixel down and
// right in the highlight colour and once in place in the shadow colour, on
// the button face). Answers false, changing nothing, for an empty glyph or
// one that already has more than one image.
bool AddDisabledGlyph(TBitmap& glyph, int& numGlyphs);

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
extern const TEnumInfo ButtonLayoutInfo;

// Shared glyph handling of both button kinds.
class TGlyphHolder {
 public:
  TGlyphHolder();
  ~TGlyphHolder();
  TBitmap* Glyph() const { return FGlyph.get(); }
  int NumGlyphs() const { return FNumGlyphs; }
  void SetNumGlyphs(int count);

 protected:
  // Rebuilds the widget's icon from the glyph strip.
  void ApplyGlyph(QWidget* widget);
  std::unique_ptr<TBitmap> FGlyph;
  int FNumGlyphs = 1;
};

class TSpeedButton : public TGraphicControl, public TGlyphHolder {
  VEL_PUBLISHED
 public:
  explicit TSpeedButton(TComponent* owner);

  using TControl::Caption;
  void SetCaption(const AnsiString& caption) { TControl::SetCaption(caption); }
  void SetGlyph(TBitmap* glyph);
  void SetNumGlyphs(int count);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  // A button of a group (GroupIndex > 0) stays down until another of the
  // group goes down.
  bool Down() const { return FDown; }
  void SetDown(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int index) { FGroupIndex = index; }
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value) { FAllowAllUp = value; }
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout layout);

  void Click() override;
  bool NativeClicks() const override { return true; }
  void ApplyEnabled() override;

 protected:
  void ApplyTexts() override;

 private:
  bool FFlat = false;
  bool FDown = false;
  int FGroupIndex = 0;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = blGlyphLeft;
};

enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll };
extern const TEnumInfo BitBtnKindInfo;

class TBitBtn : public TButton, public TGlyphHolder {
  VEL_PUBLISHED
 public:
  explicit TBitBtn(TComponent* owner);

  void SetGlyph(TBitmap* glyph);
  void SetNumGlyphs(int count);
  // A standard kind sets the modal result (and Default or Cancel) it stands
  // for.
  TBitBtnKind Kind() const { return FKind; }
  void SetKind(TBitBtnKind kind);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout layout);
  void ApplyEnabled() override;

 private:
  TBitBtnKind FKind = bkCustom;
  TButtonLayout FLayout = blGlyphLeft;
};
