/*
 * Implements panel, splitter, image, bevel and radio group controls on top of Qt widgets. Each
 * constructor installs its Qt widget with SetWidget and sets default bounds. Each property setter
 * stores its field and then calls an Apply or Arrange method that pushes the state to the widget.
 * TPanel draws its caption through a private QFrame subclass and reports its bevel and border
 * insets through AdjustClientRect. TSplitter follows a left-button drag and resizes the neighbour
 * that shares its alignment. TImage and TRadioGroup hook change notifications of the picture and
 * string list they own, so edits redraw the image or rebuild the buttons, and their destructors
 * unhook them.
 */
#include "platform/ui/ExtCtrls.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"

// The names are listed in the same order as the enumerators of TBevelCut in the header.
const TEnumInfo BevelCutInfo{"TBevelCut", {"bvNone", "bvLowered", "bvRaised", "bvSpace"}};
const TEnumInfo BevelShapeInfo{"TBevelShape", {"bsBox", "bsFrame", "bsTopLine", "bsBottomLine", "bsLeftLine", "bsRightLine", "bsSpacer"}};
const TEnumInfo BevelStyleInfo{"TBevelStyle", {"bsLowered", "bsRaised"}};

namespace {

// A frame that draws a caption over its background.
class TPanelWidget : public QFrame {
 public:
  // Read by paintEvent; an empty caption draws nothing over the frame.
  QString Text;
  // Holds only the horizontal part set by TPanel::SetAlignment; vertical centring is added when
  // painting.
  Qt::Alignment TextAlignment = Qt::AlignCenter;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // The frame and background are painted first, so the caption lands on top of the bevel.
    QFrame::paintEvent(event);
    if (Text.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The 2-pixel inset on each side keeps left- or right-justified text off the frame line.
    // AlignVCenter is ORed in, so the caption stays vertically centred whatever the horizontal
    // choice.
    painter.drawText(contentsRect().adjusted(2, 0, -2, 0), static_cast<int>(TextAlignment | Qt::AlignVCenter), Text);
  }
};

}  // namespace

// ---- TPanel -------------------------------------------------------------------------

const TClassInfo& TPanel::StaticClassInfo() {
  // The table is built on the first call and reused afterwards, with TWinControl's info as parent
  // so inherited properties chain on.
  static const TClassInfo info = TPublish<TPanel>("TPanel", &TWinControl::StaticClassInfo())
      .Enumeration("Alignment", AlignmentInfo, &TPanel::Alignment, &TPanel::SetAlignment)
      .Enumeration("BevelInner", BevelCutInfo, &TPanel::BevelInner, &TPanel::SetBevelInner)
      .Enumeration("BevelOuter", BevelCutInfo, &TPanel::BevelOuter, &TPanel::SetBevelOuter)
      .Integer("BevelWidth", &TPanel::BevelWidth, &TPanel::SetBevelWidth)
      .Integer("BorderWidth", &TPanel::BorderWidth, &TPanel::SetBorderWidth)
      .Text("Caption", &TPanel::Caption, &TPanel::SetCaption)
      .Integer("Color", &TPanel::Color, &TPanel::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TPanel::Font, &TPanel::SetFont)
      .Boolean("ParentColor", &TPanel::ParentColor, &TPanel::SetParentColor)
      .Boolean("ParentFont", &TPanel::ParentFont, &TPanel::SetParentFont)
      .Event("OnClick", &TPanel::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TPanel::OnDblClick, "TNotifyEvent")
      .Event("OnEnter", &TPanel::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TPanel::OnExit, "TNotifyEvent")
      .Event("OnMouseDown", &TPanel::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TPanel::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TPanel::OnMouseUp, "TMouseEvent")
      .Event("OnResize", &TPanel::OnResize, "TNotifyEvent");
  return info;
}

TPanel::TPanel(TComponent* owner) : TWinControl(owner) {
  // ApplyTexts and SetAlignment static_cast Widget() to TPanelWidget, so the panel's widget has to
  // be this type.
  SetWidget(new TPanelWidget());
  SetBounds(0, 0, 185, 41);
  // Applies the defaults (raised outer bevel, width 1), so a new panel shows a raised frame.
  ApplyBevel();
}

void TPanel::ApplyTexts() {
  auto* panel = static_cast<TPanelWidget*>(Widget());
  // The text is stored and a repaint scheduled, because paintEvent is what draws it.
  panel->Text = QtText(Caption());
  panel->update();
}

