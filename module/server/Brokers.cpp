/*
 * Connects a program to a host application object and to the validator, F2-window and counter
 * services that object hands out, and routes the program's requests through their late-bound
 * members. FAppObject must hold an object before ConnectServices fetches each service in FServices
 * and then loads the program's own row through the validator. Each request first tests its service
 * with HoldsObject and, without it, returns a cleared or default result. Failures go to the alert
 * log. Coded messages come from the host's catalogue, are localised from the owner's code pages
 * and language mode, and appear in a message box whose buttons are relabelled here. An owner
 * implementing IBrokerOwner supplies the window handle, code pages, rights and lookup mode.
 */
#include "module/server/Brokers.h"

#include <algorithm>

#include "module/environment/LibStrs.h"
#include "module/language/LangCommon.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/StrUtils.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/StdCtrls.h"

IBrokerOwner::~IBrokerOwner() = default;

namespace {

// True only for a dispatch variant with a non-null pointer; any Exception raised while inspecting
// the variant counts as no object, so callers can test service members without a try of their own.
bool HoldsObject(const Variant& V) {
  try {
    return V.IsDispatch() && V.AsDispatch() != nullptr;
  } catch (const Exception&) {
    return false;
  }
}

// Each entry is logged under "Brokers-" plus the operation name, with log type "D".
void LogFailure(std::string_view Operation, std::string_view Text) {
  WriteAlertLog("Brokers-" + AnsiString(Operation), Text, "D");
}

// Element Index of a one-dimensional array; unassigned when V is no such
// array or Index lies outside its bounds. Service answers are read only
// through this, so a short or malformed answer never reads out of range.
Variant ElementAt(const Variant& V, int32_t Index) {
  const Variant& value = V.Deref();
  if (VarArrayDimCount(value) != 1) return Variant();
  if (Index < VarArrayLowBound(value, 1) || Index > VarArrayHighBound(value, 1)) return Variant();
  // The element is dereferenced too, so an element held by reference reads as its value.
  return value[Index].Deref();
}

// Only the dimension count is checked, so an empty row, whose high bound lies below its low bound,
// still passes; callers test the bounds themselves.
bool IsRow(const Variant& V) { return VarArrayDimCount(V.Deref()) == 1; }

// The text of a simple value; "" for arrays and objects, which no answer read
// as text may be.
AnsiString TextOf(const Variant& V) {
  const Variant& value = V.Deref();
  if (value.IsArray() || value.IsDispatch()) return AnsiString();
  return VarToStr(value);
}

// Gives "" both for a missing element and for an element that is an array or object;
// ElementText(info, 9) on a row 0..8 gives "".
AnsiString ElementText(const Variant& V, int32_t Index) { return TextOf(ElementAt(V, Index)); }

// The text a service answered; an array or an object in its place is
// logged and read as "".
AnsiString AnswerText(std::string_view Operation, const Variant& V) {
  const Variant& value = V.Deref();
  if (value.IsArray() || value.IsDispatch()) LogFailure(Operation, "the answer is not a text");
  return TextOf(value);
}

// Text in single quotes, embedded quotes doubled.
AnsiString Quoted(const AnsiString& Text) {
  // For example, O'Neil becomes 'O''Neil', so a program code can sit inside the SQL literal built
  // in LookupProgramName.
  AnsiString result = "'";
  for (char c : Text) {
    result += c;
    if (c == '\'') result += '\'';
  }
  return result + "'";
}

// Errors of the runtime and of the callee, as the alert log records them.
AnsiString ErrorText(const std::exception& E) {
  // The library Exception's Message is preferred; any other std::exception falls back to what().
  if (auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
  return E.what();
}

// One row of the table that maps a message type letter to the box's icon kind and its buttons.
struct TMessageKind {
  const char* Type;
  TMsgDlgType Kind;
  TMsgDlgButtons Buttons;
};

constexpr TMessageKind kMessageKinds[] = {
    {"E", mtError, {TMsgDlgBtn::mbOK}},
    {"W", mtWarning, mbOKCancel},
    {"Q", mtConfirmation, mbOKCancel},
    {"D", mtWarning, mbYesNoCancel},
    {"C", mtWarning, mbOKCancel},
    {"I", mtInformation, {TMsgDlgBtn::mbOK}},
    {"T", mtError, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel, TMsgDlgBtn::mbYesToAll}},
};
// Every type not in the table, "" included, gets a custom box with OK alone.
constexpr TMessageKind kOtherMessageKind{"", mtCustom, {TMsgDlgBtn::mbOK}};

// Exact text comparison, first match wins.
const TMessageKind& MessageKind(const AnsiString& MsgType) {
  for (const TMessageKind& kind : kMessageKinds)
    if (MsgType == kind.Type) return kind;
  return kOtherMessageKind;
}

// The host's answers to ExecWork below 0, from -1 on.
constexpr const char* kRunErrors[] = {
    "[%s]作业程序文档不存在!",         "[%s]作业程序文档装入失败!",       "[%s]作业程序启动时无法录入公用元件!",
    "[%s]作业程序启动时取作业权限错误!", "[%s]作业程序无运行作业权限!",     "[%s]作业程序起始化错误!",
    "[%s]作业程序发生不可预知的错误!",
};

// The buttons among the dialog's own components, in component order, so front() is the first
// button created.
std::vector<TButton*> DialogButtons(TForm* Dialog) {
  std::vector<TButton*> buttons;
  for (int i = 0; i < Dialog->ComponentCount(); ++i)
    if (auto* button = dynamic_cast<TButton*>(Dialog->Components(i))) buttons.push_back(button);
  return buttons;
}

}  // namespace

