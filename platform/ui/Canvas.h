// Drawing surfaces for controls that paint themselves (grids, check boxes
// drawn from bitmaps, owner-drawn lists and tabs).
//
// A canvas draws either on a control while it paints or on a bitmap. It
// carries the current brush (fills), pen (lines and frames) and font (text);
// texts are bytes in the code page of the canvas font's character set.
// A canvas lives only for one paint; keep no pointer to it.
#pragma once

#include <memory>

#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

class TBrush {
 public:
  TColor Color = clWhite;
};

class TPen {
 public:
  TColor Color = clBlack;
  int Width = 1;
};

// Text placement for TCanvas::DrawText.
enum TTextFlag : unsigned {
  dtLeft = 0,
  dtCenter = 1,
  dtRight = 2,
  dtVCenter = 4,
  dtBottom = 8,
  dtSingleLine = 16,
};

class TCanvas {
 public:
  // Draws on the bitmap until the canvas goes.
  explicit TCanvas(TBitmap& bitmap);
  // Draws through a painter of the visual layer (QPainter*).
  explicit TCanvas(void* painter);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TBrush Brush;
  TPen Pen;
  TFont* Font() const { return FFont.get(); }

  // Fills with the brush (Right and Bottom exclusive).
  void FillRect(const TRect& rect);
  // Frames with the pen and fills the inside with the brush.
  void Rectangle(const TRect& rect);
  void FrameRect(const TRect& rect);
  void MoveTo(int x, int y);
  // A line with the pen from the current position to (x, y), excluding it.
  void LineTo(int x, int y);
  // Text with its top-left corner at (x, y), clipped to rect when given.
  void TextOut(int x, int y, const AnsiString& text);
  void TextRect(const TRect& rect, int x, int y, const AnsiString& text);
  // Text placed in rect by flags, clipped to it.
  void DrawText(const TRect& rect, const AnsiString& text, unsigned flags);
  // The bitmap's pixels at (x, y); transparent leaves its transparent colour
  // (bottom-left pixel) out. sourceWidth limits the part drawn (a frame of a
  // glyph strip), starting at sourceLeft.
  void Draw(int x, int y, const TBitmap& bitmap, bool transparent = false, int sourceLeft = 0,
            int sourceWidth = -1);
  // One Unicode symbol (a check mark, an arrow) in the canvas font's face,
  // sized to fit height pixels, with its top-left corner at (x, y).
  void DrawSymbol(int x, int y, int height, char32_t symbol);
  // A dotted frame, as keyboard focus is shown.
  void DrawFocusRect(const TRect& rect);
  int TextWidth(const AnsiString& text) const;
  int TextHeight(const AnsiString& text) const;

  struct TData;

 private:
  std::unique_ptr<TData> FData;
  std::unique_ptr<TFont> FFont;
  TPoint FPen;
};
