// TGSpeedButton: a flat speed button whose glyph is chosen by number from
// the shared image library.
#pragma once

#include "platform/ui/Buttons.h"

class TGSpeedButton : public TSpeedButton {
  VEL_PUBLISHED
 public:
  explicit TGSpeedButton(TComponent* owner);

  // Setting a new number shows it as the caption, then loads the image:
  // 0 or a number beyond the library's highest clears the glyph (the number
  // stays as caption); a loaded image clears the caption and sets the
  // frames to width div height; an image that fails to load keeps the old
  // glyph and the number. A library error shows "读取 BMP 发生错误". A
  // number below 0 acts as 0.
  int GlyphIndex() const { return FGlyphIndex; }
  void SetGlyphIndex(int index);
  // Stored only.
  int HintIndex() const { return FHintIndex; }
  void SetHintIndex(int index) { FHintIndex = index; }

 private:
  void LoadGlyph();
  int FGlyphIndex = 0;
  int FHintIndex = 0;
};
