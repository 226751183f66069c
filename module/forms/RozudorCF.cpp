/*
 * Base of the module's program forms: it creates the broker and the data module, joins the host
 * that runs the module (or starts one itself), loads the user's rights into bit sets, and routes
 * function keys to lookup, date, phrase and help windows. Start-up runs FormCreate, then
 * InitFromHost, which the host calls or InitOutsideHost calls; it fills the broker's user,
 * company, database and program code, connects the data module, applies languages and calls
 * SetupForm. FormShow then calls InitAfterShow. Function keys arrive as key-down events or as
 * WM_F*KEY messages, and both end in the virtual DoF*Key handlers. FLookupMode (0 key press, 1
 * parameter request, 2 answer) goes back to 0 after each call.
 */
#include "module/forms/RozudorCF.h"

#include <cctype>

#include "module/data/knlBase.h"
#include "module/environment/LibStrs.h"
#include "module/environment/VelmoraINI.h"
#include "module/plugin/DLLMTCtrller.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/DateUtils.h"
#include "platform/sys/FileUtils.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/DBCtrls.h"
#include "platform/ui/wwDBGrid.h"

// Registered under TQMForm's class info, so ClassChain sees TfrmRozudor between TQMForm and its
// subclasses.
const TClassInfo& TfrmRozudor::StaticClassInfo() {
  static const TClassInfo info = TPublish<TfrmRozudor>("TfrmRozudor", &TQMForm::StaticClassInfo());
  return info;
}

namespace {

// Returns the text after the last '/' or '\\', or the whole path when neither occurs. Example:
// "/opt/m/libABC12.so" gives "libABC12.so".
AnsiString FileNameOnly(const AnsiString& Path) {
  const size_t slash = Path.find_last_of("/\\");
  return slash == AnsiString::npos ? Path : Path.substr(slash + 1);
}

}  // namespace

// These handlers let a function key be requested by message, with the target control's pointer in
// LParam (see MessageControl).
TfrmRozudor::TfrmRozudor(TComponent* Owner) : TQMForm(Owner) {
  SetMessageHandler(WM_F2KEY, MakeEvent<&TfrmRozudor::F2Message>(this));
  SetMessageHandler(WM_F3KEY, MakeEvent<&TfrmRozudor::F3Message>(this));
  SetMessageHandler(WM_F4KEY, MakeEvent<&TfrmRozudor::F4Message>(this));
  SetMessageHandler(WM_F11KEY, MakeEvent<&TfrmRozudor::F11Message>(this));
}

TfrmRozudor::~TfrmRozudor() = default;

void TfrmRozudor::BeforeDestruction() {
  // One destroy event for both ways of freeing the form (the controller's
  // and the form's own close action).
  if (FLeavingByDestroy) return;
  // The flag is set before the inherited call, so a second call returns at once and the inherited
  // destruction work runs only once.
  FLeavingByDestroy = true;
  TForm::BeforeDestruction();
}

// ---- creation and start ----------------------------------------------------------

void TfrmRozudor::FormCreate(TObject* Sender) {
  // The broker must exist before the data module, because the data module is handed the broker.
  TQMForm::FormCreate(Sender);
  Broker = new TBrokers(this);
  Broker->SetName("Broker");
  // Languages are applied in InitFromHost instead of on show.
  FApplyLanguageOnShow = false;
  FRights.reset();
  // These default bits hold until LoadRights or a refused login replaces them.
  for (int i = 0; i <= 14; ++i) FRights.set(i);
  for (int i = 22; i <= 59; ++i) FRights.set(i);
  FPermissions.reset();
  for (int i = 0; i <= 8; ++i) FPermissions.set(i);
  FCallParam.clear();
  FOpenMode = 0;
  // Without a factory, DataModule is left as it is, and the later steps skip it when it is null.
  if (TDataModuleClass create = DataModuleClass()) {
    DataModule = create(this);
    DataModule->SetOwnerForm(this);
    DataModule->SetBroker(Broker);
  }
  if (!IsInHost()) InitOutsideHost();
  // The hint timings are the host's (they are the whole process's); the
  // module's windows show hints with the host's settings.
  ClearImeNames();
  FLookupMode = 0;
}

