/*
 * A check box drawn from one bitmap per state, registered for the form system through
 * StaticClassInfo. A private QWidget forwards painting and focus changes to the box, whose Paint
 * draws the caption, the focus rectangle and one frame of the current state's bitmap. The
 * constructor loads the library image for each state, and SetGlyph derives each frame count from
 * the bitmap's shape. Mouse clicks, Space and the caption's Alt accelerator all lead to Toggle,
 * which advances the state.
 */
#include "module/controls/BtChkBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QWidget>

#include <cctype>

#include "module/controls/ImageLibrary.h"
#include "platform/ui/Menus.h"

// The name order follows the TLeftRight values read and written through the Alignment property.
const TEnumInfo LeftRightInfo{"TLeftRight", {"taLeftJustify", "taRightJustify"}};

namespace {

// Library bitmap names, indexed by TCheckBoxState. SetGlyph loads from here when it is given no
// bitmap.
const char* const kStateBitmaps[] = {"UNCHECKED", "CHECKED", "GRAYED"};

// Holds a raw pointer to its box. The box's destructor calls Forget, so a paint arriving
// afterwards does nothing instead of reaching a destroyed box. Opaque painting suits Paint, which
// fills the whole client area.
class TBitCheckWidget : public QWidget {
 public:
  explicit TBitCheckWidget(TBitCheckBox* box) : FBox(box) { setAttribute(Qt::WA_OpaquePaintEvent); }
  void Forget() { FBox = nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!FBox) return;
    QPainter painter(this);
    TCanvas canvas(&painter);
    DispatchBoundary([&] { FBox->Paint(canvas); });
  }
  // Repaints on focus changes so that Paint adds or removes the focus rectangle.
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }

 private:
  TBitCheckBox* FBox;
};

}  // namespace

const TClassInfo& TBitCheckBox::StaticClassInfo() {
  using C = TBitCheckBox;
  // Built once on first use, chaining to TWinControl's published properties.
  static const TClassInfo info = TPublish<C>("TBitCheckBox", &TWinControl::StaticClassInfo())
      .Enumeration("Alignment", LeftRightInfo, &C::Alignment, &C::SetAlignment)
      .Boolean("AllowGrayed", &C::AllowGrayed, &C::SetAllowGrayed)
      .Text("Caption", &C::Caption, &C::SetCaption)
      .Boolean("Checked", &C::Checked, &C::SetChecked)
      .Object<TBitmap>("CheckedGlyph", "TBitmap", &C::CheckedGlyph, &C::SetCheckedGlyph)
      .Integer("CheckedNumGlyphs", &C::CheckedNumGlyphs, &C::SetCheckedNumGlyphs)
      .Integer("Color", &C::Color, &C::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &C::Font, &C::SetFont)
      .Object<TBitmap>("GrayedGlyph", "TBitmap", &C::GrayedGlyph, &C::SetGrayedGlyph)
      .Integer("GrayedNumGlyphs", &C::GrayedNumGlyphs, &C::SetGrayedNumGlyphs)
      .Boolean("ParentColor", &C::ParentColor, &C::SetParentColor)
      .Boolean("ParentFont", &C::ParentFont, &C::SetParentFont)
      .Enumeration("State", CheckBoxStateInfo, &C::State, &C::SetState)
      .Object<TBitmap>("UncheckedGlyph", "TBitmap", &C::UncheckedGlyph, &C::SetUncheckedGlyph)
      .Integer("UncheckedNumGlyphs", &C::UncheckedNumGlyphs, &C::SetUncheckedNumGlyphs)
      .Event("OnClick", &C::OnClick, "TNotifyEvent")
      .Event("OnEnter", &C::OnEnter, "TNotifyEvent")
      .Event("OnExit", &C::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &C::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &C::OnKeyPress, "TKeyPressEvent")
      .Event("OnMouseDown", &C::OnMouseDown, "TMouseEvent");
  return info;
}

// Each bitmap is created before SetGlyph loads the library image into it. Widget() is still null
// at that point, so SetGlyph and SetNumGlyphs skip Invalidate.
TBitCheckBox::TBitCheckBox(TComponent* owner) : TWinControl(owner) {
  for (int s = 0; s < 3; ++s) {
    FGlyphs[s] = std::make_unique<TBitmap>();
    SetGlyph(static_cast<TCheckBoxState>(s), nullptr);
  }
  SetParentColor(true);
  SetTabStop(true);
  SetWidget(new TBitCheckWidget(this));
  SetBounds(0, 0, 97, 17);
}

// Detaches the widget before the box goes away, so late paint events are ignored.
TBitCheckBox::~TBitCheckBox() { static_cast<TBitCheckWidget*>(Widget())->Forget(); }

void TBitCheckBox::SetCaption(const AnsiString& caption) {
  TControl::SetCaption(caption);
  // Alt and the letter after "&" reach the box from anywhere on its form.
  delete FShortcut;
  FShortcut = nullptr;
  size_t amp = caption.find('&');
  if (amp != AnsiString::npos && amp + 1 < caption.size() && std::isalnum(static_cast<unsigned char>(caption[amp + 1]))) {
    char key = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[amp + 1])));
    FShortcut = new QShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(key)), Widget());
    FShortcut->setContext(Qt::WindowShortcut);
    QObject::connect(FShortcut, &QShortcut::activated, [this, key] { DispatchBoundary([this, key] { Accelerate(key); }); });
  }
  Invalidate();
}