// Built once, on the first call, and registered under TComponent's class info.
const TClassInfo& TBrokers::StaticClassInfo() {
  static const TClassInfo info = TPublish<TBrokers>("TBrokers", &TComponent::StaticClassInfo());
  return info;
}

// FServices starts with all three services, so ConnectServices fetches each by default; the two
// string lists are owned here and deleted in the destructor.
TBrokers::TBrokers(TComponent* Owner)
    : TComponent(Owner),
      FSystemParams(new TStringList),
      FServices{TBrokerService::Validator, TBrokerService::F2Window, TBrokerService::Counter},
      FServerData(new TStringList) {}

// The services go before the application object that handed them out.
TBrokers::~TBrokers() {
  FF2Window.Clear();
  FValidator.Clear();
  FCounter.Clear();
  FAppObject.Clear();
  delete FSystemParams;
  delete FServerData;
}

// Null when there is no owner or the owner does not implement IBrokerOwner; each owner-dependent
// method below then falls back to a default.
IBrokerOwner* TBrokers::Form() const { return dynamic_cast<IBrokerOwner*>(Owner()); }

intptr_t TBrokers::OwnerHandle() const { return Form() ? Form()->FormWindowHandle() : 0; }

// Without an owner form, the workstation's code page number as text, for example "936";
// SystemCodePageText falls back the same way.
AnsiString TBrokers::InterfaceCodePage() const {
  return Form() ? Form()->InterfaceCodePage() : IntToStr(SystemCodePage());
}

AnsiString TBrokers::SystemCodePageText() const {
  return Form() ? Form()->SystemCodePageText() : IntToStr(SystemCodePage());
}

// Mode 0 without an owner form; mode 2 is the one that turns on GB-to-Big5 conversion here and
// traditional captions in ShowCodedDialog.
int TBrokers::LanguageMode() const { return Form() ? Form()->LanguageMode() : 0; }

AnsiString TBrokers::ForLanguage(const AnsiString& Text) const {
  return LanguageMode() == 2 ? LangGBToBig5(Text) : Text;
}

// Empty names are ignored both when storing and when reading; GetSystemParam then leaves Value as
// it was.
void TBrokers::SetSystemParam(const AnsiString& Name, const AnsiString& Value) {
  if (!Name.empty()) FSystemParams->SetValue(Name, Value);
}

void TBrokers::GetSystemParam(const AnsiString& Name, AnsiString& Value) const {
  if (!Name.empty()) Value = FSystemParams->Values(Name);
}

// Without an application object nothing is fetched and the answer is false. A service member that
// already holds an object is kept, so a second call only fills the gaps. An exception from any
// property read or from LoadProgramInfo beeps three times, is logged and gives false; services
// fetched before it stay assigned.
bool TBrokers::ConnectServices() {
  if (!HoldsObject(FAppObject)) return false;
  struct TServiceMember {
    TBrokerService Service;
    Variant TBrokers::*Member;
    const char* HostMember;
  };
  // Maps each service flag to the member it fills and to the host property that supplies it.
  static constexpr TServiceMember kServiceMembers[] = {
      {TBrokerService::Validator, &TBrokers::FValidator, "Com_Validator"},
      {TBrokerService::F2Window, &TBrokers::FF2Window, "Com_F2Window"},
      {TBrokerService::Counter, &TBrokers::FCounter, "Com_Counter"},
  };
  try {
    for (const TServiceMember& s : kServiceMembers) {
      if (FServices.Contains(s.Service) && !HoldsObject(this->*s.Member)) this->*s.Member = FAppObject.Get(s.HostMember);
    }
    // Needs the validator fetched by the loop, so it must come after it.
    LoadProgramInfo();
    return true;
  } catch (const std::exception& e) {
    for (int i = 0; i < 3; ++i) Beep();
    LogFailure("ConnectServices", ErrorText(e));
    return false;
  }
}