// The ProgID names the host's automation object, which is kept in the broker and connected.
// InitFromHost then runs with a fixed parameter array. Any exception is shown in a box and sets
// FInitFailed, which makes FormPaint close the form.
void TfrmRozudor::InitOutsideHost() {
  try {
    Variant manager = CreateOleObject("TesselWorkCenter.Manager");
    Broker->FAppObject = manager;
    manager.Invoke("Connect");
    FInitFailed = !InitFromHost(VarArrayOf({"QM", "PRTest65", "PRTest65", 0, ""}));
  } catch (const std::exception& e) {
    MessageBox(e.what(), "Error!!", MB_OK | MB_ICONERROR);
    FInitFailed = true;
  }
}

// Once FModuleFileName is known, the form counts as hosted when that file differs from the running
// executable.
bool TfrmRozudor::IsInHost() {
  if (!FModuleFileName.empty())
    return !SameText(FModuleFileName, Application->ExeName(), CP_ACP);
  // Before the controller names the module: a module built as a library is
  // hosted; one linked into the running program is hosted only by the work
  // center itself.
  const AnsiString module = ThisModuleFileName();
  if (!module.empty() && !SameText(module, Application->ExeName(), CP_ACP)) return true;
  // Example: an executable named "tesselwc" upper-cases to "TESSELWC" and counts as hosted, while
  // FModuleFileName stays empty.
  if (UpperCase(FileNameOnly(Application->ExeName())).find("TESSEL") != AnsiString::npos) return true;
  // Recording the executable as the module makes later calls take the first branch and answer
  // false again.
  FModuleFileName = FileNameOnly(Application->ExeName());
  return false;
}

// Example: "libABC12X.so" loses "lib" and becomes "ABC12X.so". The scan back from the dot skips
// 'X' and stops at '2', which gives "ABC12". A name with no dot, or with no digit before its dot,
// gives an empty code.
void TfrmRozudor::GetProgramCode(AnsiString& Code) {
  Code.clear();
  if (FModuleFileName.empty()) return;
  AnsiString name = FileNameOnly(FModuleFileName);
  // Shared libraries carry the platform's "lib" prefix before the program's
  // own file name.
  if (name.size() > 3 && SameText(name.substr(0, 3), "lib", CP_ACP) && name.find(".so") != AnsiString::npos)
    name = name.substr(3);
  const size_t dot = name.find('.');
  if (dot == AnsiString::npos) return;
  // Counting down with i-- > 0 visits dot-1 through 0 without the unsigned index wrapping.
  for (size_t i = dot; i-- > 0;) {
    if (std::isdigit(static_cast<unsigned char>(name[i]))) {
      Code = UpperCase(name.substr(0, i + 1));
      return;
    }
  }
}

bool TfrmRozudor::InitFromHost(const Variant& Param) {
  // The form stays hidden while it initialises.
  TForm::SetVisible(false);
  if (IsInHost()) {
    // A hosted call needs at least five elements (high bound 4). Otherwise error E 000038 is shown
    // and a close is posted, but the initialisation still runs to the end before that message is
    // handled.
    if (Param.IsArray() && VarArrayHighBound(Param, 1) >= 4) {
      FHostExtra = Param[4];
    } else {
      Broker->ShowMessageCode("E", "000038", {AnsiString()});
      PostMessage(Handle(), WM_CLOSE, 0, 0);
    }
  } else {
    FHostExtra = VarArrayCreate({0, 0, 0, 0});
  }
  FProductID = Broker->GetProductID();
  InitFormState();
  auto element = [&Param](int i) {
    // Missing elements read as an empty Variant, so a short array leaves the user, company or
    // database empty instead of failing.
    return Param.IsArray() && VarArrayHighBound(Param, 1) >= i ? Param[i] : Variant();
  };
  Broker->FUserCode = VarToStr(element(0));
  Broker->FCompanyCode = VarToStr(element(1));
  Broker->FDatabase = VarToStr(element(2));
  AnsiString code;
  GetProgramCode(code);
  // The program code is set before ConnectServices and LoadSystemParams run. InitDataModule comes
  // after them and reads SYS001 and SYS002 through the broker.
  Broker->FProgramCode = UpperCase(code);
  Broker->ConnectServices();
  Broker->LoadSystemParams();
  InitDataModule();
  ConvertFormOnce();
  ApplyClassLanguages(this);
  if (DataModule) {
    DataModule->AttachTextConversion();
    ApplyOwnClassLanguages(DataModule);
  }
  AnsiString qmr002;
  Broker->GetSystemParam("QMR002", qmr002);
  AnsiString caption = Broker->GetProgramName();
  if (FProductID == 5) {
    AnsiString edition;
    LoadText("TfrmRozudor", "sPublicVer", edition, true, "-普及版"_gb);
    caption += edition;
  }
  // Example: program name "Orders" with QMR002 "A" gives the caption "Orders[A]". The edition text
  // is inserted before the bracket only when the product ID is 5.
  SetCaption(caption + "[" + qmr002 + "]");
  QmConverter->ConvertFormCaption(this);
  SetupForm();
  // FormResize repaints the control behind this handle. When element 3 is empty the handle is 0,
  // which turns that repaint off.
  FHostWindow = static_cast<intptr_t>(element(3).IsEmpty() ? 0 : element(3).AsInteger());
  const AnsiString printFormat = Trim(Broker->GetPrintFormat());
  // Only a non-blank print format replaces the current FPrintFormat.
  if (!printFormat.empty()) FPrintFormat = printFormat;
  FDatabase = Broker->FDatabase;
  // Always true. Problems surface as messages, a posted close, or FInitFailed set by the caller.
  return true;
}

