// Colours, cursors, fonts and bitmaps.
//
// Texts are byte strings in a code page; a font's character set decides which
// one (134 → 936, 136 → 950, anything else → the system code page), so the
// same bytes show as the language mode intends. A colour is r + 256·g +
// 65536·b, or a reference to a system colour (high bit set).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/TypInfo.h"

using TColor = int32_t;

constexpr TColor RGB(int r, int g, int b) { return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16); }
constexpr int GetRValue(TColor c) { return c & 0xFF; }
constexpr int GetGValue(TColor c) { return (c >> 8) & 0xFF; }
constexpr int GetBValue(TColor c) { return (c >> 16) & 0xFF; }

constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                 clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                 clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                 clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                 clNone = 0x1FFFFFFF, clDefault = 0x20000000;

constexpr TColor SystemColor(int index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(index)); }
constexpr TColor clScrollBar = SystemColor(0), clBackground = SystemColor(1),
                 clActiveCaption = SystemColor(2), clInactiveCaption = SystemColor(3),
                 clMenu = SystemColor(4), clWindow = SystemColor(5), clWindowFrame = SystemColor(6),
                 clMenuText = SystemColor(7), clWindowText = SystemColor(8),
                 clCaptionText = SystemColor(9), clActiveBorder = SystemColor(10),
                 clInactiveBorder = SystemColor(11), clAppWorkSpace = SystemColor(12),
                 clHighlight = SystemColor(13), clHighlightText = SystemColor(14),
                 clBtnFace = SystemColor(15), clBtnShadow = SystemColor(16),
                 clGrayText = SystemColor(17), clBtnText = SystemColor(18),
                 clInactiveCaptionText = SystemColor(19), clBtnHighlight = SystemColor(20),
                 cl3DDkShadow = SystemColor(21), cl3DLight = SystemColor(22),
                 clInfoText = SystemColor(23), clInfoBk = SystemColor(24);

// The plain RGB value of a colour; system colours resolve to this platform's
// fixed palette.
TColor ColorToRGB(TColor color);
bool IsSystemColor(TColor color);
// Colour names ("clRed", "clBtnFace") for integer properties.
const TIdentTable& ColorIdents();

using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22;
const TIdentTable& CursorIdents();

// Character sets of fonts, and the code page each makes texts decode with.
constexpr int ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, GB2312_CHARSET = 134,
              CHINESEBIG5_CHARSET = 136, OEM_CHARSET = 255;
// 134 → 936, 136 → 950, any other → CP_ACP (the system code page).
unsigned CharsetToCodePage(int charset);
const TIdentTable& CharsetIdents();

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;
extern const TEnumInfo FontStyleInfo;

// Screen resolution the pixel and point sizes convert with.
constexpr int kPixelsPerInch = 96;

// A font as controls keep it. Height is in pixels (negative: the character
// height, as resource files store it); Size in points; the two follow each
// other. Changes are announced to the control that uses the font.
class TFont : public TPersistent {
  VEL_PUBLISHED
 public:
  TFont();

  const AnsiString& Name() const { return FName; }
  void SetName(const AnsiString& name);
  int Height() const { return FHeight; }
  void SetHeight(int height);
  int Size() const;
  void SetSize(int points);
  int Charset() const { return FCharset; }
  void SetCharset(int charset);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles style);
  TColor Color() const { return FColor; }
  void SetColor(TColor color);

  // The code page this font's character set decodes texts with.
  unsigned CodePage() const { return CharsetToCodePage(FCharset); }
  void Assign(TPersistent* source) override;
  bool SameAs(const TFont& other) const;

  TNotifyEvent OnChange;
  // The owning control's own hook; independent of OnChange.
  std::function<void()> FChangeHook;

 private:
  void Changed();

  AnsiString FName = "MS Sans Serif";
  int FHeight = -11;
  int FCharset = DEFAULT_CHARSET;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
};

// Width and height in pixels of text drawn in font.
int TextWidth(const TFont& font, const AnsiString& text);
int TextHeight(const TFont& font, const AnsiString& text);

// A 32-bit bitmap. Empty until sized or loaded. The transparent colour of a
// glyph is its bottom-left pixel, as button glyphs are drawn.
class TBitmap : public TPersistent {
  VEL_PUBLISHED
 public:
  TBitmap();
  ~TBitmap() override;

  int Width() const;
  int Height() const;
  bool Empty() const;
  // Resizes, keeping the overlapping pixels; new pixels are white.
  void SetSize(int width, int height);
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor color);
  void FillRect(int left, int top, int right, int bottom, TColor color);
  // Copies source's pixels with their top-left corner at (x, y).
  void Draw(int x, int y, const TBitmap& source);
  TColor TransparentColor() const;

  // Reads BMP, PNG or any format Qt knows; raises Exception when it cannot.
  void LoadFromFile(const AnsiString& path);
  void LoadFromData(const void* data, size_t size);
  // Writes by the file name's extension; raises Exception when it cannot.
  void SaveToFile(const AnsiString& path) const;
  void Assign(TPersistent* source) override;
  bool SameImage(const TBitmap& other) const;

  TNotifyEvent OnChange;
  std::function<void()> FChangeHook;

  struct TData;
  TData& Data() const { return *FData; }

 private:
  void Changed();
  std::unique_ptr<TData> FData;
};

// What an image shows: a bitmap or nothing.
class TPicture : public TPersistent {
  VEL_PUBLISHED
 public:
  TPicture();
  ~TPicture() override;

  TBitmap* Bitmap() const { return FBitmap.get(); }
  bool Empty() const { return FBitmap->Empty(); }
  void Clear();
  void LoadFromFile(const AnsiString& path);
  void Assign(TPersistent* source) override;

  std::function<void()> FChangeHook;

 private:
  std::unique_ptr<TBitmap> FBitmap;
};