void TBrokers::LoadProgramInfo() {
  // Cleared first so that a failed lookup leaves the name empty; the other program fields keep
  // their earlier values in that case.
  FProgramName.clear();
  Variant info;
  // Asks the validator's CheckValue for table ADMMB, type "06", keyed by program code and
  // database; a false answer ends here.
  if (!CheckValue("ADMMB", "06", info, VarArrayOf({FProgramCode, FDatabase}))) return;
  if (!IsRow(info) || VarArrayHighBound(info.Deref(), 1) < VarArrayLowBound(info.Deref(), 1)) {
    LogFailure("ConnectServices", "the program information of " + FProgramCode + " is not a row");
    return;
  }
  const int32_t high = VarArrayHighBound(info.Deref(), 1);
  // The expected row is 0..8 or longer. A shorter or differently based row is logged but still
  // read by absolute index, a missing element giving ""; a row 0..5 therefore leaves the flag
  // false and the class 0.
  if (VarArrayLowBound(info.Deref(), 1) != 0 || high < 8)
    LogFailure("ConnectServices", "the program information of " + FProgramCode + " has elements " +
                                      IntToStr(VarArrayLowBound(info.Deref(), 1)) + ".." + IntToStr(high) +
                                      "; the missing ones are read as empty");
  FProgramName = ElementText(info, 0);
  FPrintFormat = ElementText(info, 1);
  FProgramInfo2 = ElementText(info, 2);
  FProgramInfo3 = ElementText(info, 3);
  FProgramInfo4 = ElementText(info, 4);
  FSignOffSetting1 = ElementText(info, 5);
  FSignOffSetting2 = ElementText(info, 6);
  FProgramFlag = ElementText(info, 7) == "Y";
  const AnsiString programClass = ElementText(info, 8);
  // Class letters W, E and Z give 1, 2 and 3; any other text, "" included, gives 0.
  FProgramClass = programClass == "W" ? 1 : programClass == "E" ? 2 : programClass == "Z" ? 3 : 0;
  // With a tenth element on a zero-based row and an interface code page of "437", element 9
  // replaces the program name.
  if (high > 8 && InterfaceCodePage() == "437") FProgramName = ElementText(info, 9);
}

bool TBrokers::LoadSystemParams() {
  if (!HoldsObject(FCounter)) return false;
  Variant company(FCompanyCode);
  // The company code goes by reference, as the counter's GetSysInfo takes it.
  Variant answer = FCounter.Invoke("GetSysInfo", Variant::ByRef(company));
  const Variant& d = answer.Deref();
  // An empty or null answer is a plain false, not logged.
  if (d.IsEmptyOrNull()) return false;
  // Names in row 0, values in row 1, one column per parameter from 0 on.
  if (VarArrayDimCount(d) != 2 || VarArrayLowBound(d, 1) != 0 || VarArrayHighBound(d, 1) < 1 ||
      VarArrayLowBound(d, 2) != 0) {
    LogFailure("LoadSystemParams", "the system parameters are not a [0..1, 0..n-1] array");
    return false;
  }
  // A high bound below 0 means no columns at all; for a [0..1, 0..2] answer, three parameters are
  // stored.
  const int32_t last = VarArrayHighBound(d, 2);
  if (last < 0) return false;
  // Column i stores name d[0,i] with value d[1,i]; a name that is an array or object reads as ""
  // and SetSystemParam skips it.
  for (int32_t i = 0; i <= last; ++i) SetSystemParam(TextOf(d.At({0, i})), TextOf(d.At({1, i})));
  return true;
}

int TBrokers::MaxRecordCount() const {
  // The server's MAX_RECORD, trimmed; absent or non-numeric text gives 0, and the clamp keeps
  // 0..40, so "100" gives 40 and "-5" gives 0.
  const int32_t count = StrToIntDef(Trim(FServerData->Values("MAX_RECORD")), 0);
  return std::clamp(count, 0, 40);
}

