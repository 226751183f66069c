/*
 * Draws for controls and bitmaps through one Qt painter kept in TData, which is either made for a
 * bitmap's image and owned, or borrowed from a paint in progress. Each call reads the public Brush
 * and Pen and the canvas font at that moment, so changing them affects only later calls. FPen is
 * the current position that MoveTo sets and LineTo moves on. Text bytes are turned into Qt strings
 * with the font's code page.
 */
#include "platform/ui/Canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/ui/QtBridge.h"

// Keeps the Qt painter out of the header; Owned is set only for a bitmap canvas, so a borrowed
// painter is never deleted.
struct TCanvas::TData {
  std::unique_ptr<QPainter> Owned;
  QPainter* Painter = nullptr;
};

TCanvas::TCanvas(TBitmap& bitmap) : FData(std::make_unique<TData>()), FFont(std::make_unique<TFont>()) {
  // The owned painter draws on the bitmap's image until the canvas is destroyed.
  FData->Owned = std::make_unique<QPainter>(&ImageOf(bitmap));
  FData->Painter = FData->Owned.get();
}

TCanvas::TCanvas(void* painter) : FData(std::make_unique<TData>()), FFont(std::make_unique<TFont>()) {
  // Borrowed: the caller's painter must outlive the canvas.
  FData->Painter = static_cast<QPainter*>(painter);
}

TCanvas::~TCanvas() = default;

namespace {

// Right and Bottom are exclusive: Left 2 and Right 5 give width 3, covering columns 2 to 4.
QRect ToQRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Width(), rect.Height()); }

}  // namespace

void TCanvas::FillRect(const TRect& rect) {
  // An empty or inverted rectangle draws nothing.
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  FData->Painter->fillRect(ToQRect(rect), ToQColor(Brush.Color));
}

void TCanvas::FrameRect(const TRect& rect) {
  if (rect.Width() <= 0 || rect.Height() <= 0) return;
  QPainter& p = *FData->Painter;
  QColor color = ToQColor(Pen.Color);
  // A pen width below 1 still draws one pixel.
  int w = std::max(1, Pen.Width);
  // Four bands of w pixels, all inside rect: with Top 0, Bottom 10 and w 2, the bottom band covers
  // rows 8 and 9.
  p.fillRect(QRect(rect.Left, rect.Top, rect.Width(), w), color);
  p.fillRect(QRect(rect.Left, rect.Bottom - w, rect.Width(), w), color);
  p.fillRect(QRect(rect.Left, rect.Top, w, rect.Height()), color);
  p.fillRect(QRect(rect.Right - w, rect.Top, w, rect.Height()), color);
}

void TCanvas::Rectangle(const TRect& rect) {
  // The fill goes first, so the frame is drawn over it.
  FillRect(rect);
  FrameRect(rect);
}

void TCanvas::MoveTo(int x, int y) { FPen = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  // Axis-parallel lines are filled rectangles, so that their pixels are
  // exact whatever the painter's antialiasing; others are drawn as lines.
  QPainter& p = *FData->Painter;
  QColor color = ToQColor(Pen.Color);
  int w = std::max(1, Pen.Width);
  if (FPen.Y == y) {
    int from = std::min(FPen.X, x), to = std::max(FPen.X, x);
    // Covers from the smaller to the larger x, leaving out the larger end: from (2,5) to (8,5)
    // fills x 2 to 7, growing w pixels downward. A line to the current point has zero width and
    // draws nothing.
    p.fillRect(QRect(from, y, to - from, w), color);
  } else if (FPen.X == x) {
    int from = std::min(FPen.Y, y), to = std::max(FPen.Y, y);
    // A vertical line grows w pixels to the right and leaves out its larger end.
    p.fillRect(QRect(x, from, w, to - from), color);
  } else {
    p.setPen(QPen(color, w));
    p.drawLine(FPen.X, FPen.Y, x, y);
  }
  // The end point becomes the start of the next LineTo.
  FPen = {x, y};
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  QPainter& p = *FData->Painter;
  p.setFont(ToQFont(*FFont));
  p.setPen(ToQColor(FFont->Color()));
  QFontMetrics metrics(p.font());
  // Qt places text by its baseline, so the font's ascent is added to make y the top: with ascent
  // 12, y 4 gives baseline 16.
  p.drawText(x, y + metrics.ascent(), ToQString(text, FFont->CodePage()));
}

