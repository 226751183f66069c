// VudIvarida: the root of every program's data module.
//
// It owns the connections to the application server (MIDAS) and to the
// lookup server (scLookUpData), the saved-scheme dataset, the server's date,
// the audit columns with their stamping and the record version FLAG, key
// conditions, and the one library of field handlers that keeps dates,
// times, months, periods and durations as short digit text and shows them
// in the installation's date layout.
//
// The data module reaches the form that owns it only through
// IDataModuleOwner, and the host's services only through the server broker
// the form hands it. Everything runs on the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/net/SocketConnection.h"
#include "platform/ui/Forms.h"

class TBrokers;

// What a data module needs of its form. The forms implement it; a data
// module without an owner behaves as under a browsing form that checks
// nothing and shows nothing.
class IDataModuleOwner {
 public:
  virtual ~IDataModuleOwner();

  // The required-field check before a post; false abandons the post.
  virtual bool CheckRequired(TDataSet* DataSet) = 0;
  // The form's reaction to a new current record of the head.
  virtual void AfterRecordChange(TDataSet* DataSet) = 0;
  // The form's line-change handling (status fields of the current line).
  virtual void BodyRecordChanged() = 0;
  // A new line has been started and initialised.
  virtual void BodyLineStarted() {}
  // 0 browsing, 1 editing, 2 adding.
  virtual int EditState() const = 0;
  virtual void SetStatusPanel(int Index, const AnsiString& Text) = 0;
  // Whether the head page control shows its browse page; whether the line
  // page control is visible and whether it shows its browse page.
  virtual bool HeadOnBrowsePage() const = 0;
  virtual bool BodyPagesVisible() const = 0;
  virtual bool BodyOnBrowsePage() const = 0;
  // Whether the head grid has the current record selected.
  virtual bool HeadRowSelected() const = 0;
  // Whether clicking a column title sorts the head, the lines.
  virtual bool HeadSortAllowed() const = 0;
  virtual bool BodySortAllowed() const = 0;
  // A message box with the error icon.
  virtual void ErrorBox(const AnsiString& Text, const AnsiString& Title) = 0;
  // Text of the database converted for the interface, and back.
  virtual AnsiString ToDisplayText(const AnsiString& Text) const = 0;
  virtual AnsiString ToStorageText(const AnsiString& Text) const = 0;
  // The interface code page ("936", "950" or "437").
  virtual AnsiString InterfaceCodePage() const = 0;
  // The number the server gave the document being added, for re-reading it.
  virtual AnsiString NewDocumentNumber() const = 0;
  // Fields of the lines whose value a new line takes from the last line.
  virtual std::vector<AnsiString> CarryDownFields() const = 0;
  // The default values of the form settings document for a new record of
  // DataSet (the head's, or the line grid's).
  virtual void ApplySettingsDefaults(TDataSet* DataSet) = 0;
  // The pending line rules of user-defined fields, after the head posted.
  virtual void ApplyPendingBodyRules() = 0;
  // The colour rules of the form (all off in a form without them).
  virtual bool ColourManaged() const = 0;
  virtual void OpenColourData() = 0;
  virtual void OpenColourDataForRecord() = 0;
};

// A user-defined field rule: its code, its target field and its source
// fields, in order.
struct TUDFRule {
  AnsiString Code;
  AnsiString TargetField;
  std::vector<AnsiString> SourceFields;
};

class VudIvarida : public TDataModule {
 public:
  explicit VudIvarida(TComponent* Owner);
  ~VudIvarida() override;

  // ---- virtual operations, in slot order
  virtual void InitNewRecord();
  virtual void StampAuditColumns(TDataSet* DataSet);
  // ---- dispatched operations
  virtual bool OpenMainData();
  virtual bool ConnectToServer();
  virtual bool ConnectLookupServer();
  virtual bool ApplyDataSet(TClientDataSet* DataSet);
  virtual void OpenNestedDataSets();

