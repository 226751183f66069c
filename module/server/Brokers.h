// The server broker: the module's one gateway to the host's services.
//
// Every form owns exactly one broker (the form is its owner) and hands the
// same broker to its data module. The broker holds the login context, the
// host's application object and the three services obtained from it
// (validator, lookup window, counter), the system parameters and the server
// values, and wraps each host service in one operation with fixed argument
// shapes. ShowMessageCode shows the host's coded messages.
//
// Services are automation objects invoked by member name. Every operation
// first checks that its service holds an object; when it does not, it
// answers its empty value and calls nothing. Errors that an operation
// survives are written to the alert log under the tag "Brokers-" + the
// operation; every other error passes on to the caller unchanged.
//
// Texts are byte strings in the system code page, except the message texts
// of the host's catalogue, which are code page 936 (the catalogue's own page)
// until the box converts them for the interface language.
//
// Single-threaded: every call runs on the user-interface thread and blocks
// until the host answers.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "platform/automation/Variant.h"
#include "platform/sys/Format.h"
#include "platform/ui/Classes.h"

class TDataSet;
class TStringList;

// What the broker needs of the form that owns it, and nothing more. A broker
// whose owner does not implement it works with a form of no caption, window
// handle 0, no rights, lookup mode 0 and the system code page as interface.
class IBrokerOwner {
 public:
  virtual ~IBrokerOwner();

  virtual AnsiString FormCaption() const = 0;
  virtual intptr_t FormWindowHandle() = 0;
  // The host's product identifier as the form read it (3 when unreadable).
  virtual int FormProductID() const = 0;
  // Whether the form's rights set holds element Right (0-63).
  virtual bool HasRight(int Right) const = 0;
  // 0 normal, 1 collecting a lookup request, 2 delivering a lookup answer.
  virtual uint8_t LookupMode() const = 0;
  virtual void SetLookupRequest(const Variant& Request) = 0;
  virtual Variant LookupAnswer() const = 0;
  // "936", "950" or "437".
  virtual AnsiString InterfaceCodePage() const = 0;
  // The workstation's code page as text ("936", "950", ...).
  virtual AnsiString SystemCodePageText() const = 0;
  // 0 simplified, 2 traditional Chinese interface (others as the converter
  // defines them).
  virtual int LanguageMode() const = 0;
  // A text of the module converted for the database.
  virtual AnsiString ToStorageText(const AnsiString& Text) const = 0;
  // Runs after every coded message box.
  virtual void AfterMessageBox() = 0;
};

enum class TBrokerService { Validator, F2Window, Counter };
using TBrokerServices = TSet<TBrokerService>;

class TBrokers : public TComponent {
  VEL_PUBLISHED
 public:
  // Both lists empty, all three services to be obtained, no application
  // object yet.
  explicit TBrokers(TComponent* Owner);
  ~TBrokers() override;

  void SetSystemParam(const AnsiString& Name, const AnsiString& Value);
  // An empty Name leaves Value untouched; an absent name gives "". Names
  // are compared without regard to case.
  void GetSystemParam(const AnsiString& Name, AnsiString& Value) const;

  // Obtains the missing services of FServices from the application object
  // and loads the program information. False without an application object;
  // any error beeps three times, is logged and answers false.
  bool ConnectServices();
  // The counter's system parameters; false without a counter or when it
  // answers nothing usable.
  bool LoadSystemParams();

  AnsiString GetProgramName() const { return FProgramName; }
  AnsiString GetPrintFormat() const { return FPrintFormat; }
  AnsiString GetProgramInfo23() const { return FProgramInfo2 + ";" + FProgramInfo3; }
  // The server value "MAX_RECORD" kept within 0..40 (0 when missing or not a
  // number).
  int MaxRecordCount() const;