void TfrmRozudor::InitFormState() {
  TVelmoraIniC settings;
  FProfilePath = settings.FProfilePath;
  FIniFileName = settings.FIniFileName;
  FCreateGifBeforeSend = settings.FCreateGifBeforeSend;
}

void TfrmRozudor::InitDataModule() {
  AnsiString text;
  Broker->GetSystemParam("SYS001", text);
  // A blank or non-numeric SYS001 gives date format 1.
  FDateFormat = StrToIntDef(Trim(text), 1);
  Broker->GetSystemParam("SYS002", FDateSeparator);
  if (!DataModule) return;
  DataModule->SetBroker(Broker);
  DataModule->SetOwnerForm(this);
  if (!DataModule->ConnectToServer()) {
    // A refused login has no rights behind it: the form keeps what an empty
    // rights text leaves, the header pages only.
    FRights.reset();
    for (int i = 15; i <= 29; ++i) FRights.set(i);
    return;
  }
  // Rights are loaded only after a successful connection, from three server values.
  Broker->FUserGroup = DataModule->ServerValue("USER_GROUP");
  LoadRights(DataModule->ServerValue("POWER_DATA"), DataModule->ServerValue("GROUP_LIST"),
             DataModule->ServerValue("EX_POWER"));
  DataModule->DateFormat = FDateFormat;
  DataModule->DateSeparator = FDateSeparator;
  try {
    // The SQL type is 0 when the app server is not a dispatch object or when the call throws.
    FSQLType = DataModule->AppServer.IsDispatch() ? DataModule->AppServer.Invoke("WhatIs", "SQLTYPE").AsInteger() : 0;
  } catch (const std::exception&) {
    FSQLType = 0;
  }
}

// Starts with bits 15–29. When PowerData is empty, that set is kept after message E 000004;
// otherwise it is replaced below.
void TfrmRozudor::LoadRights(const AnsiString& PowerData, const AnsiString& GroupList, const AnsiString& ExPower) {
  FRights.reset();
  for (int i = 15; i <= 29; ++i) FRights.set(i);
  FGroupList = GroupList;
  FExPower = ExPower;
  if (PowerData.empty()) {
    Broker->ShowMessageCode("E", "000004", {AnsiString()});
    return;
  }
  // Field i is the comma token i+1, so the first token is never read. Past the last token, a field
  // reads as empty.
  auto field = [&PowerData](int i) { return i < CountTokens(PowerData, ",") ? GetToken(PowerData, ",", i + 1) : AnsiString(); };
  // Positions are 1-based, and a position past the end reads as '\0', so short texts set nothing.
  auto at = [](const AnsiString& Text, size_t Position) { return Position <= Text.size() ? Text[Position - 1] : '\0'; };
  FRights.reset();
  for (int i = 0; i <= 14; ++i) FRights.set(i);
  const AnsiString p1 = field(1), p2 = field(2), p3 = field(3), p4 = field(4), p5 = field(5);
  // The first two fields accept 'Y' in either case. The position checks below accept only
  // upper-case letters.
  if (p1 == "Y" || p1 == "y") FRights.set(30);
  if (p2 == "Y" || p2 == "y") FRights.set(31);
  // Bit 37 is set for every non-empty PowerData.
  FRights.set(37);
  const struct {
    size_t Position;
    int Right;
  } kSimple[] = {{2, 38}, {3, 39}, {4, 40}, {5, 41}, {6, 42}, {9, 36}, {10, 43}, {11, 44}, {12, 45}};
  for (const auto& s : kSimple)
    if (at(p3, s.Position) == 'Y') FRights.set(s.Right);
  // Position 7 of p3 sets bit 32 for 'Y' or bit 34 for 'R'; position 8 sets bit 33 or bit 35 the
  // same way. GetBaseClassParam reports each pair as a single flag.
  if (at(p3, 7) == 'Y') FRights.set(32);
  if (at(p3, 7) == 'R') FRights.set(34);
  if (at(p3, 8) == 'Y') FRights.set(33);
  if (at(p3, 8) == 'R') FRights.set(35);
  for (size_t i = 1; i <= 7; ++i) {
    // Positions 1–7 of p4 map to bits 46–52, and those of p5 to bits 53–59.
    if (at(p4, i) == 'Y') FRights.set(45 + i);
    if (at(p5, i) == 'Y') FRights.set(52 + i);
  }
}