void TPanel::ApplyColor() {
  TControl::ApplyColor();
  // A Qt child widget does not fill its palette background unless autoFillBackground is set, so
  // without this the panel colour would not appear.
  Widget()->setAutoFillBackground(true);
}

void TPanel::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  auto* panel = static_cast<TPanelWidget*>(Widget());
  // taLeftJustify maps to left and taRightJustify to right; any other value centres the caption.
  panel->TextAlignment = alignment == taLeftJustify ? Qt::AlignLeft : alignment == taRightJustify ? Qt::AlignRight : Qt::AlignHCenter;
  panel->update();
}

void TPanel::ApplyBevel() {
  auto* panel = static_cast<QFrame*>(Widget());
  // A QFrame has a single shadow, so the outer cut wins when set and the inner one is used only
  // when the outer is bvNone. Example: outer bvNone, inner bvLowered gives a sunken panel.
  TBevelCut cut = FBevelOuter != bvNone ? FBevelOuter : FBevelInner;
  // bvSpace draws no line, but AdjustClientRect still reserves BevelWidth for it.
  if (cut == bvNone || cut == bvSpace) {
    panel->setFrameStyle(QFrame::NoFrame);
  } else {
    panel->setFrameStyle(QFrame::Panel | (cut == bvLowered ? QFrame::Sunken : QFrame::Raised));
    panel->setLineWidth(FBevelWidth);
  }
  // The inset reported by AdjustClientRect may have changed, so children are laid out again.
  Realign();
}

void TPanel::SetBevelInner(TBevelCut value) {
  FBevelInner = value;
  ApplyBevel();
}

void TPanel::SetBevelOuter(TBevelCut value) {
  FBevelOuter = value;
  ApplyBevel();
}

void TPanel::SetBevelWidth(int value) {
  // Values below 1 become 1.
  FBevelWidth = std::max(1, value);
  ApplyBevel();
}

void TPanel::SetBorderWidth(int value) {
  // Negative widths become 0.
  FBorderWidth = std::max(0, value);
  Realign();
}

void TPanel::AdjustClientRect(int& left, int& top, int& right, int& bottom) const {
  // Every cut other than bvNone, bvSpace included, reserves BevelWidth. Example: BorderWidth 2,
  // outer raised, inner lowered, BevelWidth 3 gives an inset of 2 + 3 + 3 = 8 on every side.
  int inset = FBorderWidth + (FBevelOuter != bvNone ? FBevelWidth : 0) + (FBevelInner != bvNone ? FBevelWidth : 0);
  left += inset;
  top += inset;
  right -= inset;
  bottom -= inset;
}

// ---- TSplitter -------------------------------------------------------------------

