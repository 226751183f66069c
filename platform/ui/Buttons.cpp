/*
 * Buttons that show a bitmap glyph next to their caption. TGlyphHolder owns the glyph bitmap and
 * its frame count, and turns the strip into a Qt icon, with the colour of the bottom-left pixel as
 * transparent. Each button sets the bitmap's change hook in its constructor, so any later glyph
 * change rebuilds the icon on its widget. TSpeedButton wraps a QToolButton and keeps the down
 * state of buttons grouped on one parent. TBitBtn builds on TButton and maps a standard kind to a
 * modal result. AddDisabledGlyph derives a disabled frame for a one-image glyph.
 */
#include "platform/ui/Buttons.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtBridge.h"

// Listed in the declaration order of TButtonLayout; keep the two in step.
const TEnumInfo ButtonLayoutInfo{"TButtonLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
const TEnumInfo BitBtnKindInfo{"TBitBtnKind", {"bkCustom", "bkOK", "bkCancel", "bkHelp", "bkYes", "bkNo",
                                               "bkClose", "bkAbort", "bkRetry", "bkIgnore", "bkAll"}};

bool AddDisabledGlyph(TBitmap& glyph, int& numGlyphs) {
  // Only a strip of exactly one image is widened, so a second call on the result changes nothing.
  if (glyph.Empty() || numGlyphs != 1) return false;
  // RGB32 drops any alpha, so the key comparisons below look at colour alone.
  const QImage source = ImageOf(glyph).convertToFormat(QImage::Format_RGB32);
  const int w = source.width();
  const int h = source.height();
  // The strip's bottom-left pixel, RGB only, is the transparent key.
  const QRgb transparent = source.pixel(0, h - 1) & 0xFFFFFF;
  auto isTransparent = [&](int x, int y) {
    // Positions outside the image count as not transparent, so a pixel on the border is an edge
    // only when a real neighbour has the key colour.
    return x >= 0 && y >= 0 && x < w && y < h && (source.pixel(x, y) & 0xFFFFFF) == transparent;
  };
  // The shape: dark pixels and every pixel next to a transparent one.
  QImage mask(w, h, QImage::Format_ARGB32);
  mask.fill(Qt::transparent);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (isTransparent(x, y)) continue;
      QRgb p = source.pixel(x, y);
      // Dark means a channel sum below 384, an average under 128: (100,100,100) sums to 300 and is
      // dark; (200,200,0) sums to 400 and is not.
      bool dark = qRed(p) + qGreen(p) + qBlue(p) < 384;
      bool edge = isTransparent(x - 1, y) || isTransparent(x + 1, y) || isTransparent(x, y - 1) || isTransparent(x, y + 1);
      // Opaque black marks the shape; every other mask pixel stays fully transparent.
      if (dark || edge) mask.setPixel(x, y, qRgba(0, 0, 0, 255));
    }
  }
  auto tinted = [&](TColor color) {
    QImage image = mask;
    QPainter painter(&image);
    // SourceIn keeps the mask's alpha and takes the fill's colour, so only the shape's pixels are
    // coloured.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), ToQColor(color));
    return image;
  };
  QImage disabled(w, h, QImage::Format_ARGB32);
  disabled.fill(ToQColor(clBtnFace));
  {
    QPainter painter(&disabled);
    // The highlight copy goes first, one pixel down and right; the shadow copy then covers it
    // wherever the two overlap, so the highlight shows only along the lower-right side.
    painter.drawImage(1, 1, tinted(clBtnHighlight));
    painter.drawImage(0, 0, tinted(clBtnShadow));
  }
  // Twice the width: the original on the left and the disabled look on the right, e.g. a 16x16
  // glyph becomes a 32x16 strip.
  QImage strip(w * 2, h, QImage::Format_ARGB32);
  {
    QPainter painter(&strip);
    painter.drawImage(0, 0, source);
    painter.drawImage(w, 0, disabled);
  }
  ImageOf(glyph) = strip;
  numGlyphs = 2;
  return true;
}

// ---- Glyphs ---------------------------------------------------------------------

TGlyphHolder::TGlyphHolder() : FGlyph(std::make_unique<TBitmap>()) {}
// The hook captures the derived button, which is already gone when this base destructor runs, so
// it is cleared before the bitmap itself is destroyed.
TGlyphHolder::~TGlyphHolder() { FGlyph->FChangeHook = nullptr; }

// Kept between 1 and 4 because ApplyGlyph divides the width by it and maps at most four frames: 0
// becomes 1 and 7 becomes 4.
void TGlyphHolder::SetNumGlyphs(int count) { FNumGlyphs = std::clamp(count, 1, 4); }

