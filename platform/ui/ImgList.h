// Image lists: numbered images of one size that toolbars, menus and grids
// show by index.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Classes.h"
#include "platform/ui/Graphics.h"

class TImageList : public TComponent {
  VEL_PUBLISHED
 public:
  explicit TImageList(TComponent* owner);
  ~TImageList() override;

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Changing the size empties the list.
  void SetWidth(int width);
  void SetHeight(int height);
  int Count() const;

  // Appends image, cut into Width-wide pieces when it is wider (a strip);
  // mask's black pixels are visible, white ones transparent. Answers the
  // index of the first image added, -1 for an empty image.
  int Add(const TBitmap* image, const TBitmap* mask = nullptr);
  // As Add, with every pixel of maskColor transparent (clDefault: the
  // bottom-left pixel's colour).
  int AddMasked(const TBitmap* image, TColor maskColor);
  // Appends every image of other.
  void AddImages(const TImageList* other);
  void Replace(int index, const TBitmap* image, const TBitmap* mask = nullptr);
  void Delete(int index);
  void Clear();
  // Copies image index (transparent pixels in the button-face colour) into
  // bitmap; false when index is out of range.
  bool GetBitmap(int index, TBitmap* bitmap) const;

  // Tells users of the list (toolbars, menus) about changes; key identifies
  // the user for RemoveChangeHook.
  void AddChangeHook(const void* key, std::function<void()> hook);
  void RemoveChangeHook(const void* key);

  struct TData;
  TData& Data() const { return *FData; }

 private:
  void Changed();

  int FWidth = 16;
  int FHeight = 16;
  std::unique_ptr<TData> FData;
  std::vector<std::pair<const void*, std::function<void()>>> FHooks;
};