void TBrokers::PrepareValidator(const char* Operation) {
  // The owner form's product ID when there is one, else the host's.
  const int productID = Form() ? Form()->FormProductID() : GetProductID();
  // Each property is set in its own try, so a failing ProductID still lets BaseLimited be set;
  // failures are only logged, under the caller's operation name.
  try {
    FValidator.Set("ProductID", Variant(productID));
  } catch (const std::exception& e) {
    LogFailure(Operation, "ProductID: " + ErrorText(e));
  }
  try {
    FValidator.Set("BaseLimited", Variant(FServerData->Values("BaseLimited")));
  } catch (const std::exception& e) {
    LogFailure(Operation, "BaseLimited: " + ErrorText(e));
  }
}

// Shared by CheckValue and QueryData, Member being the validator's method name. Database and keys
// go by reference through local copies, so the caller's values stay untouched; Result goes by
// reference so the validator fills it. The answer is the validator's boolean; any exception is
// logged with table and type and gives false.
bool TBrokers::ValidatorCall(const char* Member, const AnsiString& Table, const AnsiString& TypeCode,
                             Variant& Result, const Variant& Keys) {
  if (!HoldsObject(FValidator)) return false;
  PrepareValidator(Member);
  try {
    Variant database(FDatabase);
    Variant keys(Keys);
    return FValidator
        .Invoke(Member, Table, TypeCode, Variant::ByRef(database), Variant::ByRef(keys), Variant::ByRef(Result))
        .AsBoolean();
  } catch (const std::exception& e) {
    LogFailure(Member, Table + "/" + TypeCode + ": " + ErrorText(e));
    return false;
  }
}

bool TBrokers::CheckValue(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const Variant& Keys) {
  return ValidatorCall("CheckValue", Table, TypeCode, Result, Keys);
}

bool TBrokers::QueryData(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const Variant& Keys) {
  return ValidatorCall("QueryData", Table, TypeCode, Result, Keys);
}

// Routes a named request through the counter's GETCOUNTER with the parameters and a [company,
// database] pair. Exceptions from Invoke are not caught here; SendToSignOff catches those met
// while inserting a job.
void TBrokers::ServerCall(const AnsiString& Name, const Variant& Params, Variant& Result) {
  if (!HoldsObject(FCounter)) {
    Result.Clear();
    return;
  }
  Variant name(Name);
  Variant params(Params);
  Variant answer =
      FCounter.Invoke("GETCOUNTER", Variant::ByRef(name), Variant::ByRef(params), VarArrayOf({FCompanyCode, FDatabase}));
  Result = std::move(answer);
}

void TBrokers::LookupProgramName(const AnsiString& ProgramCode, AnsiString& Name) {
  // The code itself stands as the name whenever no usable row comes back.
  Name = ProgramCode;
  Variant rows;
  ServerCall("SimpleSQL",
             VarArrayOf({"SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001=" + Quoted(ProgramCode),
                         "MB002,MB011,MB012,MB013", FDatabase, "N"}),
             rows);
  if (!IsRow(rows) || VarArrayHighBound(rows.Deref(), 1) < VarArrayLowBound(rows.Deref(), 1)) return;
  const Variant first = ElementAt(rows, 0);
  if (!IsRow(first)) {
    LogFailure("LookupProgramName", "the first row for " + ProgramCode + " is not a row");
    return;
  }
  // The first row's element 0 (MB002) is the name, or element 1 (MB011) when the interface code
  // page is "437".
  Name = ElementText(first, InterfaceCodePage() == "437" ? 1 : 0);
}