  // ---- set by the form before it connects
  void SetOwnerForm(IDataModuleOwner* Form) { FForm = Form; }
  IDataModuleOwner* OwnerForm() const { return FForm; }
  void SetBroker(TBrokers* Broker) { FBroker = Broker; }
  TBrokers* Broker() const { return FBroker; }
  // DateFormat := "SYS001" (1 when missing or not a number) and
  // DateSeparator := "SYS002", from the broker.
  void LoadDateSettings();

  int DateFormat = 1;
  AnsiString DateSeparator = "/";
  Variant AppServer;
  AnsiString ServerToday;
  bool SendUserFlag = true;

  // ---- connection and server values
  void RefreshServerToday();
  // A server value of SvrData ("" when absent).
  AnsiString ServerValue(const AnsiString& Name) const;
  // A system parameter of the broker ("" when absent).
  AnsiString SystemParam(const AnsiString& Name) const;

  // ---- audit columns and record version
  static bool IsAuditColumn(std::string_view Name);
  bool SettleFlags(TDataSet* DataSet, bool Nested);
  // After a save the server did not take: every pending record's FLAG back
  // to the negative version it was stamped with.
  void UnsettleFlags(TDataSet* DataSet);
  // The stamp of an edited record: minus the next version after the one
  // read from the server (Current when the record holds no read value).
  static int PendingVersion(TField* Flag, int Current);
  void FillNullDefaults(TDataSet* DataSet);
  void LabelAuditColumns(TDataSet* DataSet);
  // Terms "TABLE.FIELD=value" joined by " and " (see the source).
  void BuildKeyCondition(TDataSet* DataSet, const AnsiString& KeyFields, AnsiString& Where,
                         const AnsiString& TableAlias, const AnsiString& AliasFields);
  // A field's stored text as an SQL literal: quoted with doubled quotes,
  // unless the field holds a number, a date or binary data.
  static AnsiString SqlLiteral(const TField* Field);
  static AnsiString QuotedSql(const AnsiString& Text);

  // ---- field handlers: dates and the like
  void DateFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void DateFieldSetText(TField* Sender, const AnsiString& Text);
  void DateFieldValidate(TField* Sender);
  AnsiString DateFieldEditMask() const;
  // Text in the shape of the date mask with some digit positions filled and
  // others left blank.
  bool HasUnfilledDatePosition(const AnsiString& Text) const;
  static bool HasNonZeroDigit(const AnsiString& Text);
  void TimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void TimeFieldSetText(TField* Sender, const AnsiString& Text);
  void TimeFieldValidate(TField* Sender);
  AnsiString TimeFieldEditMask() const { return "99:99;1; "; }
  void DayFieldSetText(TField* Sender, const AnsiString& Text);
  void DayFieldValidate(TField* Sender);
  AnsiString DayFieldEditMask() const { return "99;1; "; }
  void MonthFieldSetText(TField* Sender, const AnsiString& Text);
  void MonthFieldValidate(TField* Sender);
  AnsiString MonthFieldEditMask() const { return "99;1; "; }
  void MDFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void MDFieldSetText(TField* Sender, const AnsiString& Text);
  void MDFieldValidate(TField* Sender);
  AnsiString MDFieldEditMask() const;
  void YMFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void YMFieldSetText(TField* Sender, const AnsiString& Text);
  void YMFieldValidate(TField* Sender);
  AnsiString YMFieldEditMask() const;
  void YearFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void YearFieldSetText(TField* Sender, const AnsiString& Text);
  AnsiString YearFieldEditMask() const;
  void SecondFldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void SecondFldSetText(TField* Sender, const AnsiString& Text);
  AnsiString SecondFieldEditMask() const { return "9999:99:99;1; "; }
  void PercentFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void PercentFieldSetText(TField* Sender, const AnsiString& Text);
  AnsiString PercentFieldEditMask() const { return "###.##%;1; "; }
  static AnsiString NumberFieldDisplayFormat(int Decimals);
  static AnsiString NumberFieldEditFormat() { return "##0.#######"; }
  void DateTimeFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void DOGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void DOSetText(TField* Sender, const AnsiString& Text);
  // What to store when the user typed Typed over the display of Stored (a
  // text of StoredCodePage).
  AnsiString EditedStorageText(const AnsiString& Stored, const AnsiString& Typed, unsigned StoredCodePage) const;

