/*
 * Draws the library's images in code and routes every library call through one replaceable source
 * pointer. Numbered images are two-frame strips built by Strip from a painter function, and the
 * named check-box bitmaps are built by CheckBitmap. The free functions forward to whatever source
 * SetImageSource last installed, falling back to the drawn images.
 */
#include "module/controls/ImageLibrary.h"

#include <strings.h>

#include <functional>

TImageSource::~TImageSource() = default;

namespace {

constexpr TColor kGround = clOlive;  // the transparent ground of every image
constexpr int kSize = 16;

using TPainter = std::function<void(TBitmap&, int left, TColor ink)>;

// A strip of two frames: the image in ink, then its disabled look in grey.
void Strip(TBitmap& bitmap, const TPainter& paint) {
  bitmap.SetSize(2 * kSize, kSize);
  bitmap.FillRect(0, 0, 2 * kSize, kSize, kGround);
  // The same painter runs twice, offset by kSize: once at x 0 in navy and once at x 16 in grey,
  // giving a 32 by 16 strip.
  paint(bitmap, 0, clNavy);
  paint(bitmap, kSize, clGray);
}

void Magnifier(TBitmap& b, int x, TColor ink) {
  b.FillRect(x + 3, 2, x + 10, 3, ink);
  b.FillRect(x + 3, 9, x + 10, 10, ink);
  b.FillRect(x + 2, 3, x + 3, 9, ink);
  b.FillRect(x + 10, 3, x + 11, 9, ink);
  for (int i = 0; i < 5; ++i) b.FillRect(x + 10 + i, 10 + i, x + 12 + i, 11 + i, ink);
}

void Calendar(TBitmap& b, int x, TColor ink) {
  b.FillRect(x + 2, 3, x + 14, 14, clWhite);
  b.FillRect(x + 2, 3, x + 14, 6, ink == clGray ? clGray : clMaroon);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) b.FillRect(x + 3 + 3 * c, 7 + 2 * r, x + 5 + 3 * c, 8 + 2 * r, ink);
  }
}

void Person(TBitmap& b, int x, TColor ink) {
  b.FillRect(x + 6, 2, x + 10, 7, ink);
  b.FillRect(x + 3, 8, x + 13, 14, ink);
}

void Arrow(TBitmap& b, int x, TColor ink) {
  for (int i = 0; i < 5; ++i) b.FillRect(x + 4 + i, 3 + i, x + 5 + i, 13 - i, ink);
}

void Cross(TBitmap& b, int x, TColor ink) {
  for (int i = 0; i < 10; ++i) {
    b.FillRect(x + 3 + i, 3 + i, x + 5 + i, 4 + i, ink);
    b.FillRect(x + 11 - i, 3 + i, x + 13 - i, 4 + i, ink);
  }
}

// A 13-pixel check box on the transparent ground, in one frame.
void CheckBitmap(TBitmap& b, int state) {
  // State 0 is unchecked, 1 checked and 2 grayed, as LoadNamedBitmap passes them. The mark is
  // drawn for 1 and 2, and for 2 it is grey on silver.
  b.SetSize(14, 14);
  b.FillRect(0, 0, 14, 14, kGround);
  b.FillRect(0, 0, 13, 13, clGray);
  b.FillRect(1, 1, 12, 12, state == 2 ? clSilver : clWhite);
  TColor mark = state == 2 ? clGray : clBlack;
  if (state != 0) {
    for (int i = 0; i < 3; ++i) b.FillRect(3 + i, 5 + i, 4 + i, 8 + i, mark);
    for (int i = 0; i < 4; ++i) b.FillRect(6 + i, 6 - i, 7 + i, 9 - i, mark);
  }
}

TDrawnImages gDrawn;
// Starts on the drawn images; SetImageSource never leaves it null.
TImageSource* gSource = &gDrawn;

}  // namespace

// Numbers up to 47 count as in range, but LoadBmp draws only 4, 8, 9, 39 and 47 and answers false
// for the rest.
int TDrawnImages::GetMaxBmpID() { return 47; }

bool TDrawnImages::LoadBmp(TBitmap& bitmap, int index) {
  switch (index) {
    case 4: Strip(bitmap, Arrow); return true;
    case 8: Strip(bitmap, Magnifier); return true;
    case 9: Strip(bitmap, Calendar); return true;
    case 39: Strip(bitmap, Person); return true;
    case 47: Strip(bitmap, Cross); return true;
    default: return false;
  }
}

bool TDrawnImages::LoadNamedBitmap(TBitmap& bitmap, const AnsiString& name) {
  if (strcasecmp(name.c_str(), "UNCHECKED") == 0) {
    CheckBitmap(bitmap, 0);
  } else if (strcasecmp(name.c_str(), "CHECKED") == 0) {
    CheckBitmap(bitmap, 1);
  } else if (strcasecmp(name.c_str(), "GRAYED") == 0) {
    CheckBitmap(bitmap, 2);
  } else {
    return false;
  }
  return true;
}

TImageSource* SetImageSource(TImageSource* source) {
  TImageSource* previous = gSource;
  gSource = source ? source : &gDrawn;
  // Answers null when the drawn images were in use, so callers are only handed sources they
  // installed.
  return previous == &gDrawn ? nullptr : previous;
}

TImageSource& ImageSource() { return *gSource; }

int GetMaxBmpID() { return gSource->GetMaxBmpID(); }
bool LoadBmp(TBitmap& bitmap, int index) { return gSource->LoadBmp(bitmap, index); }

void LoadLibraryBitmap(TBitmap& bitmap, const AnsiString& name) {
  // A zero-size bitmap tells the caller the name was not found.
  if (!gSource->LoadNamedBitmap(bitmap, name)) bitmap.SetSize(0, 0);
}
