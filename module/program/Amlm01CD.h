// TdmAmlm01: the data module of the approved-manufacturer program.
//
// The head is an inventory item (never changed here) and its lines are the
// item's approved manufacturers: supplier, approved model, approval and
// main-source flags, approval document, sample/effective/expiry dates and a
// remark. The lines refuse unknown or unapproved suppliers and a second line
// with the same supplier and model; approving or withdrawing a line dates it.
#pragma once

#include "module/data/DoubleCD.h"

class TdmAmlm01 : public TdmDouble {
 public:
  explicit TdmAmlm01(TComponent* Owner);

  // Approved, not the main source, sampled today (and, through the approval,
  // effective today).
  void InitBodyRecord() override;
  // Refuses a line whose supplier and model another line of the item holds:
  // changing the supplier alone never runs the model's check.
  bool RejectBodyPost() override;

  void cdsBody1MH002SetText(TField* Sender, const AnsiString& Text);
  void cdsBody1MH002Validate(TField* Sender);
  void cdsBody1MH003Validate(TField* Sender);
  void cdsBody1MH004Validate(TField* Sender);
  void cdsBody1AfterScroll(TDataSet* DataSet);
  void cdsBody1AfterCancel(TDataSet* DataSet);

  // The local clock's date as "yyyymmdd": the line dates are the user's day,
  // the audit dates stay the server's.
  static AnsiString LocalToday();

  // Head: the item.
  TField* cdsMainMB001 = nullptr;
  TField* cdsMainMB002 = nullptr;
  TField* cdsMainMB003 = nullptr;
  TField* cdsMainMB004 = nullptr;
  TField* cdsMainMB025 = nullptr;
  TField* cdsMainMB032 = nullptr;
  TField* cdsMainMA002C = nullptr;
  // Lines: its approved manufacturers.
  TField* cdsBody1MH001 = nullptr;
  TField* cdsBody1MH002 = nullptr;
  TField* cdsBody1MH002C = nullptr;
  TField* cdsBody1MH003 = nullptr;
  TField* cdsBody1MH004 = nullptr;
  TField* cdsBody1MH005 = nullptr;
  TField* cdsBody1MH006 = nullptr;
  TField* cdsBody1MH007 = nullptr;
  TField* cdsBody1MH008 = nullptr;
  TField* cdsBody1MH009 = nullptr;
  TField* cdsBody1MH010 = nullptr;

 private:
  void ShowDuplicateLine();
  // While editing, a withdrawn line's main-source flag stays read-only.
  void LockMainSourceOfWithdrawnLine();
};