// ---- the controller's side ----------------------------------------------------------

void TfrmRozudor::SetHostAppObject(const Variant& AppObject) { Broker->FAppObject = AppObject; }

TLoginInfo TfrmRozudor::LoginInfo() const {
  return {Broker->FUserCode, Broker->FCompanyCode, Broker->FProgramCode, Broker->GetProgramName()};
}

void TfrmRozudor::SetVisible(bool Value) { TForm::SetVisible(Value); }

// ---- events ---------------------------------------------------------------------------

void TfrmRozudor::FormShow(TObject* Sender) {
  // The inherited show applies languages only when FApplyLanguageOnShow is set, which FormCreate
  // cleared.
  TQMForm::FormShow(Sender);
  if (WindowState() == wsMinimized) SetWindowState(wsNormal);
  InitAfterShow();
  TForm::BringToFront();
}

void TfrmRozudor::FormClose(TObject* Sender, TCloseAction& Action) {
  TQMForm::FormClose(Sender, Action);
  if (!DataModule) return;
  // Each of the data module's two connections is closed only if it is open.
  if (DataModule->MIDAS->Connected()) DataModule->MIDAS->Close();
  if (DataModule->scLookUpData->Connected()) DataModule->scLookUpData->Close();
}

void TfrmRozudor::FormResize(TObject*) {
  if (FHostWindow) {
    if (TWinControl* host = FindControl(FHostWindow)) host->Repaint();
  }
}

void TfrmRozudor::FormPaint(TObject*) {
  // A failed initialisation closes the form on its first paint, not inside InitOutsideHost.
  if (FInitFailed) Close();
}

void TfrmRozudor::FormKeyDown(TObject*, Word& Key, TShiftState Shift) {
  const TShiftState keys = KeyboardShift(Shift);
  // The function keys with Ctrl are the menu's (the Excel exports); they
  // never reach help or the lookup windows.
  const bool plain = !keys.Contains(ssCtrl) && !keys.Contains(ssAlt);
  TWinControl* active = FocusedControl();
  switch (Key) {
    case VK_F1:
      if (plain) CallHelp();
      break;
    case VK_F2:
      if (plain) {
        // A key press always runs DoF2Key in lookup mode 0.
        FLookupMode = 0;
        DoF2Key(Key, active);
      }
      break;
    case VK_F3:
      if (plain) DoF3Key(Key, active);
      break;
    case VK_F4:
      if (plain) DoF4Key(Key, active);
      break;
    case VK_F11:
      if (plain) DoF11Key(Key, active);
      break;
    case 'V':
      if (keys == TShiftState{ssCtrl, ssAlt}) {
        // There is no file properties dialog here: the module's file is named.
        MessageBox(FModuleFileName, Caption(), MB_OK | MB_ICONINFORMATION);
        // Ctrl+Alt+V is consumed. Function keys keep their Key value here.
        Key = 0;
      }
      break;
    default:
      break;
  }
}