void TCanvas::TextRect(const TRect& rect, int x, int y, const AnsiString& text) {
  QPainter& p = *FData->Painter;
  // save and restore keep the clip, and the font and pen TextOut sets, from outlasting the call.
  p.save();
  p.setClipRect(ToQRect(rect));
  TextOut(x, y, text);
  p.restore();
}

void TCanvas::DrawText(const TRect& rect, const AnsiString& text, unsigned flags) {
  QPainter& p = *FData->Painter;
  p.save();
  p.setClipRect(ToQRect(rect));
  p.setFont(ToQFont(*FFont));
  p.setPen(ToQColor(FFont->Color()));
  // Centre wins over Right and VCenter over Bottom; with neither, text goes to the left or top.
  // dtRight with dtBottom gives the bottom-right corner.
  int align = (flags & dtCenter) ? Qt::AlignHCenter : (flags & dtRight) ? Qt::AlignRight : Qt::AlignLeft;
  align |= (flags & dtVCenter) ? Qt::AlignVCenter : (flags & dtBottom) ? Qt::AlignBottom : Qt::AlignTop;
  // Without dtSingleLine the text wraps at word boundaries inside rect.
  if (!(flags & dtSingleLine)) align |= Qt::TextWordWrap;
  p.drawText(ToQRect(rect), align, ToQString(text, FFont->CodePage()));
  p.restore();
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap, bool transparent, int sourceLeft, int sourceWidth) {
  if (bitmap.Empty()) return;
  QImage image = ImageOf(bitmap);
  // A negative width means the rest of the image from sourceLeft: a 64-pixel strip with sourceLeft
  // 16 gives 48.
  if (sourceWidth < 0) sourceWidth = image.width() - sourceLeft;
  image = image.copy(sourceLeft, 0, sourceWidth, image.height());
  if (transparent) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    // The key is the whole bitmap's bottom-left pixel even when only a frame is drawn; alpha is
    // forced opaque on both sides, so only RGB is compared.
    QRgb key = ImageOf(bitmap).pixel(0, ImageOf(bitmap).height() - 1) | 0xFF000000u;
    for (int row = 0; row < image.height(); ++row) {
      auto* line = reinterpret_cast<QRgb*>(image.scanLine(row));
      for (int col = 0; col < image.width(); ++col) {
        // A matching pixel becomes 0, fully transparent.
        if ((line[col] | 0xFF000000u) == key) line[col] = 0;
      }
    }
  }
  FData->Painter->drawImage(x, y, image);
}

void TCanvas::DrawSymbol(int x, int y, int height, char32_t symbol) {
  if (height <= 0) return;
  QPainter& p = *FData->Painter;
  QFont font = ToQFont(*FFont);
  // The symbol is sized in pixels to height and centred in a square of height by height.
  font.setPixelSize(height);
  p.save();
  p.setFont(font);
  p.setPen(ToQColor(FFont->Color()));
  p.drawText(QRect(x, y, height, height), Qt::AlignCenter, QString::fromUcs4(&symbol, 1));
  p.restore();
}

void TCanvas::DrawFocusRect(const TRect& rect) {
  QPainter& p = *FData->Painter;
  p.save();
  QPen pen(Qt::black, 1, Qt::DotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // One less in width and height keeps the one-pixel pen inside rect's exclusive Right and Bottom.
  p.drawRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1);
  p.restore();
}

// Measured with the canvas font through the free functions.
int TCanvas::TextWidth(const AnsiString& text) const { return ::TextWidth(*FFont, text); }
int TCanvas::TextHeight(const AnsiString& text) const { return ::TextHeight(*FFont, text); }
