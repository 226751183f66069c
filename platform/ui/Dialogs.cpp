/*
 * Builds message dialogs as ordinary forms and routes the runtime's message boxes to them. The
 * constructor adds an image for every kind except mtCustom, a label, and one button for each
 * requested button, taking names, captions and modal results from a table indexed by the button
 * enum; it also picks the default and cancel buttons. DoShow then lays everything out from the
 * current captions and focuses the default button. ShowAndFree runs a dialog modally and frees it
 * even when ShowModal throws, and TQtMessageBoxes turns message box flags into buttons, a kind and
 * a default before showing.
 */
#include "platform/ui/Dialogs.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStyle>

#include <algorithm>
#include <memory>

#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/StdCtrls.h"

// The names follow the enums' declaration order, so an enum value is its name's index.
const TEnumInfo MsgDlgTypeInfo{"TMsgDlgType", {"mtWarning", "mtError", "mtInformation", "mtConfirmation", "mtCustom"}};
const TEnumInfo MsgDlgBtnInfo{"TMsgDlgBtn", {"mbYes", "mbNo", "mbOK", "mbCancel", "mbAbort", "mbRetry", "mbIgnore",
                                             "mbAll", "mbNoToAll", "mbYesToAll", "mbHelp"}};

namespace {

struct TButtonSpec {
  TMsgDlgBtn Button;
  const char* Name;
  const char* Caption;
  int Result;
};

// Kept in TMsgDlgBtn order: Spec indexes this table by enum value, and the constructor creates
// buttons in this order, so Yes comes before No and Help comes last.
const TButtonSpec kButtons[] = {
    {TMsgDlgBtn::mbYes, "Yes", "&Yes", mrYes},
    {TMsgDlgBtn::mbNo, "No", "&No", mrNo},
    {TMsgDlgBtn::mbOK, "OK", "OK", mrOk},
    {TMsgDlgBtn::mbCancel, "Cancel", "Cancel", mrCancel},
    {TMsgDlgBtn::mbAbort, "Abort", "&Abort", mrAbort},
    {TMsgDlgBtn::mbRetry, "Retry", "&Retry", mrRetry},
    {TMsgDlgBtn::mbIgnore, "Ignore", "&Ignore", mrIgnore},
    {TMsgDlgBtn::mbAll, "All", "&All", mrAll},
    {TMsgDlgBtn::mbNoToAll, "NoToAll", "N&o to All", mrNoToAll},
    {TMsgDlgBtn::mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
    {TMsgDlgBtn::mbHelp, "Help", "&Help", mrNone},
};

const TButtonSpec& Spec(TMsgDlgBtn button) { return kButtons[static_cast<int>(button)]; }

// The captions and titles in a Chinese system's own words (UTF-8), in the
// order of the buttons and of the dialog kinds.
const char* const kSimplifiedCaptions[] = {"是(&Y)", "否(&N)", "确定", "取消", "中止(&A)", "重试(&R)",
                                           "忽略(&I)", "全部(&A)", "全否(&O)", "全是(&A)", "帮助(&H)"};
const char* const kTraditionalCaptions[] = {"是(&Y)", "否(&N)", "確定", "取消", "中止(&A)", "重試(&R)",
                                            "忽略(&I)", "全部(&A)", "全否(&O)", "全是(&A)", "說明(&H)"};
const char* const kSimplifiedTitles[] = {"警告", "错误", "信息", "确认"};
const char* const kTraditionalTitles[] = {"警告", "錯誤", "資訊", "確認"};

// The words of a Chinese system code page in that code page's bytes; empty
// for any other system.
AnsiString ChineseText(const char* const simplified[], const char* const traditional[], int index) {
  // Code page 936 picks the simplified words and 950 the traditional ones, and the UTF-8 text is
  // re-encoded into that page's bytes like the other captions. Any other page answers empty, and
  // callers then fall back to English.
  const unsigned page = SystemCodePage();
  if (page != 936 && page != 950) return AnsiString();
  return WideToAnsi(Utf8ToWide(page == 936 ? simplified[index] : traditional[index]), page);
}

AnsiString ButtonCaption(const TButtonSpec& button) {
  AnsiString chinese = ChineseText(kSimplifiedCaptions, kTraditionalCaptions, static_cast<int>(button.Button));
  return chinese.empty() ? AnsiString(button.Caption) : chinese;
}

const char* EnglishTitle(TMsgDlgType type) {
  switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return nullptr;
  }
}

// mtCustom has no English title, so it answers empty before the title arrays, which hold only the
// four other kinds, are indexed.
AnsiString Title(TMsgDlgType type) {
  const char* english = EnglishTitle(type);
  if (!english) return AnsiString();
  AnsiString chinese = ChineseText(kSimplifiedTitles, kTraditionalTitles, static_cast<int>(type));
  return chinese.empty() ? AnsiString(english) : chinese;
}

constexpr int kMargin = 8;
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 25;
constexpr int kButtonSpacing = 6;

}  // namespace

