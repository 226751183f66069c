// TdmBase: the data module with a main dataset.
//
// cdsMain holds the program's head records from the provider the program
// names; it is opened from the server's table description (keys, select
// lists, packet size), its new and edited records are stamped, its posts
// pass the form's required-field check and every scroll tells the form.
// TdmBase also checks the server's base-data permissions of detail records
// and attaches currency-dependent number formats.
#pragma once

#include <map>
#include <memory>

#include "module/data/RozudorCD.h"

class TStringList;

// The decimals of one currency (a row of CMSMF).
struct TCurrencySetting {
  AnsiString Code;
  int PriceDecimals = 0;
  int MoneyDecimals = 0;
  int UnitCostDecimals = 0;
  int CostsAmountDecimals = 0;
};

enum TCurrencyDigitType { cdtPrice, cdtMoney, cdtUnitCost, cdtCostsAmount };

class TdmBase : public VudIvarida {
 public:
  explicit TdmBase(TComponent* Owner);
  ~TdmBase() override;

  // ---- virtual operations, in slot order after VudIvarida's
  virtual bool IsLocalServer();
  // Replaces KeyFields when Text differs from it ignoring case.
  virtual void SetKeyFields(const AnsiString& Text);
  virtual void SetSelectFields(const AnsiString& Text);
  virtual void SetDetailSelect(const AnsiString& Text);
  virtual void PrepareData();
  virtual void LoadNumberFieldDefs(const AnsiString& Table);
  virtual void ApplyCurrencyFormats(const AnsiString& Key, TField* CurrencyField, const AnsiString& Code);
  virtual void WatchCurrencyField(TField* Field);
  // True when the server allows every record of DataSet; otherwise Keys is
  // "ALL" or up to four refused key texts separated by ";" (";..." when
  // there are more).
  virtual bool CheckBaseLimitedRecords(TDataSet* DataSet, const AnsiString& Prefix, AnsiString& Keys);
  virtual bool CanModifyRecord();
  // ---- dispatched
  bool OpenMainData() override;
  // Every audit column of the head shown and read-only, or hidden and
  // writable by the program.
  virtual void ShowAuditColumns(bool Visible);

  // The head packet size: "MAX_RECORD", at most 40; 20 when it is missing,
  // not a number or not positive.
  int MainPacketSize() const;
  void LoadNumberDisplaySettings();
  void WatchCurrencyFields();
  // Decimals of a currency for a digit type; -1 for an unknown code.
  int CurrencyDecimals(const AnsiString& Code, TCurrencyDigitType Type);
  void NumberFieldSetText(TField* Sender, const AnsiString& Text);
  void MoneyFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);
  void QuantityFieldGetText(TField* Sender, AnsiString& Text, bool DisplayText);

  // ---- cdsMain events
  // (virtual: the levels below add to them; the events dispatch.)
  virtual void cdsMainNewRecord(TDataSet* DataSet);
  virtual void cdsMainAfterEdit(TDataSet* DataSet);
  virtual void cdsMainBeforePost(TDataSet* DataSet);
  virtual void cdsMainBeforeScroll(TDataSet* DataSet);
  virtual void cdsMainAfterScroll(TDataSet* DataSet);
  virtual void cdsMainAfterOpen(TDataSet* DataSet);
  virtual void cdsMainBeforeOpen(TDataSet* DataSet);

  TClientDataSet* cdsMain = nullptr;
  TDataSource* dsMain = nullptr;
  TClientDataSet* cdsMainColor = nullptr;
  TDataSource* dsMainColor = nullptr;

  AnsiString KeyFields;
  AnsiString SelectFields;
  AnsiString DetailSelectFields;
  AnsiString DetailJoin;
  AnsiString MainTable;
  int RecordCount = 0;
  bool FetchOnScroll = true;
  TStringList* NumberFieldDefs = nullptr;
  bool MoneyFieldAutoZero = true;
  bool MoneyFieldThousand = true;
  bool QuantityFieldAutoZero = true;
  bool QuantityFieldThousand = true;
  TStringList* CurrencyFieldSettings = nullptr;
  std::map<AnsiString, TCurrencySetting> CurrencyCache;

 protected:
  void LogProgramError(const AnsiString& Text) const;
  // Shows (and protects) or hides the audit columns of DataSet.
  static void ShowAuditColumnsOf(TDataSet* DataSet, bool Visible);
  AnsiString ProgramCode() const;

 private:
  void CurrencyFieldChange(TField* Sender);
  AnsiString NumberText(TField* Sender, bool Thousand, bool AutoZero, bool Round) const;
  void ReadAllowedKeys(const Variant& Answer, TDataSet* DataSet, const AnsiString& KeyList, AnsiString& Keys,
                       bool& Allowed);

  std::map<const TField*, int> FFieldDecimals;
};