void TfrmRozudor::FormKeyPress(TObject*, char& Key) {
  if (Key != '\r') return;
  TWinControl* active = FocusedControl();
  // Inside a grid, its in-place editor, or a direct child of a grid, Enter is left to the grid.
  // Elsewhere it is swallowed and moves focus to the next control.
  if (InGrid(active)) return;
  Key = 0;
  SelectNext(true);
}

bool TfrmRozudor::InGrid(const TControl* Control) {
  if (!Control) return false;
  if (dynamic_cast<const TwwDBGrid*>(Control) || TwwDBGrid::GridOfEditor(Control)) return true;
  return dynamic_cast<const TwwDBGrid*>(Control->Parent()) != nullptr;
}

TWinControl* TfrmRozudor::FocusedControl() const { return ActiveControl(); }

// ---- keys and lookups ------------------------------------------------------------------

void TfrmRozudor::FocusUnlessEmbedded(TWinControl* Control) {
  // An editor embedded in a grid is not refocused. The base DoF*Key handlers do nothing beyond
  // this focusing.
  if (!Control || TwwDBGrid::GridOfEditor(Control)) return;
  if (Control->CanFocus() && !Control->Focused()) Control->SetFocus();
}

void TfrmRozudor::DoF2Key(Word&, TWinControl* Control) { FocusUnlessEmbedded(Control); }
void TfrmRozudor::DoF3Key(Word&, TWinControl* Control) { FocusUnlessEmbedded(Control); }
void TfrmRozudor::DoF4Key(Word&, TWinControl* Control) { FocusUnlessEmbedded(Control); }
void TfrmRozudor::DoF11Key(Word&, TWinControl* Control) { FocusUnlessEmbedded(Control); }

namespace {
TWinControl* MessageControl(const TMessage& Message) {
  // LParam carries a component pointer. A component that is not a TWinControl gives nullptr.
  return dynamic_cast<TWinControl*>(reinterpret_cast<TComponent*>(Message.LParam));
}
}  // namespace

void TfrmRozudor::F2Message(TMessage& Message) {
  Word key = VK_F2;
  FLookupMode = 0;
  DoF2Key(key, MessageControl(Message));
}
void TfrmRozudor::F3Message(TMessage& Message) {
  Word key = VK_F3;
  DoF3Key(key, MessageControl(Message));
}
void TfrmRozudor::F4Message(TMessage& Message) {
  Word key = VK_F4;
  DoF4Key(key, MessageControl(Message));
}
void TfrmRozudor::F11Message(TMessage& Message) {
  Word key = VK_F11;
  DoF11Key(key, MessageControl(Message));
}

int TfrmRozudor::OpenProgram(const AnsiString& ProgramCode, const Variant& Param) {
  Variant output;
  return Broker->RunProgram(ProgramCode, VarToStr(Param), true, output, VarArrayOf({0, 0, Variant()}));
}

void TfrmRozudor::GetProgramName(const AnsiString& ProgramCode, AnsiString& Name) {
  Broker->LookupProgramName(ProgramCode, Name);
}

// Example: code "QMRI05" has 'I' as its fourth character, so digit '1' plus "1" plus the last two
// characters "05" gives prefix "1105". For 'A' the prefix is '6', then "4", then the last two
// characters. Other letters, or a code shorter than four characters, open no help.
void TfrmRozudor::CallHelp() {
  AnsiString code;
  GetProgramCode(code);
  if (code.size() < 4) return;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(code[3])));
  char digit = 0;
  if (letter == 'I' || letter == 'Q') digit = '1';
  else if (letter == 'A') digit = '6';
  else if (letter == 'M') digit = '8';
  if (!digit) return;
  const AnsiString prefix = AnsiString(1, digit) + (letter == 'I' ? "1" : "4") + code.substr(code.size() - 2);
  AnsiString topic;
  GetHelpTopic(prefix, topic);
  // The host receives the first three characters of the code and the topic, and only when the host
  // object is a dispatch object.
  if (Broker->FAppObject.IsDispatch())
    Broker->FAppObject.Invoke("CallHelp", VarArrayOf({code.substr(0, 3), topic}));
}