const char* ButtonName(TMsgDlgBtn button) { return Spec(button).Name; }
int ButtonModalResult(TMsgDlgBtn button) { return Spec(button).Result; }

AnsiString EnglishButtonCaption(const AnsiString& name) {
  for (const TButtonSpec& entry : kButtons)
    if (name == entry.Name) return entry.Caption;
  return AnsiString();
}

const TClassInfo& TMessageForm::StaticClassInfo() {
  static const TClassInfo info = TPublish<TMessageForm>("TMessageForm", &TForm::StaticClassInfo());
  return info;
}

TMessageForm::TMessageForm(TComponent* owner, const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons)
    : TForm(owner), FType(type) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetKeyPreview(true);
  const AnsiString title = Title(type);
  SetCaption(!title.empty() ? title : Application->Title());

  // Custom dialogs get no image; Arrange finds out by looking up the component named Image.
  if (type != mtCustom) {
    auto* image = new TImage(this);
    image->SetName("Image");
    image->SetParent(this);
    image->SetBounds(kMargin, kMargin, kIconSize, kIconSize);
    QStyle::StandardPixmap pixmap = type == mtWarning       ? QStyle::SP_MessageBoxWarning
                                    : type == mtError       ? QStyle::SP_MessageBoxCritical
                                    : type == mtInformation ? QStyle::SP_MessageBoxInformation
                                                            : QStyle::SP_MessageBoxQuestion;
    TBitmap icon;
    ImageOf(icon) = QApplication::style()->standardIcon(pixmap).pixmap(kIconSize, kIconSize).toImage().convertToFormat(
        QImage::Format_ARGB32);
    image->Picture()->Bitmap()->Assign(&icon);
  }
  FMessage = new TLabel(this);
  FMessage->SetName("Message");
  FMessage->SetParent(this);
  FMessage->SetCaption(message);

  // A dialog always has a button: an empty set becomes OK alone.
  if (buttons.Empty()) buttons = TMsgDlgButtons{TMsgDlgBtn::mbOK};
  // mbHelp here marks that neither OK nor Yes is present, and the loop then makes the first
  // created button the default; for Abort, Retry and Ignore, that is Abort.
  TMsgDlgBtn defaultButton = buttons.Contains(TMsgDlgBtn::mbOK)    ? TMsgDlgBtn::mbOK
                             : buttons.Contains(TMsgDlgBtn::mbYes) ? TMsgDlgBtn::mbYes
                                                                   : TMsgDlgBtn::mbHelp;
  // When Cancel, No and OK are all absent, the check at the end of the loop marks no button as the
  // cancel one, so Esc clicks nothing.
  TMsgDlgBtn cancelButton = buttons.Contains(TMsgDlgBtn::mbCancel) ? TMsgDlgBtn::mbCancel
                            : buttons.Contains(TMsgDlgBtn::mbNo)   ? TMsgDlgBtn::mbNo
                                                                   : TMsgDlgBtn::mbOK;
  bool defaultSet = false;
  for (const TButtonSpec& spec : kButtons) {
    if (!buttons.Contains(spec.Button)) continue;
    auto* button = new TButton(this);
    button->SetName(spec.Name);
    button->SetParent(this);
    button->SetCaption(ButtonCaption(spec));
    button->SetModalResult(spec.Result);
    if (spec.Button == TMsgDlgBtn::mbHelp) button->OnClick = MakeEvent<&TMessageForm::HelpClick>(this);
    // defaultSet keeps the Default flag on a single button, even while the marker matches every
    // button in turn.
    bool isDefault = spec.Button == defaultButton || (defaultButton == TMsgDlgBtn::mbHelp && !defaultSet);
    if (isDefault && !defaultSet) {
      button->SetDefault(true);
      defaultSet = true;
    }
    if (spec.Button == cancelButton && buttons.Contains(cancelButton)) button->SetCancel(true);
  }
}

void TMessageForm::HelpClick(TObject*) {
  // Help has no modal result: the dialog stays open.
}

// Layout runs at show time, so captions and fonts changed after CreateMessageDialog are measured.
// The first default button that can take focus becomes the active control before the form's own
// DoShow runs.
void TMessageForm::DoShow() {
  Arrange();
  for (int i = 0; i < ComponentCount(); ++i) {
    auto* button = dynamic_cast<TButton*>(Components(i));
    if (button && button->Default() && button->CanFocus()) {
      SetActiveControl(button);
      break;
    }
  }
  TForm::DoShow();
}

