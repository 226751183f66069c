/*
 * Wraps Qt widgets as the standard controls: label, one-line edit, memo, combo box, list box,
 * check box, radio button, push button and group box. Each class publishes its properties and
 * events through a TClassInfo table that is built once, on the first call. Each constructor
 * creates its widget, sets default bounds and connects Qt signals to lambdas that pass user
 * actions to Click, Change or OnChange through DispatchBoundary. Changes made by the program set
 * FApplying or FSyncing, or block signals, around widget updates, so those handlers skip them.
 * Controls with item lists keep a TStringList whose FChangeHook brings the widget up to date.
 */
#include "platform/ui/StdCtrls.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QValidator>

#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"

// Name tables for the enumerations that the class tables below publish: TextLayoutInfo serves
// TLabel's Layout, EditCharCaseInfo serves TEdit's CharCase, and so on.
const TEnumInfo TextLayoutInfo{"TTextLayout", {"tlTop", "tlCenter", "tlBottom"}};
const TEnumInfo EditCharCaseInfo{"TEditCharCase", {"ecNormal", "ecUpperCase", "ecLowerCase"}};
const TEnumInfo ScrollStyleInfo{"TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"}};
// Includes the owner-draw styles, which TComboBox::SetStyle accepts without changing whether the
// text can be typed.
const TEnumInfo ComboBoxStyleInfo{"TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"}};
const TEnumInfo ListBoxStyleInfo{"TListBoxStyle", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"}};
const TEnumInfo CheckBoxStateInfo{"TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"}};

namespace {

// Gives only the horizontal flag; TLabel::SetLayout adds the vertical one. Any value other than
// right-justify or center, including left-justify, becomes AlignLeft.
Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// Limits what the user types to a number of bytes in the control's code
// page and applies the character case.
class TByteLengthValidator : public QValidator {
 public:
  // Takes getters rather than values, so a later change to the code page, MaxLength or CharCase
  // applies on the next keystroke without replacing the validator.
  TByteLengthValidator(QObject* parent, std::function<unsigned()> codePage, std::function<int()> maxLength,
                       std::function<TEditCharCase()> charCase)
      : QValidator(parent), FCodePage(std::move(codePage)), FMaxLength(std::move(maxLength)),
        FCharCase(std::move(charCase)) {}

  // The case change rewrites input in place before the length check, so the count measures the
  // text as it will be stored. The limit is in bytes after FromQString, not in characters. With
  // MaxLength 5 and a code page that uses two bytes for a character, three such characters make 6
  // bytes and the input is refused. A limit of 0 or below means no limit. The cursor position is
  // ignored, and Intermediate is never returned.
  State validate(QString& input, int&) const override {
    TEditCharCase charCase = FCharCase();
    if (charCase == ecUpperCase) input = input.toUpper();
    if (charCase == ecLowerCase) input = input.toLower();
    int max = FMaxLength();
    if (max > 0 && FromQString(input, FCodePage()).size() > static_cast<size_t>(max)) return Invalid;
    return Acceptable;
  }

 private:
  // Read on every validate call; the TEdit constructor binds it to TextCodePage.
  std::function<unsigned()> FCodePage;
  std::function<int()> FMaxLength;
  std::function<TEditCharCase()> FCharCase;
};

}  // namespace

// ---- TLabel ----------------------------------------------------------------------