void TfrmRozudor::GetHelpTopic(const AnsiString& Prefix, AnsiString& Topic) {
  // The default topic is the prefix plus "0000". It stays that way when no grid field or cdsMain
  // edit qualifies.
  Topic = Prefix + "0000";
  TWinControl* active = FocusedControl();
  if (!active) return;
  auto digitAt3 = [](const AnsiString& Name) { return Name.size() >= 3 && std::isdigit(static_cast<unsigned char>(Name[2])); };
  if (InGrid(active)) {
    auto* grid = dynamic_cast<TwwDBGrid*>(active);
    if (!grid) grid = TwwDBGrid::GridOfEditor(active);
    if (!grid) grid = dynamic_cast<TwwDBGrid*>(active->Parent());
    TField* field = grid ? grid->SelectedField() : nullptr;
    // Example: a selected field "AB123X" has a digit third, so the topic becomes prefix + "2" +
    // "123". A cdsMain DBEdit uses "1" instead of "2".
    if (field && digitAt3(field->FieldName())) Topic = Prefix + "2" + field->FieldName().substr(2, 3);
    return;
  }
  auto* edit = dynamic_cast<TDBEdit*>(active);
  if (!edit || !edit->Field() || !edit->DataSource() || !edit->DataSource()->DataSet()) return;
  if (!SameText(edit->DataSource()->DataSet()->Name(), "cdsMain", CP_ACP)) return;
  if (digitAt3(edit->DataField())) Topic = Prefix + "1" + edit->DataField().substr(2, 3);
}

void TfrmRozudor::OpenDateWindow(TField* Field) {
  if (!Field) return;
  // The calendar starts at today unless the field holds a date, or stored text that converts to a
  // non-zero date.
  TDateTime start = Date();
  if (!Field->IsNull() && !Trim(Field->AsString()).empty()) {
    if (Field->DataType() == ftDate || Field->DataType() == ftDateTime) {
      start = Field->AsDateTime();
    } else {
      const TDateTime stored = StoredToDate(Trim(Field->AsString()));
      if (stored != 0) start = stored;
    }
  }
  AnsiString chosen;
  // The calendar receives the start date as yyyymmdd, and a flag that is true when the date format
  // is above 3.
  Broker->ShowInputDay(FDateFormat > 3, FormatDateTime("yyyymmdd", start), chosen);
  if (chosen.empty()) return;
  // The calendar answers the stored form: a text date field takes it as its
  // value (through the field's text it would be read in the display layout
  // and lost), a date field as the date it names.
  const TDateTime date = StoredToDate(chosen);
  // An empty or unconvertible answer leaves the field untouched.
  if (date == 0) return;
  if (!IsEditing(Field->DataSet())) Field->DataSet()->Edit();
  if (Field->DataType() == ftDate || Field->DataType() == ftDateTime)
    Field->SetAsDateTime(date);
  else
    SetFieldValue(Field, chosen, false);
}