void TMessageForm::Arrange() {
  std::vector<TButton*> buttons;
  for (int i = 0; i < ComponentCount(); ++i) {
    if (auto* button = dynamic_cast<TButton*>(Components(i))) buttons.push_back(button);
  }
  // With an image, the text starts to the right of the icon at 2 * 8 + 32 = 48; without one, it
  // starts at 8.
  int textLeft = FindComponent("Image") ? kMargin * 2 + kIconSize : kMargin;
  int textWidth = std::max(FMessage->Width(), 1);
  // The text area is at least as tall as the icon, so the buttons sit below the icon even for a
  // one-line message.
  int textHeight = std::max(FMessage->Height(), kIconSize);
  int buttonWidths = 0;
  for (TButton* button : buttons) {
    // Each button is at least 75 wide; otherwise it is its caption's width without the & marker,
    // plus 24.
    int width = std::max(75, TextWidth(*button->Font(), StripHotkey(button->Caption())) + 24);
    button->SetWidth(width);
    buttonWidths += width + kButtonSpacing;
  }
  // Drops the spacing added after the last button, so two 75-wide buttons give 75 + 6 + 75 = 156.
  buttonWidths -= kButtonSpacing;
  // Wide enough for the text or the button row, each with its margins, and never under 200; for
  // those two buttons and a short message, this is max(172, 200) = 200.
  int clientWidth = std::max(textLeft + textWidth + kMargin, buttonWidths + 2 * kMargin);
  clientWidth = std::max(clientWidth, 200);
  FMessage->SetBounds(textLeft, kMargin, FMessage->Width(), FMessage->Height());
  // Buttons go below the text after a double margin: with a 32-high text area, 8 + 32 + 16 = 56.
  // The row is then centred at (200 - 156) / 2 = 22.
  int buttonTop = kMargin + textHeight + kMargin * 2;
  int x = (clientWidth - buttonWidths) / 2;
  for (TButton* button : buttons) {
    button->SetBounds(x, buttonTop, button->Width(), kButtonHeight);
    x += button->Width() + kButtonSpacing;
  }
  // Height() - ClientHeight() is the frame around the client area, so the client ends 8 below the
  // buttons: 56 + 25 + 8 = 89, plus that frame.
  SetBounds(Left(), Top(), clientWidth, buttonTop + kButtonHeight + kMargin + (Height() - ClientHeight()));
}

TMessageForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons) {
  auto* form = new TMessageForm(nullptr, message, type, buttons);
  // AfterConstruction runs only once the whole TMessageForm has been constructed.
  form->AfterConstruction();
  return form;
}

namespace {

// Shows a dialog modally and frees it whatever happens.
int ShowAndFree(TForm* form) {
  int result = mrCancel;
  try {
    // On an exception, the form is freed and the same exception passes on, so no dialog outlives
    // the call either way.
    result = form->ShowModal();
  } catch (...) {
    form->Free();
    throw;
  }
  form->Free();
  return result;
}

}  // namespace

// The help context argument is accepted and not used.
int MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons, int) {
  return ShowAndFree(CreateMessageDialog(message, type, buttons));
}

namespace {

// The runtime's message boxes as message dialogs.
class TQtMessageBoxes : public TMessageBoxHandler {
 public:
  int Show(const AnsiString& text, const AnsiString& caption, unsigned flags) override {
    TMsgDlgButtons buttons;
    // The low four bits choose the buttons: for example, 4 gives Yes and No, and 0 or any value
    // above 5 gives OK alone.
    switch (flags & 0x0F) {
      case 1: buttons = mbOKCancel; break;
      case 2: buttons = mbAbortRetryIgnore; break;
      case 3: buttons = mbYesNoCancel; break;
      case 4: buttons = TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}; break;
      case 5: buttons = TMsgDlgButtons{TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbCancel}; break;
      default: buttons = TMsgDlgButtons{TMsgDlgBtn::mbOK}; break;
    }
    TMsgDlgType type = mtCustom;
    // The next four bits choose the kind; 0 or any other value gives mtCustom, with no image and
    // the application's title unless a caption is passed.
    switch (flags & 0xF0) {
      case 0x10: type = mtError; break;
      case 0x20: type = mtConfirmation; break;
      case 0x30: type = mtWarning; break;
      case 0x40: type = mtInformation; break;
      default: break;
    }
    TMessageForm* form = CreateMessageDialog(text, type, buttons);
    if (!caption.empty()) form->SetCaption(caption);
    // MB_DEFBUTTON2/3: the second or third button is the default.
    int defaultIndex = static_cast<int>((flags >> 8) & 0x0F);
    // The index counts from zero over the buttons in creation order, so 0 keeps the constructor's
    // choice. Flags 0x103 give Yes, No and Cancel with no icon, and index 1 makes No the default.
    if (defaultIndex > 0) {
      std::vector<TButton*> list;
      for (int i = 0; i < form->ComponentCount(); ++i) {
        if (auto* button = dynamic_cast<TButton*>(form->Components(i))) list.push_back(button);
      }
      // An index at or past the number of buttons is ignored, and every flag is rewritten when it
      // is used.
      if (defaultIndex < static_cast<int>(list.size())) {
        for (size_t i = 0; i < list.size(); ++i) list[i]->SetDefault(static_cast<int>(i) == defaultIndex);
      }
    }
    return ShowAndFree(form);
  }
};

}  // namespace

// The handler is a function-local static that lives until the program ends, so the runtime can
// keep its address.
TMessageBoxHandler* InstallQtMessageBoxes() {
  static TQtMessageBoxes handler;
  return SetMessageBoxHandler(&handler);
}