void TGlyphHolder::ApplyGlyph(QWidget* widget) {
  // Callers pass their own button widget.
  auto* button = static_cast<QAbstractButton*>(widget);
  if (FGlyph->Empty()) {
    button->setIcon(QIcon());
    return;
  }
  const QImage& strip = ImageOf(*FGlyph);
  // Integer division: a 64-pixel strip of 4 frames gives 16-pixel frames, and a 50-pixel strip of
  // 3 gives 16 with the last 2 columns unused.
  int frameWidth = strip.width() / FNumGlyphs;
  // The key comes from the strip's bottom-left pixel, which is in the first frame, and is applied
  // to every frame.
  QRgb key = strip.pixel(0, strip.height() - 1) & 0xFFFFFF;
  auto frame = [&](int index) {
    // Converted to ARGB32 so that key pixels can be given zero alpha.
    QImage image = strip.copy(index * frameWidth, 0, frameWidth, strip.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if ((image.pixel(x, y) & 0xFFFFFF) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
    return QPixmap::fromImage(image);
  };
  QIcon icon;
  // Frame order maps to icon modes: up, disabled, clicked (Active) and down (Selected); modes
  // without a frame are left to Qt.
  icon.addPixmap(frame(0), QIcon::Normal);
  if (FNumGlyphs >= 2) icon.addPixmap(frame(1), QIcon::Disabled);
  if (FNumGlyphs >= 3) icon.addPixmap(frame(2), QIcon::Active);
  if (FNumGlyphs >= 4) icon.addPixmap(frame(3), QIcon::Selected);
  button->setIcon(icon);
  // The icon is shown at one frame's size.
  button->setIconSize(QSize(frameWidth, strip.height()));
}

// ---- TSpeedButton -----------------------------------------------------------------

const TClassInfo& TSpeedButton::StaticClassInfo() {
  // Published properties and events of the speed button, chained to TGraphicControl's table.
  static const TClassInfo info = TPublish<TSpeedButton>("TSpeedButton", &TGraphicControl::StaticClassInfo())
      .Boolean("AllowAllUp", &TSpeedButton::AllowAllUp, &TSpeedButton::SetAllowAllUp)
      .Text("Caption", &TSpeedButton::Caption, &TSpeedButton::SetCaption)
      .Boolean("Down", &TSpeedButton::Down, &TSpeedButton::SetDown)
      .Boolean("Flat", &TSpeedButton::Flat, &TSpeedButton::SetFlat)
      .Object<TFont>("Font", "TFont", &TSpeedButton::Font, &TSpeedButton::SetFont)
      .Object<TBitmap>("Glyph", "TBitmap", &TSpeedButton::Glyph, &TSpeedButton::SetGlyph)
      .Integer("GroupIndex", &TSpeedButton::GroupIndex, &TSpeedButton::SetGroupIndex)
      .Enumeration("Layout", ButtonLayoutInfo, &TSpeedButton::Layout, &TSpeedButton::SetLayout)
      .Integer("NumGlyphs", &TSpeedButton::NumGlyphs, &TSpeedButton::SetNumGlyphs)
      .Boolean("ParentFont", &TSpeedButton::ParentFont, &TSpeedButton::SetParentFont)
      .Event("OnClick", &TSpeedButton::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TSpeedButton::OnDblClick, "TNotifyEvent")
      .Event("OnMouseDown", &TSpeedButton::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TSpeedButton::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TSpeedButton::OnMouseUp, "TMouseEvent");
  return info;
}

TSpeedButton::TSpeedButton(TComponent* owner) : TGraphicControl(owner) {
  auto* button = new QToolButton();
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // A speed button never takes keyboard focus.
  button->setFocusPolicy(Qt::NoFocus);
  SetWidget(button);
  // The default size is 23 by 22 pixels.
  SetBounds(0, 0, 23, 22);
  FGlyph->FChangeHook = [this] { ApplyGlyph(Widget()); };
  // Qt's clicked signal reaches Click, and through it the group toggling, inside DispatchBoundary.
  QObject::connect(button, &QToolButton::clicked, [this] { DispatchBoundary([this] { Click(); }); });
}

// The argument is assigned into the button's own bitmap, not adopted.
void TSpeedButton::SetGlyph(TBitmap* glyph) { FGlyph->Assign(glyph); }

void TSpeedButton::SetNumGlyphs(int count) {
  TGlyphHolder::SetNumGlyphs(count);
  // A new count does not touch the bitmap, so the hook does not fire and the icon is rebuilt here.
  ApplyGlyph(Widget());
}

void TSpeedButton::ApplyTexts() {
  auto* button = static_cast<QToolButton*>(Widget());
  button->setText(QtText(Caption()));
  // With an empty caption the button shows the icon only, leaving no room for empty text.
  button->setToolButtonStyle(Caption().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void TSpeedButton::ApplyEnabled() {
  TGraphicControl::ApplyEnabled();
  ApplyGlyph(Widget());
}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  // A flat button is an auto-raised tool button, whose border shows only under the mouse.
  static_cast<QToolButton*>(Widget())->setAutoRaise(value);
}

void TSpeedButton::SetDown(bool value) {
  // A button outside any group (GroupIndex 0) can never be down.
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  // Going up without AllowAllUp is allowed only while another button of the same group on the same
  // parent is down; otherwise the call is ignored.
  if (!value && !FAllowAllUp) {
    // The last down button of a group stays down unless all may be up.
    bool otherDown = false;
    // Without a parent no other button is found, so the button stays down.
    if (FParent) {
      for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* other = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
        if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) otherDown = true;
      }
    }
    if (!otherDown) return;
  }
  FDown = value;
  auto* button = static_cast<QToolButton*>(Widget());
  // Only a grouped button is checkable, so an ungrouped one springs back after a press.
  button->setCheckable(FGroupIndex != 0);
  button->setChecked(value);
  // Going down releases every other down button with the same GroupIndex on the same parent; their
  // state is set directly, so no group check or further release runs for them.
  if (value && FParent) {
    for (int i = 0; i < FParent->ControlCount(); ++i) {
      auto* other = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
      if (other && other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
        other->FDown = false;
        static_cast<QToolButton*>(other->Widget())->setChecked(false);
      }
    }
  }
}

void TSpeedButton::SetLayout(TButtonLayout layout) { FLayout = layout; }

void TSpeedButton::Click() {
  // In a group, a click toggles the button when all may be up and otherwise pushes it down; this
  // runs before the base click, so Down has already changed by then.
  if (FGroupIndex != 0) SetDown(FAllowAllUp ? !FDown : true);
  TGraphicControl::Click();
}

// ---- TBitBtn -------------------------------------------------------------------

const TClassInfo& TBitBtn::StaticClassInfo() {
  // Published properties of the bitmap button, chained to TButton's table.
  static const TClassInfo info = TPublish<TBitBtn>("TBitBtn", &TButton::StaticClassInfo())
      .Object<TBitmap>("Glyph", "TBitmap", &TBitBtn::Glyph, &TBitBtn::SetGlyph)
      .Enumeration("Kind", BitBtnKindInfo, &TBitBtn::Kind, &TBitBtn::SetKind)
      .Enumeration("Layout", ButtonLayoutInfo, &TBitBtn::Layout, &TBitBtn::SetLayout)
      .Integer("NumGlyphs", &TBitBtn::NumGlyphs, &TBitBtn::SetNumGlyphs);
  return info;
}

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
  // Any glyph change rebuilds the icon on the widget TButton created.
  FGlyph->FChangeHook = [this] { ApplyGlyph(Widget()); };
}

