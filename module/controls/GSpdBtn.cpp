/*
 * Chooses a speed button's glyph by number from the image library. SetGlyphIndex records the
 * number and shows it as the caption. LoadGlyph then replaces, clears or keeps the glyph, and any
 * exception the library raises is reported in a message box.
 */
#include "module/controls/GSpdBtn.h"

#include <algorithm>
#include <string>

#include "module/controls/ImageLibrary.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"

const TClassInfo& TGSpeedButton::StaticClassInfo() {
  static const TClassInfo info = TPublish<TGSpeedButton>("TGSpeedButton", &TSpeedButton::StaticClassInfo())
      .Integer("GlyphIndex", &TGSpeedButton::GlyphIndex, &TGSpeedButton::SetGlyphIndex)
      .Integer("HintIndex", &TGSpeedButton::HintIndex, &TGSpeedButton::SetHintIndex);
  return info;
}

TGSpeedButton::TGSpeedButton(TComponent* owner) : TSpeedButton(owner) {}

void TGSpeedButton::SetGlyphIndex(int index) {
  // A negative number would be passed to the library as an image number.
  index = std::max(0, index);
  // An unchanged number reloads nothing.
  if (index == FGlyphIndex) return;
  FGlyphIndex = index;
  SetCaption(std::to_string(index));
  try {
    LoadGlyph();
  } catch (...) {
    MessageBox("读取 BMP 发生错误"_gb, Application->Title(), MB_OK | MB_ICONERROR);
  }
}

void TGSpeedButton::LoadGlyph() {
  if (FGlyphIndex == 0 || FGlyphIndex > GetMaxBmpID()) {
    TBitmap empty;
    SetGlyph(&empty);
    return;
  }
  TBitmap image;
  if (!LoadBmp(image, FGlyphIndex) || image.Empty()) return;
  SetCaption(AnsiString());
  SetGlyph(&image);
  // E.g. a strip 32 wide and 16 high gives 2 frames.
  SetNumGlyphs(image.Width() / image.Height());
}