void TfrmRozudor::OpenLookupWindow(TField* Field, const AnsiString& Table, const Variant& Keys,
                                   const AnsiString& TypeCode, const AnsiString& ResultFields) {
  if (!Field) return;
  try {
    // Without explicit result fields, only the field itself is filled.
    const AnsiString results = ResultFields.empty() ? Field->FieldName() : ResultFields;
    TWinControl* active = FocusedControl();
    auto* edit = dynamic_cast<TEdit*>(active);
    AnsiString text = Field->AsString();
    if (edit) {
      text = edit->Text();
      // For non-string fields the typed text loses its commas, so "1,250" is sent as "1250".
      if (Field->DataType() != ftString && Field->DataType() != ftWideString) {
        AnsiString plain;
        for (char c : text)
          if (c != ',') plain += c;
        text = plain;
      }
    }
    Variant rows;
    Broker->LookupF2(Table, TypeCode, rows, "", "", "", Handle(), false, false, text, Keys);
    if (!rows.IsArray() || rows.Array().ElementCount() == 0) return;
    TDataSet* dataSet = Field->DataSet();
    const int low = VarArrayLowBound(rows, 1), high = VarArrayHighBound(rows, 1);
    const int names = CountTokens(results, ",");
    for (int r = low; r <= high; ++r) {
      const Variant& row = rows[r];
      for (int n = 1; n <= names; ++n) {
        TField* target = dataSet->FindField(Trim(GetToken(results, ",", n)));
        if (!target) continue;
        // Result names map to row columns by position. A row that is not an array fills every name
        // with the same value.
        const Variant value = row.IsArray() ? (n - 1 <= VarArrayHighBound(row, 1) ? row[n - 1] : Variant()) : row;
        if (!IsEditing(dataSet)) dataSet->Edit();
        target->SetAsString(VarToStr(value));
      }
      // With several rows, each row is posted and a new line is appended, including after the last
      // row. A single row stays in edit.
      if (high > low) {
        // Several rows chosen: each becomes a line of its own, and an empty
        // new line follows the last.
        dataSet->Post();
        dataSet->Append();
      }
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    WriteAlertLog("Class RozudorCF-461", e.what(), "D");
    throw;
  }
}

void TfrmRozudor::OpenPhraseWindow(TField* Field) {
  if (!Field) return;
  AnsiString phrase;
  // The phrase window is seeded with the field's current text. An empty answer leaves the field
  // unchanged.
  Broker->GetPhrase(Field->AsString(), phrase);
  if (phrase.empty()) return;
  if (!IsEditing(Field->DataSet())) Field->DataSet()->Edit();
  Field->SetAsString(phrase);
}

void TfrmRozudor::GetBaseClassParam(TWinControl* Child, Variant& Param) {
  // DoF2Key runs in mode 1 with FLookupRequest emptied. Whatever it leaves in FLookupRequest is
  // packed with the date settings, two rights flags, fast input, the caption and the UI code page,
  // and then the mode returns to 0.
  FLookupMode = 1;
  FLookupRequest = Variant();
  Word key = VK_F2;
  DoF2Key(key, Child);
  Param = VarArrayOf({FLookupRequest, FDateFormat, FDateSeparator, FRights.test(32) || FRights.test(34),
                      FRights.test(33) || FRights.test(35), FFastInput, Caption(), GetUICodePage()});
  FLookupMode = 0;
}

void TfrmRozudor::SetReturn(TWinControl* Child, const Variant& Answer) {
  // Mode 2 hands the child's answer to DoF2Key through FLookupAnswer, and then the mode returns to
  // 0.
  FLookupMode = 2;
  FLookupAnswer = Answer;
  Word key = VK_F2;
  DoF2Key(key, Child);
  FLookupMode = 0;
}

// ---- conversions ---------------------------------------------------------------------------

void TfrmRozudor::ToDisplayText(const Variant& V, Variant& Result) const { QmConverter->ToDisplay(V, Result); }
void TfrmRozudor::ToStorageText(const Variant& V, Variant& Result) const { QmConverter->ToStorage(V, Result); }
void TfrmRozudor::ToDisplayTextDB(const Variant& V, Variant& Result) const { QmConverter->ToDisplayDB(V, Result); }
AnsiString TfrmRozudor::ToDisplayText(const AnsiString& Text) const { return QmConverter->ToDisplayText(Text); }
AnsiString TfrmRozudor::ToStorageText(const AnsiString& Text) const { return QmConverter->ToStorageText(Text); }

void TfrmRozudor::ErrorBox(const AnsiString& Text, const AnsiString& Title) {
  MessageBox(Text, Title, MB_OK | MB_ICONERROR);
}

void TfrmRozudor::RebindDataSource(TDataSource* Source) {
  if (!Source) return;
  for (int i = 0; i < ComponentCount(); ++i) {
    TComponent* c = Components(i);
    auto* current = dynamic_cast<TDataSource*>(GetObjectProperty(c, "DataSource"));
    // Only components whose data source has Source's name (ignoring case) but is a different
    // object are switched. Example: a grid on an old "dsMain" is moved to the new "dsMain" through
    // its published setter.
    if (!current || current == Source || !SameText(current->Name(), Source->Name(), CP_ACP)) continue;
    if (const TClassInfo* info = ClassInfoOf(c))
      if (const TPropInfo* prop = info->FindProp("DataSource"); prop && prop->SetObj) prop->SetObj(c, Source);
  }
}

void TfrmRozudor::ArrangeToolButtons(TToolBar* ToolBar) {
  if (!ToolBar) return;
  int left = 0;
  // Visible buttons are packed from 0 by their widths, while hidden ones keep their position.
  // Example: widths 23, hidden, 23 give lefts 0 and 23.
  for (int i = 0; i < ToolBar->ButtonCount(); ++i) {
    TToolButton* button = ToolBar->Buttons(i);
    if (!button->Visible()) continue;
    button->SetLeft(left);
    left += button->Width();
  }
}
