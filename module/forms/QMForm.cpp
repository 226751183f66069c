/*
 * Gives each module form one code converter and one language controller, converts the form's texts
 * at most once, and loads language packages class by class. ClassChain walks the class-info
 * parents upward from Target's own class, stops at the first stop name, and returns the names
 * oldest first. ApplyPackages then tries one package per name in that order, so a subclass's
 * package is applied after its ancestors' packages. FormCreate resets the conversion flag and asks
 * for languages on show, and FormShow applies them unless a subclass has cleared that flag.
 */
#include "module/forms/QMForm.h"

#include "module/environment/LibStrs.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/StrUtils.h"

// Registered under TForm's class info, so ClassChain can climb from any subclass through TQMForm
// to TForm. The static is built on the first call only.
const TClassInfo& TQMForm::StaticClassInfo() {
  static const TClassInfo info = TPublish<TQMForm>("TQMForm", &TForm::StaticClassInfo());
  return info;
}

// The converter and the controller are created with the form as owner. Key preview lets the form's
// key handlers see keys before the focused control does. Each event is bound to a private Dispatch
// method that calls the matching virtual handler.
TQMForm::TQMForm(TComponent* Owner) : TForm(Owner) {
  QmConverter = new TCodeConverter(this, dtClient);
  QmConverter->SetName("QmConverter");
  LangController = new TQmLangController(this);
  LangController->SetName("LangController");
  SetKeyPreview(true);
  OnCreate = MakeEvent<&TQMForm::DispatchCreate>(this);
  OnShow = MakeEvent<&TQMForm::DispatchShow>(this);
  OnDestroy = MakeEvent<&TQMForm::DispatchDestroy>(this);
  OnClose = MakeEvent<&TQMForm::DispatchClose>(this);
  OnCloseQuery = MakeEvent<&TQMForm::DispatchCloseQuery>(this);
  OnKeyDown = MakeEvent<&TQMForm::DispatchKeyDown>(this);
  OnKeyPress = MakeEvent<&TQMForm::DispatchKeyPress>(this);
  OnResize = MakeEvent<&TQMForm::DispatchResize>(this);
  OnPaint = MakeEvent<&TQMForm::DispatchPaint>(this);
  OnActivate = MakeEvent<&TQMForm::DispatchActivate>(this);
}

TQMForm::~TQMForm() = default;

AnsiString TQMForm::GetSystemCodePage() const { return QmConverter->FSystemCodePage; }
AnsiString TQMForm::GetUICodePage() const { return QmConverter->FUICodePage; }
AnsiString TQMForm::GetDBCodePage() const { return QmConverter->FDBCodePage; }
int TQMForm::GetLanguageMode() const { return QmConverter->FLanguageMode; }
int TQMForm::GetDBConvertMode() const { return QmConverter->FDBConvertMode; }

// FConverted makes repeated calls cheap: a second call returns at once. FormCreate resets the flag
// to false.
void TQMForm::ConvertFormOnce() {
  if (FConverted) return;
  QmConverter->ConvertForm(this);
  FConverted = true;
}

int TQMForm::ShowConvertedMessage(const AnsiString& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons) {
  return QmConverter->ShowMessage(Text, Kind, Buttons);
}

void TQMForm::LoadText(const AnsiString& Section, const AnsiString& Name, AnsiString& Text, bool ConvertDefault,
                       const AnsiString& Default) {
  // The default is converted to display text only when ConvertDefault is set. Any std::exception
  // from the lookup leaves Text as this fallback instead of propagating.
  const AnsiString fallback = ConvertDefault ? QmConverter->ToDisplayText(Default) : Default;
  try {
    LoadLangText(dtClient, Section, Name, Text, fallback);
  } catch (const std::exception&) {
    Text = fallback;
  }
}

// The comparison ignores case. If no stop name is met, the walk runs to the root class.
std::vector<AnsiString> TQMForm::ClassChain(const TComponent* Target, std::initializer_list<const char*> Stops) {
  std::vector<AnsiString> names;
  for (const TClassInfo* info = &Target->ClassInfo(); info; info = info->Parent()) {
    bool stop = false;
    for (const char* s : Stops) stop = stop || SameText(info->Name(), s, CP_ACP);
    if (stop) break;
    // Each name is inserted at the front, so the oldest class ends up first. Example: for a
    // TfrmRozudor with stops TForm, TDataModule and TComponent, the result is {"TQMForm",
    // "TfrmRozudor"}.
    names.insert(names.begin(), info->Name());
  }
  return names;
}

void TQMForm::ApplyPackages(TComponent* Target, const std::vector<AnsiString>& Names) {
  for (const AnsiString& name : Names) {
    LangController->SetLangPackageName(name);
    // A name with no file, or with a file that does not exist, is skipped silently.
    if (LangController->FileName().empty() || !FileExists(LangController->FileName())) continue;
    try {
      LangController->SetActive(true);
      LangController->GetReader()->ApplyTo(Target);
    } catch (const std::exception& e) {
      // A broken package leaves the texts as they were; support reads why.
      WriteAlertLog("QMForm", AnsiString(name) + ": " + e.what(), "D");
    }
  }
}

// Stopping at TDataModule as well as TForm lets the same call serve forms and data modules.
void TQMForm::ApplyClassLanguages(TComponent* Target) {
  ApplyPackages(Target, ClassChain(Target, {"TForm", "TDataModule", "TComponent"}));
}

void TQMForm::ApplyOwnClassLanguages(TComponent* Target) {
  ApplyPackages(Target, ClassChain(Target, {"TQMForm", "TForm", "TDataModule", "TComponent"}));
}

void TQMForm::ClearImeNames() {
  for (int i = 0; i < ComponentCount(); ++i) TrySetPropertyByPath(Components(i), "ImeName", "");
}

void TQMForm::FormCreate(TObject*) {
  FConverted = false;
  FApplyLanguageOnShow = true;
  ClearImeNames();
  // Under UI code page "437", each component that has a Font object gets charset "134" and the
  // font name Tahoma. Components without a Font are skipped.
  if (GetUICodePage() == "437") {
    for (int i = 0; i < ComponentCount(); ++i) {
      if (!GetObjectProperty(Components(i), "Font")) continue;
      TrySetPropertyByPath(Components(i), "Font.Charset", "134");
      TrySetPropertyByPath(Components(i), "Font.Name", "Tahoma");
    }
  }
  // Buttons with a single image get their disabled look from the visual
  // layer's disabled icon mode.
}

void TQMForm::FormShow(TObject*) {
  // TfrmRozudor::FormCreate clears this flag and applies the languages itself in InitFromHost.
  if (FApplyLanguageOnShow) ApplyClassLanguages(this);
}
