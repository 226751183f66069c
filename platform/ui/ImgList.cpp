/*
 * Holds a list's images as same-sized ARGB pieces and hands them out by index. Add, AddMasked and
 * AddImages make source pixels transparent where needed and cut them into list-sized pieces
 * through Pieces. Every change runs the registered change hooks so menus and other users can
 * redraw. Changing the size drops all images, because stored pieces are only valid at one size.
 */
#include "platform/ui/ImgList.h"

#include <QPainter>

#include <algorithm>

#include "platform/ui/QtBridge.h"

struct TImageList::TData {
  std::vector<QImage> Images;
};

// Out of range gives a null image, which callers such as menu items treat as "no icon".
QImage ImageListImage(const TImageList& list, int index) {
  const auto& images = list.Data().Images;
  if (index < 0 || index >= static_cast<int>(images.size())) return QImage();
  return images[static_cast<size_t>(index)];
}

const TClassInfo& TImageList::StaticClassInfo() {
  static const TClassInfo info = TPublish<TImageList>("TImageList", &TComponent::StaticClassInfo())
      .Integer("Width", &TImageList::Width, &TImageList::SetWidth)
      .Integer("Height", &TImageList::Height, &TImageList::SetHeight)
      .Integer("Count", &TImageList::Count, nullptr);
  return info;
}

TImageList::TImageList(TComponent* owner) : TComponent(owner), FData(std::make_unique<TData>()) {}

TImageList::~TImageList() = default;

void TImageList::SetWidth(int width) {
  // Stored pieces were cut to the old size, so a new size clears them rather than keeping
  // mismatched images.
  if (width == FWidth || width <= 0) return;
  FWidth = width;
  FData->Images.clear();
  Changed();
}

void TImageList::SetHeight(int height) {
  if (height == FHeight || height <= 0) return;
  FHeight = height;
  FData->Images.clear();
  Changed();
}

int TImageList::Count() const { return static_cast<int>(FData->Images.size()); }

namespace {

// The pieces of a strip, each scaled to the list's size when it differs.
std::vector<QImage> Pieces(const QImage& strip, int width, int height) {
  std::vector<QImage> pieces;
  if (strip.isNull()) return pieces;
  // A strip 48 wide at width 16 gives 3 pieces; one 40 wide gives 2, and its last 8 columns are
  // dropped; one 10 wide gives a single 10-wide piece.
  int count = std::max(1, strip.width() / width);
  int pieceWidth = strip.width() >= width ? width : strip.width();
  for (int i = 0; i < count; ++i) {
    QImage piece = strip.copy(i * pieceWidth, 0, pieceWidth, strip.height());
    // The piece is drawn unscaled at the top-left of a transparent canvas of the list's size, so a
    // smaller piece is padded and a larger one is cropped.
    if (piece.width() != width || piece.height() != height) {
      QImage sized(width, height, QImage::Format_ARGB32);
      sized.fill(Qt::transparent);
      QPainter painter(&sized);
      painter.drawImage(0, 0, piece);
      piece = sized;
    }
    pieces.push_back(piece.convertToFormat(QImage::Format_ARGB32));
  }
  return pieces;
}

}  // namespace

int TImageList::Add(const TBitmap* image, const TBitmap* mask) {
  if (!image || image->Empty()) return -1;
  QImage source = ImageOf(*image).convertToFormat(QImage::Format_ARGB32);
  if (mask && !mask->Empty()) {
    const QImage& m = ImageOf(*mask);
    for (int y = 0; y < source.height() && y < m.height(); ++y) {
      for (int x = 0; x < source.width() && x < m.width(); ++x) {
        // Mask pixels lighter than mid-grey make the source pixel fully transparent; a mask
        // smaller than the image leaves the rest untouched.
        if (qGray(m.pixel(x, y)) > 127) source.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
  }
  // The index before appending is the index of the strip's first piece.
  int first = Count();
  for (QImage& piece : Pieces(source, FWidth, FHeight)) FData->Images.push_back(piece);
  Changed();
  return first;
}

int TImageList::AddMasked(const TBitmap* image, TColor maskColor) {
  if (!image || image->Empty()) return -1;
  QImage source = ImageOf(*image).convertToFormat(QImage::Format_ARGB32);
  TColor transparent = maskColor == clDefault ? image->TransparentColor() : ColorToRGB(maskColor);
  QRgb key = ToQColor(transparent).rgb();
  for (int y = 0; y < source.height(); ++y) {
    for (int x = 0; x < source.width(); ++x) {
      // Only the RGB bits are compared, so the key matches whatever alpha the pixel has.
      if ((source.pixel(x, y) & 0xFFFFFF) == (key & 0xFFFFFF)) source.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
  }
  int first = Count();
  for (QImage& piece : Pieces(source, FWidth, FHeight)) FData->Images.push_back(piece);
  Changed();
  return first;
}

void TImageList::AddImages(const TImageList* other) {
  if (!other || other == this) return;
  for (const QImage& image : other->FData->Images) {
    // Each image of other is cut again to this list's size: from a 32-wide list into a 16-wide
    // one, every image becomes 2 pieces.
    for (QImage& piece : Pieces(image, FWidth, FHeight)) FData->Images.push_back(piece);
  }
  Changed();
}

void TImageList::Replace(int index, const TBitmap* image, const TBitmap* mask) {
  if (index < 0 || index >= Count() || !image || image->Empty()) return;
  // A temporary list of this size runs the same mask and cutting steps; only its first piece
  // replaces the entry, so further pieces of a strip are dropped.
  TImageList scratch(nullptr);
  scratch.SetWidth(FWidth);
  scratch.SetHeight(FHeight);
  scratch.Add(image, mask);
  FData->Images[static_cast<size_t>(index)] = scratch.FData->Images.front();
  Changed();
}

void TImageList::Delete(int index) {
  if (index < 0 || index >= Count()) return;
  FData->Images.erase(FData->Images.begin() + index);
  Changed();
}

void TImageList::Clear() {
  if (FData->Images.empty()) return;
  FData->Images.clear();
  Changed();
}

bool TImageList::GetBitmap(int index, TBitmap* bitmap) const {
  if (!bitmap || index < 0 || index >= Count()) return false;
  QImage result(FWidth, FHeight, QImage::Format_ARGB32);
  // Filling with the button-face colour before drawing makes transparent pixels show that colour
  // in the copy.
  result.fill(ToQColor(clBtnFace));
  QPainter painter(&result);
  painter.drawImage(0, 0, FData->Images[static_cast<size_t>(index)]);
  painter.end();
  TBitmap copy;
  ImageOf(copy) = result;
  bitmap->Assign(&copy);
  return true;
}

void TImageList::AddChangeHook(const void* key, std::function<void()> hook) {
  // At most one hook per key: registering again replaces the earlier hook.
  RemoveChangeHook(key);
  FHooks.emplace_back(key, std::move(hook));
}

void TImageList::RemoveChangeHook(const void* key) {
  FHooks.erase(std::remove_if(FHooks.begin(), FHooks.end(), [key](const auto& h) { return h.first == key; }),
               FHooks.end());
}

void TImageList::Changed() {
  // Iterates over a copy so a hook may add or remove hooks while they run.
  auto hooks = FHooks;
  for (auto& [key, hook] : hooks) hook();
}