  // The validator's check: true when found, Result = the answer row. Any
  // error (logged) or a missing validator answers false.
  bool CheckValue(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const Variant& Keys);
  // The same with the validator's QueryData (Result = a row set).
  bool QueryData(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const Variant& Keys);
  // A named server function of the counter; Result unassigned without one.
  void ServerCall(const AnsiString& Name, const Variant& Params, Variant& Result);
  // The program's name (its English name under interface "437"); Name stays
  // ProgramCode when the server knows no such program.
  void LookupProgramName(const AnsiString& ProgramCode, AnsiString& Name);
  // The next sequence text for the current values of the fields listed in
  // Fields (each name followed by ","); "unKnow" on any failure.
  void QueryMaxSeq(TDataSet* DataSet, const AnsiString& Table, AnsiString& Seq, const Variant& Extra,
                   const AnsiString& Fields);
  // The lookup window, as the owner's lookup mode decides: opened (0), its
  // request stored in the owner (1), or the owner's answer delivered (2).
  // Window 0 stands for the owner form's window.
  void LookupF2(const AnsiString& Table, const AnsiString& TypeCode, Variant& Result, const AnsiString& Text1,
                const AnsiString& Text2, const AnsiString& Text3, intptr_t Window, bool Flag2, bool Flag1,
                const AnsiString& Text, const Variant& Keys);
  void ShowInputDay(bool Flag, const AnsiString& DateText, AnsiString& Result);
  // A phrase chosen from Text; "" when the user cancelled.
  void GetPhrase(const AnsiString& Text, AnsiString& Result);
  // An empty User or Company stands for the login's, Window 0 for the owner
  // form's window.
  void ShowCharacters(int Kind, bool Flag, const AnsiString& User, const AnsiString& Company, intptr_t Window,
                      Variant& Result);
  // The calculator; a failing call shows the coded message E 000032 asking
  // for a newer lookup-window component and gives "".
  void Calculate(const AnsiString& Text, AnsiString& Result);
  // The catalogue's text of a coded message as code page 936 bytes; "" with
  // no application object.
  void GetMessageText(const AnsiString& MsgType, const AnsiString& Code, AnsiString& Text);

  // Shows a coded message (see the unit's source for the steps) and answers
  // the box's result (1 OK, 2 Cancel, ... 10 Yes to all). A declined "W"
  // with AbortOnCancel raises the silent abort. Placeholders that do not
  // match Args raise EConvertError naming type and code, and show no box.
  // CodePage is accepted for the callers' sake and not used.
  int16_t ShowMessageCode(const AnsiString& MsgType, const AnsiString& Code, std::span<const TVarRec> Args,
                          int CodePage = 936, bool AbortOnCancel = false, int DefaultButton = 2);
  int16_t ShowMessageCode(const AnsiString& MsgType, const AnsiString& Code, std::initializer_list<TVarRec> Args,
                          int CodePage = 936, bool AbortOnCancel = false, int DefaultButton = 2) {
    return ShowMessageCode(MsgType, Code, std::span<const TVarRec>(Args.begin(), Args.size()), CodePage,
                           AbortOnCancel, DefaultButton);
  }

  // Runs another program through the host; answers the host's code (0
  // success, -1 without an application object). With ShowErrors a negative
  // code is shown as E 000032 naming the program.
  int RunProgram(const AnsiString& ProgramCode, const Variant& Param, bool ShowErrors, Variant& Output,
                 const Variant& Options);
  // A host task (printing) for Target with the task value Value.
  void RunTask(const Variant& Target, const Variant& Value, Variant& Output);
  // Sends a document into the sign-off flow (Kind 1; Param with high bound 13
  // or 15). True when the counter accepted the job.
  bool SendToSignOff(int Kind, const Variant& Param);
  // The host's product identifier; 3 when it cannot be read.
  int GetProductID();

  AnsiString FProgramCode;
  AnsiString FUserCode;
  AnsiString FUserGroup;
  AnsiString FCompanyCode;
  AnsiString FDatabase;
  AnsiString FProgramInfo4;
  AnsiString FSignOffSetting2;
  AnsiString FSignOffSetting1;
  AnsiString FProgramName;
  AnsiString FPrintFormat;
  AnsiString FProgramInfo2;
  AnsiString FProgramInfo3;
  TStringList* FSystemParams = nullptr;
  TBrokerServices FServices;
  Variant FAppObject;
  Variant FF2Window;
  Variant FValidator;
  Variant FCounter;
  TStringList* FServerData = nullptr;
  bool FProgramFlag = false;
  uint8_t FProgramClass = 0;

 private:
  IBrokerOwner* Form() const;
  intptr_t OwnerHandle() const;
  AnsiString InterfaceCodePage() const;
  AnsiString SystemCodePageText() const;
  int LanguageMode() const;
  // Text converted to traditional Chinese in language mode 2.
  AnsiString ForLanguage(const AnsiString& Text) const;
  bool ValidatorCall(const char* Member, const AnsiString& Table, const AnsiString& TypeCode, Variant& Result,
                     const Variant& Keys);
  void PrepareValidator(const char* Operation);
  void LoadProgramInfo();
  int ShowCodedDialog(const AnsiString& Text, const AnsiString& MsgType, int DefaultButton);
  void InsertSignOffJob(const Variant& Param);
};