void TBrokers::QueryMaxSeq(TDataSet* DataSet, const AnsiString& Table, AnsiString& Seq, const Variant& Extra,
                           const AnsiString& Fields) {
  // "unKnow" is also the result of a false validator answer, not only of a failure.
  Seq = "unKnow";
  if (!HoldsObject(FValidator)) return;
  try {
    // Every name is followed by ",": the last token is empty.
    const int count = std::max(CountTokens(Fields, ",") - 1, 0);
    // A dataset is needed only when there are fields to read.
    if (count > 0 && !DataSet) throw Exception("no dataset for the fields " + Fields);
    Variant values = VarArrayCreate({0, count - 1});
    AnsiString rest = Fields;
    // Each value is the current record's field text, in the order the names appear in Fields.
    for (int i = 0; i < count; ++i) {
      AnsiString name;
      NextToken(rest, ",", name);
      values[i] = Variant(DataSet->FieldByName(name)->AsString());
    }
    PrepareValidator("QueryMaxSeq");
    Variant table(Table), fields(Fields), extra(Extra), program(FProgramCode), database(FDatabase), seq;
    if (FValidator
            .Invoke("QueryMaxSeq", Variant::ByRef(table), Variant::ByRef(fields), Variant::ByRef(values),
                    Variant::ByRef(extra), Variant::ByRef(program), Variant::ByRef(database), Variant::ByRef(seq))
            .AsBoolean()) {
      // An array or object answer is raised as a failure, so it is logged and leaves Seq as
      // "unKnow".
      if (seq.IsArray() || seq.IsDispatch()) throw Exception("the sequence answered is not a text");
      Seq = VarToStr(seq);
    }
  } catch (const std::exception& e) {
    LogFailure("QueryMaxSeq", Table + ": " + ErrorText(e));
    Seq = "unKnow";
  }
}

void TBrokers::LookupF2(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const AnsiString& Text1,
                        const AnsiString& Text2, const AnsiString& Text3, intptr_t Window, bool Flag2, bool Flag1,
                        const AnsiString& Text, const Variant& Keys) {
  // The owner's lookup mode picks the path: 1 collects a request for an external lookup control, 2
  // returns the answer that control left with the owner, and anything else, including mode 0
  // without an owner form, calls F2GetData.
  IBrokerOwner* form = Form();
  const uint8_t mode = form ? form->LookupMode() : 0;
  const AnsiString baseLimited = FServerData->Values("BaseLimited");
  if (mode == 1) {
    // The request of an external lookup control: collected, never sent.
    const bool withTexts = !Text3.empty();
    Variant request = VarArrayOf({Table, TypeCode, Keys, 1, Text, FDatabase, GetProductID(),
                                  withTexts ? Text3 : AnsiString(), withTexts ? Text2 : AnsiString(),
                                  withTexts ? Text1 : AnsiString(), baseLimited, AnsiString(), AnsiString(), "9"});
    if (form) form->SetLookupRequest(request);
    return;
  }
  if (mode == 2) {
    // Mode 2 can only come from an owner form, since mode is 0 without one, so form is set here.
    Result = form->LookupAnswer();
    return;
  }
  if (!HoldsObject(FF2Window)) {
    Result.Clear();
    return;
  }
  // True when the owner holds either of the two rights; always false without an owner form.
  auto right = [form](int a, int b) { return form && (form->HasRight(a) || form->HasRight(b)); };
  // The window is the explicit handle, or the owner's handle when Window is 0.
  Variant request = VarArrayOf({Table, TypeCode, Keys, Flag1, Text, FCompanyCode, FDatabase,
                                Variant(static_cast<long long>(Window != 0 ? Window : OwnerHandle())), 1, Flag2,
                                GetProductID(), Text3, Text2, Text1, baseLimited, right(33, 35), right(32, 34),
                                FAppObject, FUserCode});
  Variant answer = FF2Window.Invoke("F2GetData", Variant::ByRef(request));
  Result = std::move(answer);
}

void TBrokers::ShowInputDay(bool Flag, const AnsiString& DateText, AnsiString& Result) {
  Result.clear();
  if (!HoldsObject(FF2Window)) return;
  // The answer is read as text; an array or object in its place is logged and gives "".
  Result = AnswerText("ShowInputDay", FF2Window.Invoke("ShowInputDay", VarArrayOf({Flag, DateText, FDatabase})));
}

void TBrokers::GetPhrase(const AnsiString& Text, AnsiString& Result) {
  Result.clear();
  if (!HoldsObject(FF2Window)) return;
  Variant text(Text);
  const Variant answer = FF2Window.Invoke("GetPhrase2", FUserCode, FCompanyCode,
                                          Variant(static_cast<long long>(OwnerHandle())), Variant::ByRef(text));
  // GetPhrase2 writes the phrase back through text; a negative return leaves Result empty,
  // otherwise the rewritten text is read.
  if (answer.AsInteger() < 0) return;
  Result = AnswerText("GetPhrase", text);
}

