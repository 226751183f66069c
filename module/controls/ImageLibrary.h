// The shared image library the framework's buttons and check controls draw
// from: numbered button images (strips of square frames, the second frame the
// disabled look) and the named check-box bitmaps "CHECKED", "UNCHECKED" and
// "GRAYED". The images are drawn here; the numbers the forms use are 8
// (lookup), 9 (date) and 39 (person lookup).
//
// The library is reached through one replaceable source so that a form can
// be shown with another set of images (and tests can make loading fail).
#pragma once

#include "platform/ui/Graphics.h"

class TImageSource {
 public:
  virtual ~TImageSource();
  // The highest image number the library holds.
  virtual int GetMaxBmpID() = 0;
  // Loads image number index into bitmap; false when there is no such image.
  virtual bool LoadBmp(TBitmap& bitmap, int index) = 0;
  // Loads a named bitmap resource; false when there is none.
  virtual bool LoadNamedBitmap(TBitmap& bitmap, const AnsiString& name) = 0;
};

// The library's own images.
class TDrawnImages : public TImageSource {
 public:
  int GetMaxBmpID() override;
  bool LoadBmp(TBitmap& bitmap, int index) override;
  bool LoadNamedBitmap(TBitmap& bitmap, const AnsiString& name) override;
};

// The source in use (the drawn images unless replaced); setting null puts
// the drawn images back. Answers the previous source.
TImageSource* SetImageSource(TImageSource* source);
TImageSource& ImageSource();

int GetMaxBmpID();
bool LoadBmp(TBitmap& bitmap, int index);
// The named bitmap; an empty bitmap when the library has none.
void LoadLibraryBitmap(TBitmap& bitmap, const AnsiString& name);