const TClassInfo& TSplitter::StaticClassInfo() {
  static const TClassInfo info = TPublish<TSplitter>("TSplitter", &TGraphicControl::StaticClassInfo())
      .Integer("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize)
      .Integer("Color", &TSplitter::Color, &TSplitter::SetColor, &ColorIdents())
      .Event("OnMoved", &TSplitter::OnMoved, "TNotifyEvent");
  return info;
}

TSplitter::TSplitter(TComponent* owner) : TGraphicControl(owner) {
  // The splitter takes its parent's colour unless one is set.
  SetParentColor(true);
  SetWidget(new QWidget());
  // Defaults to a bar 3 pixels wide, docked to the left with a horizontal-split cursor.
  SetBounds(0, 0, 3, 100);
  SetAlign(alLeft);
  SetCursor(crHSplit);
}

TControl* TSplitter::FindResizeControl() const {
  // A splitter with no parent has nothing to resize.
  if (!FParent) return nullptr;
  // The neighbour is the control on the same side whose edge touches ours.
  for (int i = 0; i < FParent->ControlCount(); ++i) {
    TControl* c = FParent->Controls(i);
    // Only visible siblings that share the splitter's own Align are candidates.
    if (c == this || !c->Visible() || c->Align() != Align()) continue;
    switch (Align()) {
      // For alLeft the neighbour's right edge must equal the splitter's left: a control at Left 0,
      // Width 120 matches a splitter at FLeft 120. The first match in the parent's control order
      // wins.
      case alLeft: if (c->Left() + c->Width() == FLeft) return c; break;
      case alRight: if (c->Left() == FLeft + FWidth) return c; break;
      case alTop: if (c->Top() + c->Height() == FTop) return c; break;
      case alBottom: if (c->Top() == FTop + FHeight) return c; break;
      default: break;
    }
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  // The base handler runs for every button, so OnMouseDown handlers fire, but only the left button
  // starts a drag.
  if (button != mbLeft) return;
  FDragging = true;
  // The press point is kept in splitter coordinates; later moves are measured from it.
  FDownX = x;
  FDownY = y;
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!FDragging) return;
  // The neighbour is looked up again on every move instead of being kept from the press.
  TControl* target = FindResizeControl();
  if (!target) return;
  int dx = x - FDownX;
  int dy = y - FDownY;
  switch (Align()) {
    // For alRight and alBottom the neighbour lies on the far side, so the offset is subtracted.
    // Example: alRight, neighbour width 200, dx 10 gives 190. Every result is kept at FMinSize or
    // more, 30 by default.
    case alLeft: target->SetWidth(std::max(FMinSize, target->Width() + dx)); break;
    case alRight: target->SetWidth(std::max(FMinSize, target->Width() - dx)); break;
    case alTop: target->SetHeight(std::max(FMinSize, target->Height() + dy)); break;
    case alBottom: target->SetHeight(std::max(FMinSize, target->Height() - dy)); break;
    default: break;
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  // A release that did not end a left-button drag does not fire OnMoved.
  if (!FDragging) return;
  FDragging = false;
  if (OnMoved) OnMoved(this);
}

// ---- TImage ------------------------------------------------------------------------

const TClassInfo& TImage::StaticClassInfo() {
  static const TClassInfo info = TPublish<TImage>("TImage", &TGraphicControl::StaticClassInfo())
      .Boolean("AutoSize", &TImage::AutoSize, &TImage::SetAutoSize)
      .Boolean("Center", &TImage::Center, &TImage::SetCenter)
      .Object<TPicture>("Picture", "TPicture", &TImage::Picture, &TImage::SetPicture)
      .Boolean("Stretch", &TImage::Stretch, &TImage::SetStretch)
      .Boolean("Transparent", &TImage::Transparent, &TImage::SetTransparent)
      .Event("OnClick", &TImage::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TImage::OnDblClick, "TNotifyEvent");
  return info;
}

TImage::TImage(TComponent* owner) : TGraphicControl(owner), FPicture(std::make_unique<TPicture>()) {
  auto* label = new QLabel();
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetWidget(label);
  SetBounds(0, 0, 105, 105);
  // Any change to the owned picture reapplies it to the label; the lambda captures this.
  FPicture->FChangeHook = [this] { ApplyPicture(); };
}

// The hook captures this, so it is cleared before the image goes away.
TImage::~TImage() { FPicture->FChangeHook = nullptr; }

// The image keeps its own picture object; only its content is assigned from the argument.
void TImage::SetPicture(TPicture* picture) { FPicture->Assign(picture); }

void TImage::ApplyPicture() {
  auto* label = static_cast<QLabel*>(Widget());
  TBitmap* bitmap = FPicture->Bitmap();
  // An empty bitmap clears the label and returns early, so AutoSize does not resize the control in
  // that case.
  if (bitmap->Empty()) {
    label->clear();
    return;
  }
  QImage image = ImageOf(*bitmap);
  if (FTransparent) {
    // Colours are compared on RGB only; the alpha byte is masked off on both sides with 0xFFFFFF.
    QRgb key = ToQColor(bitmap->TransparentColor()).rgb() & 0xFFFFFF;
    // Converted to ARGB32 so that pixels can carry an alpha of zero.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // Every pixel matching the key becomes fully transparent. This scans the whole image on
        // each apply.
        if ((image.pixel(x, y) & 0xFFFFFF) == key) image.setPixel(x, y, qRgba(0, 0, 0, 0));
      }
    }
  }
  // With Stretch the pixmap is scaled to the label; otherwise the alignment below places it at the
  // centre or the top-left corner.
  label->setScaledContents(FStretch);
  label->setAlignment(FCenter ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
  label->setPixmap(QPixmap::fromImage(image));
  // AutoSize keeps the position and takes the image's pixel size, e.g. a 64x48 bitmap makes the
  // control 64x48.
  if (FAutoSize) SetBounds(FLeft, FTop, image.width(), image.height());
}

// This setter and the three below each redo the full conversion, including the transparency scan.
void TImage::SetStretch(bool value) {
  FStretch = value;
  ApplyPicture();
}

void TImage::SetCenter(bool value) {
  FCenter = value;
  ApplyPicture();
}

void TImage::SetTransparent(bool value) {
  FTransparent = value;
  ApplyPicture();
}

void TImage::SetAutoSize(bool value) {
  FAutoSize = value;
  ApplyPicture();
}

// ---- TBevel ----------------------------------------------------------------------

const TClassInfo& TBevel::StaticClassInfo() {
  static const TClassInfo info = TPublish<TBevel>("TBevel", &TGraphicControl::StaticClassInfo())
      .Enumeration("Shape", BevelShapeInfo, &TBevel::Shape, &TBevel::SetShape)
      .Enumeration("Style", BevelStyleInfo, &TBevel::Style, &TBevel::SetStyle);
  return info;
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
  SetParentColor(true);
  SetWidget(new QFrame());
  SetBounds(0, 0, 50, 50);
  // Applies the default lowered box.
  ApplyShape();
}

void TBevel::ApplyShape() {
  auto* frame = static_cast<QFrame*>(Widget());
  int shadow = FStyle == bsLowered ? QFrame::Sunken : QFrame::Raised;
  switch (FShape) {
    // Top and bottom lines both become QFrame::HLine, and left and right lines both become VLine.
    case bsTopLine: case bsBottomLine: frame->setFrameStyle(QFrame::HLine | shadow); break;
    case bsLeftLine: case bsRightLine: frame->setFrameStyle(QFrame::VLine | shadow); break;
    // bsSpacer draws nothing and only occupies space.
    case bsSpacer: frame->setFrameStyle(QFrame::NoFrame); break;
    // bsBox and bsFrame both end up here as a box.
    default: frame->setFrameStyle(QFrame::Box | shadow); break;
  }
}

void TBevel::SetShape(TBevelShape shape) {
  FShape = shape;
  ApplyShape();
}

void TBevel::SetStyle(TBevelStyle style) {
  FStyle = style;
  ApplyShape();
}

// ---- TRadioGroup ---------------------------------------------------------------

const TClassInfo& TRadioGroup::StaticClassInfo() {
  static const TClassInfo info = TPublish<TRadioGroup>("TRadioGroup", &TWinControl::StaticClassInfo())
      .Text("Caption", &TRadioGroup::Caption, &TRadioGroup::SetCaption)
      .Integer("Color", &TRadioGroup::Color, &TRadioGroup::SetColor, &ColorIdents())
      .Integer("Columns", &TRadioGroup::Columns, &TRadioGroup::SetColumns)
      .Object<TFont>("Font", "TFont", &TRadioGroup::Font, &TRadioGroup::SetFont)
      .Integer("ItemIndex", &TRadioGroup::ItemIndex, &TRadioGroup::SetItemIndex)
      .Object<TStrings>("Items", "TStrings", &TRadioGroup::Items, &TRadioGroup::SetItems)
      .Boolean("ParentColor", &TRadioGroup::ParentColor, &TRadioGroup::SetParentColor)
      .Boolean("ParentFont", &TRadioGroup::ParentFont, &TRadioGroup::SetParentFont)
      .Event("OnClick", &TRadioGroup::OnClick, "TNotifyEvent")
      .Event("OnEnter", &TRadioGroup::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TRadioGroup::OnExit, "TNotifyEvent");
  return info;
}

TRadioGroup::TRadioGroup(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>()) {
  SetParentColor(true);
  // The QGroupBox title shows the caption; see ApplyTexts.
  SetWidget(new QGroupBox());
  SetBounds(0, 0, 185, 105);
  // Any change to the items rebuilds the buttons; the hook captures this and is cleared in the
  // destructor.
  FItems->FChangeHook = [this] { RebuildButtons(); };
}

TRadioGroup::~TRadioGroup() { FItems->FChangeHook = nullptr; }

TRadioButton* TRadioGroup::Buttons(int index) const {
  // Indexes outside 0..ButtonCount()-1 throw EListError with the index in the message.
  if (index < 0 || index >= ButtonCount()) throw EListError("Radio index out of bounds (" + std::to_string(index) + ")");
  return FButtons[static_cast<size_t>(index)];
}

void TRadioGroup::ApplyTexts() { static_cast<QGroupBox*>(Widget())->setTitle(QtText(Caption())); }

void TRadioGroup::ApplyColor() {
  TControl::ApplyColor();
  Widget()->setAutoFillBackground(true);
}

void TRadioGroup::RebuildButtons() {
  // While FUpdating is set, ButtonClicked ignores the clicks that SetChecked may report, so
  // rebuilding never looks like a user choice.
  FUpdating = true;
  // Surplus buttons are removed from the end, so the remaining ones keep their index and OnClick.
  while (static_cast<int>(FButtons.size()) > FItems->Count()) {
    TRadioButton* button = FButtons.back();
    FButtons.pop_back();
    // The button is popped before Free, so the erase in ControlRemoved, if it runs, finds nothing
    // left to remove.
    button->Free();
  }
  while (static_cast<int>(FButtons.size()) < FItems->Count()) {
    // Buttons have no owner; the group is their parent and tracks them in FButtons.
    auto* button = new TRadioButton(nullptr);
    button->SetParent(this);
    button->OnClick = MakeEvent<&TRadioGroup::ButtonClicked>(this);
    FButtons.push_back(button);
  }
  // Every caption is refreshed, because item texts can change without the count changing.
  for (int i = 0; i < FItems->Count(); ++i) FButtons[static_cast<size_t>(i)]->SetCaption(FItems->Strings(i));
  // An index past the new end falls back to none. Example: ItemIndex 4, then the items shrink to
  // 3, gives -1.
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  for (int i = 0; i < ButtonCount(); ++i) FButtons[static_cast<size_t>(i)]->SetChecked(i == FItemIndex);
  FUpdating = false;
  // Layout runs after FUpdating is cleared, once the button count is final.
  ArrangeButtons();
}

void TRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  // Fixed margins leave room for the group box title: 8 pixels left and right, 16 at the top and 4
  // at the bottom.
  int left = 8, top = 16, right = FWidth - 8, bottom = FHeight - 4;
  int columns = std::max(1, FColumns);
  // The row count is rounded up. Example: 5 items in 2 columns give 3 rows.
  int rows = (ButtonCount() + columns - 1) / columns;
  int columnWidth = std::max(1, (right - left) / columns);
  int rowHeight = std::max(1, (bottom - top) / std::max(1, rows));
  for (int i = 0; i < ButtonCount(); ++i) {
    // Buttons fill column by column. With 3 rows, item 3 starts column 1 at row 0.
    int column = i / rows;
    int row = i % rows;
    // Each button is at most 20 pixels tall, even when rows have more room.
    FButtons[static_cast<size_t>(i)]->SetBounds(left + column * columnWidth, top + row * rowHeight,
                                                columnWidth, std::min(rowHeight, 20));
  }
}