void TBrokers::ShowCharacters(int Kind, bool Flag, const AnsiString& User, const AnsiString& Company,
                              intptr_t Window, Variant& Result) {
  if (!HoldsObject(FF2Window)) {
    Result.Clear();
    return;
  }
  // An empty user or company falls back to the session's codes; the window handle goes as decimal
  // text here, unlike the numeric handle other calls pass.
  Variant user(User.empty() ? FUserCode : User);
  Variant company(Company.empty() ? FCompanyCode : Company);
  Variant kind(Kind);
  Variant window(IntToStr(Window != 0 ? Window : OwnerHandle()));
  Variant answer = FF2Window.Invoke("ShowCharaters", Variant::ByRef(user), Variant::ByRef(company),
                                    Variant::ByRef(kind), Flag, Variant::ByRef(window));
  Result = std::move(answer);
}

void TBrokers::Calculate(const AnsiString& Text, AnsiString& Result) {
  Result.clear();
  if (!HoldsObject(FF2Window)) return;
  try {
    // On any exception the result is cleared, the error logged, and coded error 000032 shown with
    // a fixed text, converted by the owner's ToStorageText when there is an owner form.
    Variant text(Text);
    Result = AnswerText("Calculate", FF2Window.Invoke("GetCalcValue", Variant::ByRef(text),
                                     Variant(static_cast<long long>(OwnerHandle()))));
  } catch (const std::exception& e) {
    LogFailure("Calculate", ErrorText(e));
    Result.clear();
    const AnsiString update = "请更新F2WindowC.dll"_gb;
    ShowMessageCode("E", "000032", {Form() ? Form()->ToStorageText(update) : update});
  }
}

void TBrokers::GetMessageText(const AnsiString& MsgType, const AnsiString& Code, AnsiString& Text) {
  Text.clear();
  if (!HoldsObject(FAppObject)) return;
  // Without an application object Text stays empty; the catalogue is asked with the type letter
  // and code as given.
  const Variant answer = FAppObject.Invoke("GetMessage", MsgType, Code);
  // The catalogue is simplified Chinese: wide text becomes code page 936
  // whatever the workstation's code page, so that a traditional-Chinese
  // system loses no character before the box converts it.
  if (answer.Type() == varOleStr)
    Text = WideToAnsi(answer.AsWideString(), 936);
  else
    Text = AnswerText("GetMessageText", answer);
}

// The coded message:
// 1. the catalogue's text ("T" is asked as "E");
// 2. converted to traditional Chinese in language mode 2;
// 3. four blanks when the interface or the system code page is "950";
// 4. one blank, then the arguments formatted in;
// 5. for "T", CR LF and the question whether to go on;
// 6. the box of the type's kind and buttons;
// 7. the owner's AfterMessageBox after every box;
// 8. a declined "W" with AbortOnCancel unwinds the caller silently.
int16_t TBrokers::ShowMessageCode(const AnsiString& MsgType, const AnsiString& Code, std::span<const TVarRec> Args,
                                  int, bool AbortOnCancel, int DefaultButton) {
  AnsiString text;
  GetMessageText(MsgType == "T" ? AnsiString("E") : MsgType, Code, text);
  text = ForLanguage(text);
  if (InterfaceCodePage() == "950" || SystemCodePageText() == "950") text += "    ";
  text += " ";
  try {
    // A format failure is raised again as EConvertError naming the type and code, so a mismatched
    // argument list can be traced to its catalogue entry.
    text = Format(text, Args);
  } catch (const EConvertError& e) {
    throw EConvertError("Coded message " + MsgType + " " + Code + ": " + e.Message());
  }
  if (MsgType == "T") text += "\r\n" + ForLanguage("是否继续?"_gb);
  const int answer = ShowCodedDialog(text, MsgType, DefaultButton);
  if (IBrokerOwner* form = Form()) form->AfterMessageBox();
  if (MsgType == "W" && answer != mrOk && AbortOnCancel) Abort();
  // The box's modal result, narrowed to 16 bits.
  return static_cast<int16_t>(answer);
}