void TBitBtn::SetGlyph(TBitmap* glyph) { FGlyph->Assign(glyph); }

void TBitBtn::SetNumGlyphs(int count) {
  TGlyphHolder::SetNumGlyphs(count);
  // A new count does not touch the bitmap, so the icon is rebuilt here.
  ApplyGlyph(Widget());
}

void TBitBtn::ApplyEnabled() {
  TButton::ApplyEnabled();
  ApplyGlyph(Widget());
}

void TBitBtn::SetLayout(TButtonLayout layout) {
  FLayout = layout;
  // Only blGlyphRight changes the widget: right-to-left direction puts the icon after the text,
  // while top and bottom keep the left-to-right look.
  Widget()->setLayoutDirection(layout == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  FKind = kind;
  // OK and Yes also make the button the default one, while Cancel and No make it the cancel one;
  // Abort, Retry, Ignore and All set only the modal result, and Custom, Help and Close change
  // nothing. Nothing is reset first, so what an earlier kind set stays.
  switch (kind) {
    case bkOK: SetModalResult(mrOk); SetDefault(true); break;
    case bkCancel: SetModalResult(mrCancel); SetCancel(true); break;
    case bkYes: SetModalResult(mrYes); SetDefault(true); break;
    case bkNo: SetModalResult(mrNo); SetCancel(true); break;
    case bkAbort: SetModalResult(mrAbort); break;
    case bkRetry: SetModalResult(mrRetry); break;
    case bkIgnore: SetModalResult(mrIgnore); break;
    case bkAll: SetModalResult(mrAll); break;
    default: break;
  }
}