void TRadioGroup::Resized() {
  // Buttons are placed against the new FWidth and FHeight before the base handler runs.
  ArrangeButtons();
  TWinControl::Resized();
}

void TRadioGroup::ControlRemoved(TControl* control) {
  // A button freed from outside is dropped from FButtons, so the list keeps no freed pointer.
  FButtons.erase(std::remove_if(FButtons.begin(), FButtons.end(),
                                [control](TRadioButton* b) { return static_cast<TControl*>(b) == control; }),
                 FButtons.end());
}

void TRadioGroup::SetItemIndex(int index) {
  // Any index outside -1..ButtonCount()-1 becomes -1. Example: 7 with 3 buttons leaves all of them
  // unchecked.
  if (index < -1 || index >= ButtonCount()) index = -1;
  FItemIndex = index;
  // Checking the buttons here must not look like a user click, so OnClick does not run.
  FUpdating = true;
  for (int i = 0; i < ButtonCount(); ++i) FButtons[static_cast<size_t>(i)]->SetChecked(i == index);
  FUpdating = false;
}

void TRadioGroup::SetColumns(int columns) {
  // Values are kept between 1 and 16.
  FColumns = std::clamp(columns, 1, 16);
  ArrangeButtons();
}

void TRadioGroup::ButtonClicked(TObject* sender) {
  // Skips the clicks caused by SetChecked in RebuildButtons and SetItemIndex.
  if (FUpdating) return;
  auto it = std::find_if(FButtons.begin(), FButtons.end(),
                         [sender](TRadioButton* b) { return static_cast<TObject*>(b) == sender; });
  if (it == FButtons.end()) return;
  // The index is the button's position in FButtons, which RebuildButtons keeps equal to the item
  // index; then the group's own Click runs.
  FItemIndex = static_cast<int>(it - FButtons.begin());
  Click();
}