// The box: six more blanks unless the interface is simplified Chinese on a
// simplified system; the owner's caption; Chinese captions unless the
// interface is English; the default button first in tab order; Escape and
// the close button answer Cancel, or the only button of a box without one.
int TBrokers::ShowCodedDialog(const AnsiString& Text, const AnsiString& MsgType, int DefaultButton) {
  // The box kind comes from the type as given, so "T" keeps its own four-button row even though
  // its text was read as "E".
  const TMessageKind& kind = MessageKind(MsgType);
  const bool traditional = LanguageMode() == 2;
  AnsiString text = Text;
  // Language mode 0 on a system with code page "936" gets no padding; any other combination gets
  // six blanks.
  if (LanguageMode() != 0 || SystemCodePageText() != "936") text += "      ";

  // Created before the try; the catch frees and rethrows, and the normal path frees after the box
  // closes.
  TMessageForm* dialog = CreateMessageDialog(text, kind.Kind, kind.Buttons);
  int result = mrCancel;
  try {
    if (IBrokerOwner* form = Form()) dialog->SetCaption(form->FormCaption());
    const std::vector<TButton*> buttons = DialogButtons(dialog);
    // DefaultButton counts only when it is a button value up to mbHelp that the box shows;
    // otherwise OK becomes default when present, else the first button. A "D" box (Yes, No,
    // Cancel) asked for mbOK defaults to its first button.
    const bool defaultOnBox = DefaultButton >= 0 && DefaultButton <= static_cast<int>(TMsgDlgBtn::mbHelp) &&
                              kind.Buttons.Contains(static_cast<TMsgDlgBtn>(DefaultButton));
    const AnsiString defaultName = defaultOnBox ? ButtonName(static_cast<TMsgDlgBtn>(DefaultButton))
                                   : kind.Buttons.Contains(TMsgDlgBtn::mbOK) ? AnsiString("OK")
                                                                              : buttons.front()->Name();
    // Escape goes to Cancel when present, else to the first button, which for "E" and "I" boxes is
    // the lone OK.
    const AnsiString escapeName = kind.Buttons.Contains(TMsgDlgBtn::mbCancel) ? AnsiString("Cancel")
                                                                               : buttons.front()->Name();
    int escapeResult = mrCancel;
    for (TButton* button : buttons) {
      if (InterfaceCodePage() != "437") {
        const AnsiString caption = ButtonCaption(button->Name());
        button->SetCaption(traditional ? LangGBToBig5(caption) : caption);
      } else {
        // An English interface keeps English buttons on a Chinese system.
        button->SetCaption(EnglishButtonCaption(button->Name()));
      }
      button->SetDefault(button->Name() == defaultName);
      // The default button takes tab order 0 so that it holds the focus when the box opens.
      if (button->Default()) button->SetTabOrder(0);
      button->SetCancel(button->Name() == escapeName);
      // Keeps the cancel button's modal result to stand in for closes that no button made.
      if (button->Cancel()) escapeResult = button->ModalResult();
    }
    dialog->Font()->SetName("SimSun");
    dialog->Font()->SetCharset(traditional ? CHINESEBIG5_CHARSET : GB2312_CHARSET);

    result = dialog->ShowModal();
    const bool onBox = std::any_of(buttons.begin(), buttons.end(),
                                   [result](TButton* b) { return b->ModalResult() == result; });
    // A result no button carries, as from the close box, becomes the escape button's result;
    // closing an "I" box thus answers mrOk.
    if (!onBox) result = escapeResult;
  } catch (...) {
    dialog->Free();
    throw;
  }
  dialog->Free();
  return result;
}

int TBrokers::RunProgram(const AnsiString& ProgramCode, const Variant& Param, bool ShowErrors, Variant& Output,
                         const Variant& Options) {
  // -1 without an application object. ExecWork receives [user, company, program, owner handle],
  // the given options or [0, 4, empty] when none are given, and mode 2, and fills Output by
  // reference after it is cleared.
  if (!HoldsObject(FAppObject)) return -1;
  Variant target =
      VarArrayOf({FUserCode, FCompanyCode, ProgramCode, Variant(static_cast<long long>(OwnerHandle()))});
  Variant options = Options.IsEmptyOrNull() ? VarArrayOf({0, 4, Variant()}) : Options;
  Variant param(Param);
  Variant mode(2);
  Output.Clear();
  const int rc = FAppObject
                     .Invoke("ExecWork", Variant::ByRef(target), Variant::ByRef(param), Variant::ByRef(options),
                             Variant::ByRef(mode), Variant::ByRef(Output))
                     .AsInteger();
  if (ShowErrors && rc < 0) {
    // A negative code picks kRunErrors[-rc-1]: -1 is the first entry and -7 the last; lower codes
    // format an empty text. The looked-up program name is formatted in and the result shown
    // through coded error 000032.
    const int index = -rc - 1;
    AnsiString text = index < static_cast<int>(std::size(kRunErrors)) ? GB(kRunErrors[index]) : AnsiString();
    AnsiString name;
    LookupProgramName(ProgramCode, name);
    ShowMessageCode("E", "000032", {Format(ForLanguage(text), {ForLanguage(name)})});
  }
  return rc;
}