const TClassInfo& TLabel::StaticClassInfo() {
  // The static is built on the first call. The TGraphicControl table is passed as the parent, so
  // inherited properties are listed along with these.
  static const TClassInfo info = TPublish<TLabel>("TLabel", &TGraphicControl::StaticClassInfo())
      .Enumeration("Alignment", AlignmentInfo, &TLabel::Alignment, &TLabel::SetAlignment)
      .Boolean("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize)
      .Text("Caption", &TLabel::Caption, &TLabel::SetCaption)
      .Integer("Color", &TLabel::Color, &TLabel::SetColor, &ColorIdents())
      .Object<TWinControl>("FocusControl", "TWinControl", &TLabel::FocusControl, &TLabel::SetFocusControl)
      .Object<TFont>("Font", "TFont", &TLabel::Font, &TLabel::SetFont)
      .Enumeration("Layout", TextLayoutInfo, &TLabel::Layout, &TLabel::SetLayout)
      .Boolean("ParentColor", &TLabel::ParentColor, &TLabel::SetParentColor)
      .Boolean("ParentFont", &TLabel::ParentFont, &TLabel::SetParentFont)
      .Boolean("Transparent", &TLabel::Transparent, &TLabel::SetTransparent)
      .Boolean("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap)
      .Event("OnClick", &TLabel::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TLabel::OnDblClick, "TNotifyEvent")
      .Event("OnMouseDown", &TLabel::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TLabel::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TLabel::OnMouseUp, "TMouseEvent");
  return info;
}

// ParentColor is set before the widget exists. The 65x13 default stays only when AutoSize is off;
// AdjustSize replaces it with the widget's size hint otherwise.
TLabel::TLabel(TComponent* owner) : TGraphicControl(owner) {
  SetParentColor(true);
  SetWidget(new QLabel());
  SetBounds(0, 0, 65, 13);
  AdjustSize();
}

// A new caption changes the label's natural size, so it is measured again after the base class
// stores the text.
void TLabel::SetCaption(const AnsiString& caption) {
  TControl::SetCaption(caption);
  AdjustSize();
}

void TLabel::ApplyTexts() {
  auto* label = static_cast<QLabel*>(Widget());
  // Without a control to focus the accelerator mark is only hidden.
  QString text = QtText(FFocusControl ? Caption() : StripHotkey(Caption()));
  // Line breaks arrive as CR LF; Qt breaks lines at LF alone.
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  // The CR LF pass has to come first. For "a\r\nb" it gives "a\nb" and leaves no CR behind. Done
  // the other way round, the CR would become LF first, giving "a\n\nb", an extra blank line. Any
  // lone CR left is then a line break of its own.
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  label->setText(text);
  // The new text changes the size hint, so auto-sizing runs again.
  AdjustSize();
}

// A font change changes the text's measured size.
void TLabel::ApplyFont() {
  TControl::ApplyFont();
  AdjustSize();
}

void TLabel::ApplyColor() {
  TControl::ApplyColor();
  // The background is filled only when not transparent, so a transparent label lets its parent
  // show through.
  Widget()->setAutoFillBackground(!FTransparent);
}

// Calls SetBounds again with the current bounds so that the size hint takes their place. It does
// nothing while AutoSize is off or before the widget exists.
void TLabel::AdjustSize() {
  if (FAutoSize && Widget()) SetBounds(FLeft, FTop, FWidth, FHeight);
}

// With AutoSize on, the requested width and height are ignored and only the position is kept.
// SetBounds(8, 8, 200, 50) with a 40x13 size hint gives 8, 8, 40, 13.
void TLabel::SetBounds(int left, int top, int width, int height) {
  if (FAutoSize && Widget()) {
    QSize hint = Widget()->sizeHint();
    width = hint.width();
    height = hint.height();
  }
  TGraphicControl::SetBounds(left, top, width, height);
}

void TLabel::SetAutoSize(bool value) {
  FAutoSize = value;
  AdjustSize();
}

// Goes through SetLayout so the horizontal and vertical flags are set together; setting either one
// alone on the widget would drop the other.
void TLabel::SetAlignment(TAlignment alignment) {
  FAlignment = alignment;
  SetLayout(FLayout);
}

void TLabel::SetLayout(TTextLayout layout) {
  FLayout = layout;
  // For example, taCenter with tlBottom gives AlignHCenter | AlignBottom.
  Qt::Alignment vertical = layout == tlCenter ? Qt::AlignVCenter : layout == tlBottom ? Qt::AlignBottom : Qt::AlignTop;
  static_cast<QLabel*>(Widget())->setAlignment(QtAlignment(FAlignment) | vertical);
}

// Wrapping changes the size hint, so the label is resized.
void TLabel::SetWordWrap(bool value) {
  FWordWrap = value;
  static_cast<QLabel*>(Widget())->setWordWrap(value);
  AdjustSize();
}

void TLabel::SetTransparent(bool value) {
  FTransparent = value;
  ApplyColor();
}

void TLabel::SetFocusControl(TWinControl* control) {
  // Returning early keeps a second free notification from being registered for the same control.
  if (control == FFocusControl) return;
  // Leaves the old control's notification list, and the new control is then joined, so
  // Notification can clear the pointer if that control is freed.
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = control;
  if (control) control->FreeNotification(this);
  // The buddy lets Qt's accelerator move focus to the control's widget. ApplyTexts then shows the
  // hotkey mark, or strips it when there is no control.
  static_cast<QLabel*>(Widget())->setBuddy(control ? control->Widget() : nullptr);
  ApplyTexts();
}

// Only the pointer is cleared when the label has no widget; the buddy and the text are updated
// only while the widget exists.
void TLabel::Notification(TComponent* component, TOperation operation) {
  TGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == FFocusControl) {
    FFocusControl = nullptr;
    if (Widget()) {
      static_cast<QLabel*>(Widget())->setBuddy(nullptr);
      ApplyTexts();
    }
  }
}

// ---- TEdit -----------------------------------------------------------------------

const TClassInfo& TEdit::StaticClassInfo() {
  // Chains to the TWinControl table, so inherited properties come along with these.
  static const TClassInfo info = TPublish<TEdit>("TEdit", &TWinControl::StaticClassInfo())
      .Enumeration("CharCase", EditCharCaseInfo, &TEdit::CharCase, &TEdit::SetCharCase)
      .Integer("Color", &TEdit::Color, &TEdit::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TEdit::Font, &TEdit::SetFont)
      .Integer("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength)
      .Boolean("ParentColor", &TEdit::ParentColor, &TEdit::SetParentColor)
      .Boolean("ParentFont", &TEdit::ParentFont, &TEdit::SetParentFont)
      .Char("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar)
      .Boolean("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly)
      .Text("Text", &TEdit::Text, &TEdit::SetText)
      .Event("OnChange", &TEdit::OnChange, "TNotifyEvent")
      .Event("OnClick", &TEdit::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TEdit::OnDblClick, "TNotifyEvent")
      .Event("OnEnter", &TEdit::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TEdit::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TEdit::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TEdit::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TEdit::OnKeyUp, "TKeyEvent")
      .Event("OnMouseDown", &TEdit::OnMouseDown, "TMouseEvent")
      .Event("OnMouseMove", &TEdit::OnMouseMove, "TMouseMoveEvent")
      .Event("OnMouseUp", &TEdit::OnMouseUp, "TMouseEvent");
  return info;
}

// Color and tab stop are set before the widget is attached; the default size is 121x21.
TEdit::TEdit(TComponent* owner) : TWinControl(owner) {
  auto* edit = new QLineEdit();
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(edit);
  SetBounds(0, 0, 121, 21);
  // The validator is parented to the QLineEdit, so Qt deletes it with the widget. Its getters read
  // this control's fields on every keystroke.
  edit->setValidator(new TByteLengthValidator(
      edit, [this] { return TextCodePage(); }, [this] { return FMaxLength; }, [this] { return FCharCase; }));
  // Qt sends textEdited only for user edits, not for setText, so FModified marks only what the
  // user typed.
  QObject::connect(edit, &QLineEdit::textEdited, [this] { FModified = true; });
  // textChanged fires for program changes too. FApplying skips the ones made by SetText and
  // ApplyTexts; SetText raises OnChange itself, and ApplyTexts raises none.
  QObject::connect(edit, &QLineEdit::textChanged, [this] {
    if (FApplying) return;
    DispatchBoundary([this] {
      if (OnChange) OnChange(this);
    });
  });
}

// FSetShown is created lazily by SetText or ApplyTexts, and may still be null here.
TEdit::~TEdit() { delete FSetShown; }

// While the widget still shows exactly what was last set, the bytes that were set are returned as
// they were, even if they would not survive a round trip through Qt text. After a user edit the
// shown text no longer matches and is converted instead.
AnsiString TEdit::Text() const {
  EnsureTextCurrent();
  QString shown = static_cast<QLineEdit*>(Widget())->text();
  if (FSetShown && shown == *FSetShown) return FSetBytes;
  return AnsiText(shown);
}

// Compares with the current text before storing, but records FSetBytes and FSetShown in any case.
// An equal text therefore still refreshes the stored bytes, touches no widget and raises no
// OnChange. Otherwise FApplying mutes the textChanged handler, and OnChange is then called
// directly, at once rather than through DispatchBoundary.
void TEdit::SetText(const AnsiString& text) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  QString value = QtText(text);
  bool same = Text() == text;
  FSetBytes = text;
  if (!FSetShown) FSetShown = new QString();
  *FSetShown = value;
  if (same) return;
  FApplying = true;
  edit->setText(value);
  FApplying = false;
  if (OnChange) OnChange(this);
}

// Saves the current bytes in FText, which ApplyTexts writes back.
void TEdit::CaptureTexts() { FText = Text(); }

// Does what SetText does, without the comparison and without OnChange.
void TEdit::ApplyTexts() {
  QString value = QtText(FText);
  FSetBytes = FText;
  if (!FSetShown) FSetShown = new QString();
  *FSetShown = value;
  FApplying = true;
  static_cast<QLineEdit*>(Widget())->setText(value);
  FApplying = false;
}

void TEdit::ApplyColor() { TControl::ApplyColor(); }

// Negative values become 0, which the validator treats as no limit. Text already in the edit is
// not shortened.
void TEdit::SetMaxLength(int length) { FMaxLength = std::max(0, length); }

bool TEdit::ReadOnly() const { return static_cast<QLineEdit*>(Widget())->isReadOnly(); }
void TEdit::SetReadOnly(bool value) { static_cast<QLineEdit*>(Widget())->setReadOnly(value); }

// Any nonzero character turns on Qt's password echo; the character itself is only stored, and Qt
// draws its own mask.
void TEdit::SetPasswordChar(char value) {
  FPasswordChar = value;
  static_cast<QLineEdit*>(Widget())->setEchoMode(value ? QLineEdit::Password : QLineEdit::Normal);
}

// Returns the start of the selection if there is one, otherwise the cursor. Positions count Qt
// characters, not bytes.
int TEdit::SelStart() const {
  auto* edit = static_cast<QLineEdit*>(Widget());
  return edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
}

// Deselects first, so a following SetSelLength starts from the new position.
void TEdit::SetSelStart(int start) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->deselect();
  edit->setCursorPosition(start);
}

int TEdit::SelLength() const { return static_cast<int>(static_cast<QLineEdit*>(Widget())->selectedText().size()); }

// The selection is anchored at SelStart. SetSelStart(2) followed by SetSelLength(3) selects
// characters 2 to 4.
void TEdit::SetSelLength(int length) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setSelection(SelStart(), length);
}

// The selected part, converted back to bytes.
AnsiString TEdit::SelText() const { return AnsiText(static_cast<QLineEdit*>(Widget())->selectedText()); }

void TEdit::SelectAll() { static_cast<QLineEdit*>(Widget())->selectAll(); }

// ---- TMemo -----------------------------------------------------------------------

const TClassInfo& TMemo::StaticClassInfo() {
  // Lines is published as an object, so its strings are stored with the memo.
  static const TClassInfo info = TPublish<TMemo>("TMemo", &TWinControl::StaticClassInfo())
      .Integer("Color", &TMemo::Color, &TMemo::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TMemo::Font, &TMemo::SetFont)
      .Object<TStrings>("Lines", "TStrings", &TMemo::Lines, &TMemo::SetLines)
      .Boolean("ParentFont", &TMemo::ParentFont, &TMemo::SetParentFont)
      .Boolean("ReadOnly", &TMemo::ReadOnly, &TMemo::SetReadOnly)
      .Enumeration("ScrollBars", ScrollStyleInfo, &TMemo::ScrollBars, &TMemo::SetScrollBars)
      .Boolean("WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns)
      .Boolean("WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs)
      .Boolean("WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap)
      .Event("OnChange", &TMemo::OnChange, "TNotifyEvent")
      .Event("OnEnter", &TMemo::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TMemo::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TMemo::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TMemo::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TMemo::OnKeyUp, "TKeyEvent");
  return info;
}

// FLines is created in the initializer list, so it exists before the hook is set. Changes the
// program makes to Lines rewrite the widget and then raise OnChange at once.
TMemo::TMemo(TComponent* owner) : TWinControl(owner), FLines(std::make_unique<TStringList>()) {
  auto* memo = new QPlainTextEdit();
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(memo);
  SetBounds(0, 0, 185, 89);
  FLines->FChangeHook = [this] {
    ApplyTexts();
    if (OnChange) OnChange(this);
  };
  // FSyncing skips the widget's own signal during ApplyTexts. A user edit is read back into FLines
  // first, so OnChange, run later through DispatchBoundary, sees the new lines.
  QObject::connect(memo, &QPlainTextEdit::textChanged, [this] {
    if (FSyncing) return;
    ReadWidget();
    DispatchBoundary([this] {
      if (OnChange) OnChange(this);
    });
  });
}

// Clearing the hook stops any later change to FLines from calling back into a memo that is being
// destroyed.
TMemo::~TMemo() { FLines->FChangeHook = nullptr; }

// The hook is set aside while the widget's text goes into FLines, so reading the widget does not
// write it back and reset the cursor. Assigning nullptr after the move is needed because a
// moved-from std::function has no defined state. The hook is restored afterwards.
void TMemo::ReadWidget() {
  auto hook = std::move(FLines->FChangeHook);
  FLines->FChangeHook = nullptr;
  FLines->SetText(AnsiText(static_cast<QPlainTextEdit*>(Widget())->toPlainText()));
  FLines->FChangeHook = std::move(hook);
}

// FLines is current because ReadWidget runs on every user edit.
AnsiString TMemo::Text() const { return FLines->Text(); }
void TMemo::SetText(const AnsiString& text) { FLines->SetText(text); }

void TMemo::CaptureTexts() { ReadWidget(); }

// Each line is converted on its own and the lines are joined with LF, so Lines "a" and "b" become
// "a\nb". FSyncing keeps textChanged from reading the text straight back.
void TMemo::ApplyTexts() {
  QStringList lines;
  for (int i = 0; i < FLines->Count(); ++i) lines << QtText(FLines->Strings(i));
  FSyncing = true;
  static_cast<QPlainTextEdit*>(Widget())->setPlainText(lines.join(QLatin1Char('\n')));
  FSyncing = false;
}

void TMemo::ApplyColor() { TControl::ApplyColor(); }

bool TMemo::ReadOnly() const { return static_cast<QPlainTextEdit*>(Widget())->isReadOnly(); }
void TMemo::SetReadOnly(bool value) { static_cast<QPlainTextEdit*>(Widget())->setReadOnly(value); }

// Wraps at the widget's width, or not at all.
void TMemo::SetWordWrap(bool value) {
  FWordWrap = value;
  static_cast<QPlainTextEdit*>(Widget())->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth
                                                                : QPlainTextEdit::NoWrap);
}

// Bars are either always shown or never; there is no as-needed mode. ssVertical gives a vertical
// bar and no horizontal one, and ssNone hides both even when the text overflows.
void TMemo::SetScrollBars(TScrollStyle value) {
  FScrollBars = value;
  auto* memo = static_cast<QPlainTextEdit*>(Widget());
  bool horizontal = value == ssHorizontal || value == ssBoth;
  bool vertical = value == ssVertical || value == ssBoth;
  memo->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Uses the modifier set KeyboardShift derives from shift. Return is kept only with no modifier.
// Tab is kept unless Ctrl is held, so Shift+Tab stays in the memo while Ctrl+Tab can leave it. All
// other keys are false.
bool TMemo::WantsKey(Word key, TShiftState shift) const {
  TShiftState keys = KeyboardShift(shift);
  if (key == VK_RETURN && FWantReturns && keys.Empty()) return true;
  if (key == VK_TAB && FWantTabs && !keys.Contains(ssCtrl)) return true;
  return false;
}

// ---- TComboBox ------------------------------------------------------------------

const TClassInfo& TComboBox::StaticClassInfo() {
  static const TClassInfo info = TPublish<TComboBox>("TComboBox", &TWinControl::StaticClassInfo())
      .Integer("Color", &TComboBox::Color, &TComboBox::SetColor, &ColorIdents())
      .Integer("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount)
      .Object<TFont>("Font", "TFont", &TComboBox::Font, &TComboBox::SetFont)
      .Integer("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight)
      .Integer("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex)
      .Object<TStrings>("Items", "TStrings", &TComboBox::Items, &TComboBox::SetItems)
      .Integer("MaxLength", &TComboBox::MaxLength, &TComboBox::SetMaxLength)
      .Boolean("ParentFont", &TComboBox::ParentFont, &TComboBox::SetParentFont)
      .Enumeration("Style", ComboBoxStyleInfo, &TComboBox::Style, &TComboBox::SetStyle)
      .Text("Text", &TComboBox::Text, &TComboBox::SetText)
      .Event("OnChange", &TComboBox::OnChange, "TNotifyEvent")
      .Event("OnClick", &TComboBox::OnClick, "TNotifyEvent")
      .Event("OnDropDown", &TComboBox::OnDropDown, "TNotifyEvent")
      .Event("OnEnter", &TComboBox::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TComboBox::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TComboBox::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TComboBox::OnKeyPress, "TKeyPressEvent")
      .Event("OnKeyUp", &TComboBox::OnKeyUp, "TKeyEvent");
  return info;
}

// NoInsert keeps Qt from adding typed text to its list, so the widget's items stay equal to
// FItems. ApplyStyle runs after SetWidget so the widget's editable flag matches FEditable.
TComboBox::TComboBox(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>()) {
  auto* combo = new QComboBox();
  combo->setInsertPolicy(QComboBox::NoInsert);
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(combo);
  SetBounds(0, 0, 145, 21);
  ApplyStyle();
  FItems->FChangeHook = [this] { ItemsChanged(); };
  // A choice from the list by the user: OnClick, then OnChange.
  QObject::connect(combo, QOverload<int>::of(&QComboBox::activated), [this](int) {
    // Item changes made by the program (ItemsChanged, SetItemIndex, SetText, ApplyTexts) set
    // FApplying, so they raise no OnClick or OnChange.
    if (FApplying) return;
    DispatchBoundary([this] {
      Click();
      Change();
    });
  });
}

TComboBox::~TComboBox() { FItems->FChangeHook = nullptr; }

// The text is read before the editable flag changes. It is then put into the line edit that an
// editable combo now has, so switching style does not lose it. Typing in that line edit raises
// Change through DispatchBoundary.
void TComboBox::ApplyStyle() {
  auto* combo = static_cast<QComboBox*>(Widget());
  AnsiString text = Text();
  FApplying = true;
  combo->setEditable(FEditable);
  if (FEditable) {
    combo->lineEdit()->setText(QtText(text));
    QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [this] {
      DispatchBoundary([this] {
        Change();
      });
    });
  }
  FApplying = false;
}

// Only csDropDown, csSimple and csDropDownList can change FEditable. ApplyStyle runs only when the
// flag actually flips.
void TComboBox::SetStyle(TComboBoxStyle style) {
  FStyle = style;
  // Owner drawing keeps what the style it replaced could do; only the plain
  // styles decide whether the text can be typed.
  bool editable = FEditable;
  if (style == csDropDown || style == csSimple) editable = true;
  if (style == csDropDownList) editable = false;
  if (editable != FEditable) {
    FEditable = editable;
    ApplyStyle();
  }
}

// Rebuilds every item, keeping the current index while it is still in range. Index 4 with a list
// cut to 3 items becomes -1. In editable style the edit text becomes the kept item, or the text
// from before the rebuild if no item is kept.
void TComboBox::ItemsChanged() {
  auto* combo = static_cast<QComboBox*>(Widget());
  int keep = combo->currentIndex();
  AnsiString text = Text();
  FApplying = true;
  combo->clear();
  for (int i = 0; i < FItems->Count(); ++i) combo->addItem(QtText(FItems->Strings(i)));
  combo->setCurrentIndex(keep < FItems->Count() ? keep : -1);
  if (FEditable) combo->setEditText(QtText(keep >= 0 && keep < FItems->Count() ? FItems->Strings(keep) : text));
  FApplying = false;
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

// Out-of-range values become -1, so 7 with 3 items clears the selection. In editable style -1 also
// empties the typed text. FApplying means no events are raised.
void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= FItems->Count()) index = -1;
  auto* combo = static_cast<QComboBox*>(Widget());
  FApplying = true;
  combo->setCurrentIndex(index);
  if (FEditable && index < 0) combo->setEditText(QString());
  FApplying = false;
}

AnsiString TComboBox::Text() const {
  auto* combo = static_cast<QComboBox*>(Widget());
  return AnsiText(combo->isEditable() ? combo->currentText() : combo->currentText());
}

// Non-editable: a text that is not in the list gives IndexOf -1, which leaves no item selected, so
// Text then reads empty.
void TComboBox::SetText(const AnsiString& text) {
  auto* combo = static_cast<QComboBox*>(Widget());
  FApplying = true;
  if (FEditable) {
    // A text of the list selects its item; any other text leaves the
    // selection as it is, as an edit of the text does.
    int index = FItems->IndexOf(text);
    // Checking the found item's exact bytes means only an identical entry selects it, whatever
    // IndexOf counts as a match.
    if (index >= 0 && FItems->Strings(index) == text) combo->setCurrentIndex(index);
    combo->setEditText(QtText(text));
  } else {
    int index = FItems->IndexOf(text);
    combo->setCurrentIndex(index);
  }
  FApplying = false;
}

// Saves the current bytes for ApplyTexts.
void TComboBox::CaptureTexts() { FText = Text(); }

void TComboBox::ApplyTexts() {
  auto* combo = static_cast<QComboBox*>(Widget());
  FApplying = true;
  // Rewrites the existing item texts in place, up to the smaller of the two counts, without adding
  // or removing items. In editable style the saved FText is restored as well.
  for (int i = 0; i < FItems->Count() && i < combo->count(); ++i) combo->setItemText(i, QtText(FItems->Strings(i)));
  if (FEditable) combo->setEditText(QtText(FText));
  FApplying = false;
}

void TComboBox::ApplyColor() { TControl::ApplyColor(); }

void TComboBox::SetDropDownCount(int count) {
  // At least 1 row: 0 or a negative value becomes 1.
  FDropDownCount = std::max(1, count);
  static_cast<QComboBox*>(Widget())->setMaxVisibleItems(FDropDownCount);
}

void TComboBox::SetDropDownWidth(int width) {
  // Sets a minimum width for the popup list; 0 adds no minimum of its own.
  FDropDownWidth = std::max(0, width);
  static_cast<QComboBox*>(Widget())->view()->setMinimumWidth(FDropDownWidth);
}

void TComboBox::SetMaxLength(int length) {
  FMaxLength = std::max(0, length);
  auto* combo = static_cast<QComboBox*>(Widget());
  // Applies only while a line edit exists, that is, in editable style. A limit of 0 becomes 32767.
  if (combo->lineEdit()) combo->lineEdit()->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

bool TComboBox::DroppedDown() const { return static_cast<QComboBox*>(Widget())->view()->isVisible(); }

void TComboBox::SetDroppedDown(bool value) {
  auto* combo = static_cast<QComboBox*>(Widget());
  if (value) {
    // OnDropDown runs before the popup opens, so a handler can still fill Items.
    if (OnDropDown) OnDropDown(this);
    combo->showPopup();
  } else {
    combo->hidePopup();
  }
}

// Emptying FItems rebuilds the widget through the hook; the empty SetText then clears any typed
// text.
void TComboBox::Clear() {
  FItems->Clear();
  SetText(AnsiString());
}

// ---- TListBox ---------------------------------------------------------------------

const TClassInfo& TListBox::StaticClassInfo() {
  // Chains to the TWinControl table.
  static const TClassInfo info = TPublish<TListBox>("TListBox", &TWinControl::StaticClassInfo())
      .Integer("Color", &TListBox::Color, &TListBox::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TListBox::Font, &TListBox::SetFont)
      .Integer("ItemHeight", &TListBox::ItemHeight, &TListBox::SetItemHeight)
      .Integer("ItemIndex", &TListBox::ItemIndex, &TListBox::SetItemIndex)
      .Object<TStrings>("Items", "TStrings", &TListBox::Items, &TListBox::SetItems)
      .Boolean("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect)
      .Boolean("ParentFont", &TListBox::ParentFont, &TListBox::SetParentFont)
      .Enumeration("Style", ListBoxStyleInfo, &TListBox::Style, &TListBox::SetStyle)
      .Event("OnClick", &TListBox::OnClick, "TNotifyEvent")
      .Event("OnDblClick", &TListBox::OnDblClick, "TNotifyEvent")
      .Event("OnEnter", &TListBox::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TListBox::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TListBox::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TListBox::OnKeyPress, "TKeyPressEvent");
  return info;
}

TListBox::TListBox(TComponent* owner) : TWinControl(owner), FItems(std::make_unique<TStringList>()) {
  auto* list = new QListWidget();
  SetColor(clWindow);
  SetTabStop(true);
  SetWidget(list);
  SetBounds(0, 0, 121, 97);
  // Rebuilds every row, keeping the current row while it is still in range. FApplying keeps the
  // rebuild from raising Click.
  FItems->FChangeHook = [this] {
    auto* widget = static_cast<QListWidget*>(Widget());
    int keep = widget->currentRow();
    FApplying = true;
    widget->clear();
    for (int i = 0; i < FItems->Count(); ++i) widget->addItem(QtText(FItems->Strings(i)));
    widget->setCurrentRow(keep < FItems->Count() ? keep : -1);
    FApplying = false;
  };
  // A change of the current row made by the user raises Click later through DispatchBoundary.
  QObject::connect(list, &QListWidget::currentRowChanged, [this](int) {
    if (FApplying) return;
    DispatchBoundary([this] { Click(); });
  });
}

TListBox::~TListBox() { FItems->FChangeHook = nullptr; }

// Updates existing row texts in place and never changes the row count.
void TListBox::ApplyTexts() {
  auto* list = static_cast<QListWidget*>(Widget());
  for (int i = 0; i < FItems->Count() && i < list->count(); ++i) list->item(i)->setText(QtText(FItems->Strings(i)));
}

void TListBox::ApplyColor() { TControl::ApplyColor(); }

int TListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

// Out-of-range values become -1. clearSelection then also drops rows that stay selected without
// being current, which matters in MultiSelect mode.
void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= FItems->Count()) index = -1;
  FApplying = true;
  auto* list = static_cast<QListWidget*>(Widget());
  list->setCurrentRow(index);
  if (index < 0) list->clearSelection();
  FApplying = false;
}

// ExtendedSelection lets Shift and Ctrl extend the selection; otherwise only one row can be
// selected.
void TListBox::SetMultiSelect(bool value) {
  FMultiSelect = value;
  static_cast<QListWidget*>(Widget())->setSelectionMode(value ? QAbstractItemView::ExtendedSelection
                                                             : QAbstractItemView::SingleSelection);
}

// item() gives null for an out-of-range index, so such an index reads as not selected.
bool TListBox::Selected(int index) const {
  QListWidgetItem* item = static_cast<QListWidget*>(Widget())->item(index);
  return item && item->isSelected();
}

// An out-of-range index is ignored. FApplying keeps a selection change made by the program from
// raising Click.
void TListBox::SetSelected(int index, bool selected) {
  QListWidgetItem* item = static_cast<QListWidget*>(Widget())->item(index);
  if (!item) return;
  FApplying = true;
  item->setSelected(selected);
  FApplying = false;
}

int TListBox::SelCount() const {
  return static_cast<int>(static_cast<QListWidget*>(Widget())->selectedItems().size());
}

// ---- TCheckBox --------------------------------------------------------------------

const TClassInfo& TCheckBox::StaticClassInfo() {
  // Chains to the TWinControl table.
  static const TClassInfo info = TPublish<TCheckBox>("TCheckBox", &TWinControl::StaticClassInfo())
      .Boolean("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed)
      .Text("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption)
      .Boolean("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked)
      .Integer("Color", &TCheckBox::Color, &TCheckBox::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TCheckBox::Font, &TCheckBox::SetFont)
      .Boolean("ParentColor", &TCheckBox::ParentColor, &TCheckBox::SetParentColor)
      .Boolean("ParentFont", &TCheckBox::ParentFont, &TCheckBox::SetParentFont)
      .Enumeration("State", CheckBoxStateInfo, &TCheckBox::State, &TCheckBox::SetState)
      .Event("OnClick", &TCheckBox::OnClick, "TNotifyEvent")
      .Event("OnEnter", &TCheckBox::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TCheckBox::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TCheckBox::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TCheckBox::OnKeyPress, "TKeyPressEvent");
  return info;
}

namespace {

// cbChecked maps to Checked and cbGrayed to PartiallyChecked; every other value maps to Unchecked.
Qt::CheckState QtCheckState(TCheckBoxState state) {
  return state == cbChecked ? Qt::Checked : state == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
  auto* box = new QCheckBox();
  SetParentColor(true);
  SetTabStop(true);
  SetWidget(box);
  SetBounds(0, 0, 97, 17);
  // Qt sends clicked for user clicks but not for setCheckState. FState is updated before the
  // deferred Click, so OnClick sees the new state.
  QObject::connect(box, &QCheckBox::clicked, [this, box] {
    Qt::CheckState state = box->checkState();
    FState = state == Qt::Checked ? cbChecked : state == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
    DispatchBoundary([this] { Click(); });
  });
}

void TCheckBox::ApplyTexts() { static_cast<QCheckBox*>(Widget())->setText(QtText(Caption())); }

void TCheckBox::SetState(TCheckBoxState state) {
  // Gray turns into unchecked unless AllowGrayed is set. SetState(cbGrayed) on an unchecked box
  // without AllowGrayed therefore changes nothing and raises no Click.
  if (state == cbGrayed && !FAllowGrayed) state = cbUnchecked;
  if (state == FState) return;
  FState = state;
  auto* box = static_cast<QCheckBox*>(Widget());
  // Signals are blocked, and Click is then called once directly, at once.
  box->blockSignals(true);
  box->setCheckState(QtCheckState(state));
  box->blockSignals(false);
  Click();
}

void TCheckBox::SetAllowGrayed(bool value) {
  FAllowGrayed = value;
  // Tristate lets the user also reach the partly checked state. Turning it off does not change
  // FState.
  static_cast<QCheckBox*>(Widget())->setTristate(value);
}

// ---- TRadioButton ----------------------------------------------------------------

const TClassInfo& TRadioButton::StaticClassInfo() {
  // Chains to the TWinControl table.
  static const TClassInfo info = TPublish<TRadioButton>("TRadioButton", &TWinControl::StaticClassInfo())
      .Text("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption)
      .Boolean("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked)
      .Integer("Color", &TRadioButton::Color, &TRadioButton::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TRadioButton::Font, &TRadioButton::SetFont)
      .Boolean("ParentColor", &TRadioButton::ParentColor, &TRadioButton::SetParentColor)
      .Boolean("ParentFont", &TRadioButton::ParentFont, &TRadioButton::SetParentFont)
      .Event("OnClick", &TRadioButton::OnClick, "TNotifyEvent")
      .Event("OnEnter", &TRadioButton::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TRadioButton::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TRadioButton::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TRadioButton::OnKeyPress, "TKeyPressEvent");
  return info;
}

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) {
  auto* radio = new QRadioButton();
  SetParentColor(true);
  SetTabStop(true);
  SetWidget(radio);
  SetBounds(0, 0, 113, 17);
  // Only a radio button that becomes checked clicks; the others of the
  // parent are unchecked by Qt.
  QObject::connect(radio, &QRadioButton::toggled, [this](bool checked) {
    if (checked) DispatchBoundary([this] { Click(); });
  });
}

void TRadioButton::ApplyTexts() { static_cast<QRadioButton*>(Widget())->setText(QtText(Caption())); }

// The checked state is read from the widget; no field holds it.
bool TRadioButton::Checked() const { return static_cast<QRadioButton*>(Widget())->isChecked(); }

// Returns early when nothing changes. Signals are blocked, so this button's toggled handler does
// not click as well; the siblings Qt unchecks report toggled(false), which their handlers ignore.
// Click runs only when the button becomes checked.
void TRadioButton::SetChecked(bool checked) {
  auto* radio = static_cast<QRadioButton*>(Widget());
  if (checked == radio->isChecked()) return;
  radio->blockSignals(true);
  if (checked) {
    radio->setChecked(true);
  } else {
    // Qt refuses to uncheck the checked member of an exclusive set.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    radio->setAutoExclusive(true);
  }
  radio->blockSignals(false);
  if (checked) Click();
}

// ---- TButton ---------------------------------------------------------------------

const TClassInfo& TButton::StaticClassInfo() {
  // Chains to the TWinControl table.
  static const TClassInfo info = TPublish<TButton>("TButton", &TWinControl::StaticClassInfo())
      .Boolean("Cancel", &TButton::Cancel, &TButton::SetCancel)
      .Text("Caption", &TButton::Caption, &TButton::SetCaption)
      .Boolean("Default", &TButton::Default, &TButton::SetDefault)
      .Object<TFont>("Font", "TFont", &TButton::Font, &TButton::SetFont)
      .Integer("ModalResult", &TButton::ModalResult, &TButton::SetModalResult)
      .Boolean("ParentFont", &TButton::ParentFont, &TButton::SetParentFont)
      .Event("OnClick", &TButton::OnClick, "TNotifyEvent")
      .Event("OnEnter", &TButton::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TButton::OnExit, "TNotifyEvent")
      .Event("OnKeyDown", &TButton::OnKeyDown, "TKeyEvent")
      .Event("OnKeyPress", &TButton::OnKeyPress, "TKeyPressEvent");
  return info;
}

// The default size is 75x25.
TButton::TButton(TComponent* owner) : TWinControl(owner) {
  auto* button = new QPushButton();
  // Enter is the form's dialog key; the button must not take it by itself.
  button->setAutoDefault(false);
  SetTabStop(true);
  SetWidget(button);
  SetBounds(0, 0, 75, 25);
  // Qt's click is passed on later through DispatchBoundary.
  QObject::connect(button, &QPushButton::clicked, [this] { DispatchBoundary([this] { Click(); }); });
}

void TButton::ApplyTexts() { static_cast<QPushButton*>(Widget())->setText(QtText(Caption())); }

void TButton::SetDefault(bool value) {
  FDefault = value;
  // Sets Qt's default flag on the widget along with FDefault.
  static_cast<QPushButton*>(Widget())->setDefault(value);
}

// Every click hands FModalResult, whatever its value, to the parent form before the base Click
// raises OnClick. With no parent form only the base Click runs.
void TButton::Click() {
  if (TForm* form = GetParentForm(this)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

// ---- TGroupBox --------------------------------------------------------------------

const TClassInfo& TGroupBox::StaticClassInfo() {
  // Chains to the TWinControl table.
  static const TClassInfo info = TPublish<TGroupBox>("TGroupBox", &TWinControl::StaticClassInfo())
      .Text("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption)
      .Integer("Color", &TGroupBox::Color, &TGroupBox::SetColor, &ColorIdents())
      .Object<TFont>("Font", "TFont", &TGroupBox::Font, &TGroupBox::SetFont)
      .Boolean("ParentColor", &TGroupBox::ParentColor, &TGroupBox::SetParentColor)
      .Boolean("ParentFont", &TGroupBox::ParentFont, &TGroupBox::SetParentFont)
      .Event("OnClick", &TGroupBox::OnClick, "TNotifyEvent")
      .Event("OnEnter", &TGroupBox::OnEnter, "TNotifyEvent")
      .Event("OnExit", &TGroupBox::OnExit, "TNotifyEvent");
  return info;
}

// Takes its parent's colour; the default size is 185x105.
TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner) {
  SetParentColor(true);
  SetWidget(new QGroupBox());
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::ApplyTexts() { static_cast<QGroupBox*>(Widget())->setTitle(QtText(Caption())); }

void TGroupBox::ApplyColor() {
  TControl::ApplyColor();
  // Always fills its background, unlike TLabel, which fills only when not transparent.
  Widget()->setAutoFillBackground(true);
}

// Leaves a caption strip at the top, at least 16 pixels high and otherwise the font height plus 4.
// Height -11 gives 15, so 16 is used; -20 gives 24. The other three sides are each inset by 2
// pixels, so right and bottom move inwards.
void TGroupBox::AdjustClientRect(int& left, int& top, int& right, int& bottom) const {
  int captionHeight = std::max(16, std::abs(Font()->Height()) + 4);
  left += 2;
  top += captionHeight;
  right -= 2;
  bottom -= 2;
}