  // ---- lookup on typing and existence checks
  void CostFieldSetText(TField* Field, const AnsiString& Text, const Variant& Keys = Variant(),
                        const AnsiString& TypeCode = "66", const AnsiString& Table = "ACTMA");
  void CustomerFieldSetText(TField* Field, const AnsiString& Text);
  void ProviderFieldSetText(TField* Field, const AnsiString& Text, const AnsiString& TypeCode);
  void BarCodeFieldSetText(TField* Field, const AnsiString& Text, const Variant& Keys = Variant(),
                           const AnsiString& TypeCode = "63", const AnsiString& Table = "INVMB");
  bool CheckCode(TField* Field, const AnsiString& Table, const AnsiString& Mode, const Variant& Keys,
                 const AnsiString& TypeCode, Variant& Values);
  bool CheckCodeQuietly(TField* Field, const AnsiString& Table, const Variant& Keys, const AnsiString& TypeCode,
                        Variant& Values);
  bool GetCodeRow(TField* Field, const AnsiString& Table, const Variant& Keys, const AnsiString& TypeCode,
                  Variant& Row);
  void AttachTextConversion();

  // ---- components
  TSimpleObjectBroker* SOB = nullptr;
  TSocketConnection* MIDAS = nullptr;
  TClientDataSet* cdsSaveCondition = nullptr;
  TSocketConnection* scLookUpData = nullptr;

  // The client datasets and data sources the data module owns, in creation
  // order.
  const std::vector<TClientDataSet*>& DataSets() const { return FDataSets; }
  const std::vector<TDataSource*>& DataSources() const { return FDataSources; }
  TClientDataSet* FindDataSet(std::string_view Name) const;
  // The provider server of MIDAS (null while not connected).
  TProviderServer* RemoteServer() const { return FRemoteServer.get(); }

 protected:
  TClientDataSet* AddDataSet(const AnsiString& Name);
  TDataSource* AddDataSource(const AnsiString& Name, TDataSet* DataSet);
  // The coded message of type "E" followed by the silent abort.
  [[noreturn]] void Stop(const AnsiString& Code);
  // Shows a coded message through the broker; answers the box's result.
  int ShowMessageCode(const AnsiString& Type, const AnsiString& Code, const std::vector<AnsiString>& Args = {});
  // A text of this data module's language section (Default when none).
  AnsiString LangText(const AnsiString& Section, const AnsiString& Name, const AnsiString& Default) const;
  void LogError(const AnsiString& Name, const AnsiString& Text) const;
  AnsiString ToDisplayText(const AnsiString& Text) const;
  AnsiString ToStorageText(const AnsiString& Text) const;
  int EditState() const { return FForm ? FForm->EditState() : 0; }
  // Reads the settings file and opens MIDAS (in process for the local
  // address).
  void OpenConnection(TSocketConnection* Connection, const AnsiString& ProgId);

  IDataModuleOwner* FForm = nullptr;
  TBrokers* FBroker = nullptr;

 private:
  void LookupOnTyping(TField* Field, const AnsiString& Text, const AnsiString& Param, bool BarCode,
                      Variant Keys, const AnsiString& TypeCode, const AnsiString& Table);
  using TRecordStep = std::function<void(TDataSet*)>;
  // Step on the current record of DataSet after the records nested in it;
  // for nested lines (with Nested) on every line, last to first, with the
  // events detached and the pending line posted first.
  void ForEachRecord(TDataSet* DataSet, bool Nested, const TRecordStep& Step);
  void ForEachNestedOf(TDataSet* DataSet, const TRecordStep& Step);
  void SettleRecord(TDataSet* DataSet);
  void UnsettleRecord(TDataSet* DataSet);

  std::vector<TClientDataSet*> FDataSets;
  std::vector<TDataSource*> FDataSources;
  std::unique_ptr<TProviderServer> FRemoteServer;
};

// Whether a dataset is being edited or inserted.
bool IsEditing(const TDataSet* DataSet);
