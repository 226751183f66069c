// Message dialogs.
//
// A message dialog is a form with a label named "Message", an image named
// "Image" and one push button per requested button, named "Yes", "No",
// "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll", "YesToAll",
// "Help". Callers may change every button's caption, Default flag and tab
// order, the dialog's caption and its font (name and character set: the
// message and the captions are shown through that code page) before
// ShowModal; the buttons are laid out for their captions when the dialog
// shows. The answer is the clicked button's modal result (1 OK .. 10 Yes to
// all; Help answers 0 and leaves the dialog open).
#pragma once

#include "platform/sys/MessageBoxes.h"
#include "platform/ui/Forms.h"

class TLabel;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
extern const TEnumInfo MsgDlgTypeInfo;
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
extern const TEnumInfo MsgDlgBtnInfo;

constexpr TMsgDlgButtons mbYesNoCancel{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel};
constexpr TMsgDlgButtons mbOKCancel{TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel};
constexpr TMsgDlgButtons mbAbortRetryIgnore{TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore};

// The name of a button ("NoToAll") and the modal result it answers.
const char* ButtonName(TMsgDlgBtn button);
// A button's caption in English, whatever the system's language ("" for a
// name that is no button's).
AnsiString EnglishButtonCaption(const AnsiString& name);
int ButtonModalResult(TMsgDlgBtn button);

class TMessageForm : public TForm {
  VEL_PUBLISHED
 public:
  TMessageForm(TComponent* owner, const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons);

  TLabel* MessageLabel() const { return FMessage; }
  TMsgDlgType DialogType() const { return FType; }

 protected:
  void DoShow() override;

 private:
  void Arrange();
  void HelpClick(TObject* sender);
  TLabel* FMessage = nullptr;
  TMsgDlgType FType;
};

// A new message dialog owned by the application's nothing (the caller frees
// it). The default button is OK when present, else Yes, else the first;
// Esc answers Cancel, else No, else OK when present. The caption is the
// kind's title ("Warning", "Error", "Information", "Confirm") or, for
// mtCustom, the application's title.
TMessageForm* CreateMessageDialog(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons);
// Shows a message dialog modally, frees it and answers its result.
int MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext = 0);

// Routes the runtime's message boxes (MessageBox, ShowMessage) to message
// dialogs. Answers the handler that was installed before.
TMessageBoxHandler* InstallQtMessageBoxes();