void TBitCheckBox::SetState(TCheckBoxState state) {
  // Values outside unchecked to grayed are ignored and the state is kept.
  if (state < cbUnchecked || state > cbGrayed) return;
  FState = state;
  Invalidate();
}

void TBitCheckBox::SetAlignment(TLeftRight alignment) {
  FAlignment = alignment;
  Invalidate();
}

void TBitCheckBox::SetGlyph(TCheckBoxState state, TBitmap* bitmap) {
  TBitmap& glyph = *FGlyphs[state];
  if (bitmap) {
    glyph.Assign(bitmap);
  } else {
    LoadLibraryBitmap(glyph, kStateBitmaps[state]);
  }
  // The frame count follows the bitmap's shape when the width divides exactly by the height: 32x16
  // gives 2 frames, and 48x16 gives 3, clamped to 2. At 20x16 the count is left as it was.
  if (!glyph.Empty() && glyph.Height() > 0 && glyph.Width() % glyph.Height() == 0)
    SetNumGlyphs(state, glyph.Width() / glyph.Height());
  if (Widget()) Invalidate();
}

void TBitCheckBox::SetNumGlyphs(TCheckBoxState state, int count) {
  FNumGlyphs[state] = std::clamp(count, 1, 2);
  if (Widget()) Invalidate();
}

// Grayed is reachable only from unchecked, and only while AllowGrayed is set.
void TBitCheckBox::Toggle() {
  switch (FState) {
    case cbUnchecked: SetState(FAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TBitCheckBox::Click() {
  // Toggling first means OnClick already sees the new state.
  Toggle();
  TWinControl::Click();
  if (CanFocus() && !Focused()) SetFocus();
}

// Matches the key against the caption's '&' letter without regard to case. It answers true on a
// match even when the box could not take the focus and so did not toggle.
bool TBitCheckBox::Accelerate(char key) {
  size_t amp = Caption().find('&');
  if (amp == AnsiString::npos || amp + 1 >= Caption().size()) return false;
  if (std::toupper(static_cast<unsigned char>(Caption()[amp + 1])) != std::toupper(static_cast<unsigned char>(key)))
    return false;
  if (CanFocus()) SetFocus();
  if (Focused()) Toggle();
  return true;
}

void TBitCheckBox::KeyPress(char& key) {
  TWinControl::KeyPress(key);
  // The base handler runs first. Space is then consumed (set to 0) so nothing else handles it, and
  // acts as a click.
  if (key == ' ') {
    key = 0;
    Click();
  }
}

void TBitCheckBox::DoEnter() {
  Invalidate();
  TWinControl::DoEnter();
}

void TBitCheckBox::DoExit() {
  Invalidate();
  TWinControl::DoExit();
}

void TBitCheckBox::ApplyEnabled() {
  TWinControl::ApplyEnabled();
  Invalidate();
}

// Example: a client area of 97x17 with a 32x16 bitmap of 2 frames gives frameWidth 16.
// Right-justified, the image is drawn at x 0, y (17-16)/2 = 0, and the caption starts at 20.
// Left-justified, the caption starts at 1 and the image sits at x 97-16 = 81.
void TBitCheckBox::Paint(TCanvas& canvas) {
  int width = ClientWidth(), height = ClientHeight();
  canvas.Brush.Color = Color();
  canvas.FillRect({0, 0, width, height});
  const TBitmap& image = *FGlyphs[FState];
  int frames = FNumGlyphs[FState];
  int frameWidth = image.Empty() ? 0 : image.Width() / frames;

  canvas.Font()->Assign(Font());
  AnsiString shown = StripHotkey(Caption());
  int textWidth = canvas.TextWidth(shown);
  int textHeight = canvas.TextHeight("Wg");
  TRect caption;
  caption.Left = FAlignment == taRight ? frameWidth + 4 : 1;
  caption.Right = std::min(width, caption.Left + textWidth);
  caption.Top = std::max(0, (height - textHeight) / 2 - 2);
  caption.Bottom = std::min(height, caption.Top + textHeight + 3);
  // A disabled caption is drawn twice: in highlight colour shifted by one pixel, then in gray text
  // on top, which gives the embossed look.
  if (!Enabled()) {
    canvas.Font()->SetColor(clBtnHighlight);
    canvas.DrawText({caption.Left + 1, caption.Top + 1, caption.Right + 1, caption.Bottom + 1}, shown,
                    dtSingleLine | dtVCenter);
    canvas.Font()->SetColor(clGrayText);
  }
  canvas.DrawText(caption, shown, dtSingleLine | dtVCenter);
  if (Focused()) {
    // The focus rectangle is one pixel larger than the caption box on each side, kept within the
    // top and bottom of the client area.
    canvas.DrawFocusRect({std::max(0, caption.Left - 1), std::max(0, caption.Top - 1), caption.Right + 1,
                          std::min(height, caption.Bottom + 1)});
  }
  if (!image.Empty()) {
    int x = FAlignment == taRight ? 0 : width - frameWidth;
    int y = (height - image.Height()) / 2;
    // The second frame, when present, is the disabled look; an enabled box always uses the first.
    int frame = !Enabled() && frames == 2 ? 1 : 0;
    canvas.Draw(x, y, image, true, frame * frameWidth, frameWidth);
  }
}