void TBrokers::RunTask(const Variant& Target, const Variant& Value, Variant& Output) {
  if (!HoldsObject(FAppObject)) {
    Output.Clear();
    return;
  }
  // Sends options [6, 0, Value], an empty parameter and mode 0; the return code is ignored, Output
  // is filled by reference, and exceptions reach the caller.
  Variant target(Target);
  Variant options = VarArrayOf({6, 0, Value});
  FAppObject.Invoke("ExecWork", Variant::ByRef(target), Variant(), Variant::ByRef(options), 0,
                    Variant::ByRef(Output));
}

bool TBrokers::SendToSignOff(int Kind, const Variant& Param) {
  // Only kind 1 with a counter is handled; any exception while building or sending the job,
  // including the refusals InsertSignOffJob raises after its box, is logged and gives false.
  if (Kind != 1 || !HoldsObject(FCounter)) return false;
  try {
    InsertSignOffJob(Param);
    return true;
  } catch (const std::exception& e) {
    LogFailure("SendToSignOff", ErrorText(e));
    return false;
  }
}

// Builds the job row and its outer row, hands them to "INSERTSGJOB" and
// shows the counter's answer; raises for every outcome but success.
void TBrokers::InsertSignOffJob(const Variant& Param) {
  const Variant& p = Param.Deref();
  // -1 unless the parameter is a zero-based row; only 14 elements (0..13) or 16 (0..15) are
  // accepted.
  const int32_t high = IsRow(p) && VarArrayLowBound(p, 1) == 0 ? VarArrayHighBound(p, 1) : -1;
  if (high != 13 && high != 15) throw Exception("the sign-off parameters must have 14 or 16 elements");
  // "SP8" when the first sign-off setting contains the § sign, else "SP7".
  const AnsiString version = AnsiPos(WideToAnsi(u"§"), FSignOffSetting1) > 0 ? "SP8" : "SP7";

  // Seventeen elements: session user, company and program; the text of p[1] and p[2]; p[0]; p[3];
  // p[4]..p[11] at 7..14; and the parameter's last two elements at 15 and 16, that is p[12] and
  // p[13] for 14 elements or p[14] and p[15] for 16.
  Variant job = VarArrayCreate({0, 16});
  job[0] = FUserCode;
  job[1] = FCompanyCode;
  job[2] = FProgramCode;
  job[3] = TextOf(p[1]);
  job[4] = TextOf(p[2]);
  job[5] = p[0];
  job[6] = p[3];
  for (int32_t i = 4; i <= 11; ++i) job[i + 3] = p[i];
  job[15] = high == 13 ? p[12] : p[14];
  job[16] = high == 13 ? p[13] : p[15];

  // The outer row has 12 elements, or 14 when the 16-element form adds p[12] and p[13] just before
  // the version.
  Variant outer = high == 13 ? VarArrayOf({FCompanyCode, FProgramCode, p[6], FUserCode, job, "N", "", Variant::Null(),
                                           Variant::Null(), "", "936", version})
                             : VarArrayOf({FCompanyCode, FProgramCode, p[6], FUserCode, job, "N", "", Variant::Null(),
                                           Variant::Null(), "", "936", p[12], p[13], version});
  Variant answer;
  // The outer row is wrapped in a one-element array as the request's parameters.
  ServerCall("INSERTSGJOB", VarArrayOf({outer}), answer);
  const Variant& a = answer.Deref();
  // A non-numeric answer counts as -1 and reaches the default case.
  const int code = a.IsNumeric() ? a.AsInteger() : -1;
  switch (code) {
    case 0:
      ShowMessageCode("I", "200007", {});
      return;
    case 1:
      ShowMessageCode("E", "200128", {});
      throw Exception("INSERTSGJOB refused the job (1)");
    case 2:
      ShowMessageCode("E", "200129", {});
      throw Exception("INSERTSGJOB refused the job (2)");
    default:
      throw Exception("UnDefined Error from Counter");
  }
}

int TBrokers::GetProductID() {
  // 3 both without an application object and when reading the host's ProductID fails.
  if (!HoldsObject(FAppObject)) return 3;
  try {
    return FAppObject.Get("ProductID").AsInteger();
  } catch (const std::exception& e) {
    LogFailure("GetProductID", ErrorText(e));
    return 3;
  }
}
