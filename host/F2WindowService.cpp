/*
 * Serves the lookup-window automation members. The constructor binds each member name to a method
 * that unpacks its arguments, and each method opens one modal popup owned by the form whose handle
 * the caller passes. F2GetData checks the request, asks the host services' GetLookupData for
 * [captions, rows], turns the rows into display texts through the context's TDisplayText, and
 * answers with the original row variants of the rows picked, so the caller gets database texts
 * even when the window shows converted ones. Failures in the lookup and phrase paths are written
 * to the host log and answered with an empty result, while ShowInputDay raises automation errors.
 */
#include "host/F2WindowService.h"

#include <QString>
#include <QStringList>
#include <vector>

#include "host/CalculatorWindow.h"
#include "host/CalendarWindow.h"
#include "host/DialogDriver.h"
#include "host/DisplayText.h"
#include "host/HostLog.h"
#include "host/InterfaceLanguage.h"
#include "host/LookupWindow.h"
#include "host/PhraseWindow.h"
#include "platform/sys/Exceptions.h"

namespace {

// Empty, null, array and object values all read as an empty text instead of being converted.
QString Q(const Variant& v) {
  if (v.IsEmptyOrNull() || v.IsArray() || v.IsDispatch()) return {};
  return QString::fromStdU16String(VarToWideStr(v));
}

// The rows of a lookup answer [captions, row set] as texts.
struct TLookupRows {
  // Captions are already converted for display.
  QStringList Captions;
  std::vector<QStringList> Texts;
  // Texts[i] and Rows[i] describe the same row; the original variant is kept so the answer hands
  // back unconverted database values.
  std::vector<Variant> Rows;
};

// An answer without a row set (not an array, or high bound below 1) gives no rows. A row that is
// not itself an array is skipped in both Texts and Rows, which keeps their indexes aligned.
TLookupRows ReadLookupAnswer(const Variant& answer, const TDisplayText* display) {
  // Without a display converter, texts are shown as stored.
  auto shown = [display](const QString& text) { return display ? (*display)(text) : text; };
  TLookupRows result;
  if (!answer.IsArray() || VarArrayHighBound(answer, 1) < 1) return result;
  const Variant& captions = answer[0];
  if (captions.IsArray())
    for (int i = VarArrayLowBound(captions, 1); i <= VarArrayHighBound(captions, 1); ++i) result.Captions << shown(Q(captions[i]));
  const Variant& rows = answer[1];
  if (!rows.IsArray()) return result;
  for (int r = VarArrayLowBound(rows, 1); r <= VarArrayHighBound(rows, 1); ++r) {
    const Variant& row = rows[r];
    if (!row.IsArray()) continue;
    QStringList texts;
    for (int c = VarArrayLowBound(row, 1); c <= VarArrayHighBound(row, 1); ++c) texts << shown(Q(row[c]));
    result.Texts.push_back(texts);
    result.Rows.push_back(row);
  }
  return result;
}

// Packs the chosen rows into a zero-based array. No rows gives an empty variant, the same answer a
// cancel gets.
Variant RowsAnswer(const std::vector<Variant>& rows) {
  if (rows.empty()) return Variant();
  Variant answer = VarArrayCreate({0, static_cast<int32_t>(rows.size()) - 1});
  for (size_t i = 0; i < rows.size(); ++i) answer[static_cast<int32_t>(i)] = rows[i];
  return answer;
}

// The supplier table's status column (captioned "状态" by the server):
// "1" approved, "2" not approved yet, "3" blocked from trading; programs
// refuse the last two, so the window marks them before the user picks one.
TLookupStatus StatusOf(const QString& table, const Variant& answer, unsigned uiCodePage) {
  // Only the PURMA table gets meanings; for any other table or a non-array answer, the default
  // status is returned. Captions are compared raw rather than converted, so display conversion
  // cannot break the match. The column is relative to the captions' low bound, and the last
  // matching caption wins.
  TLookupStatus status;
  if (table.compare("PURMA", Qt::CaseInsensitive) != 0 || !answer.IsArray() || VarArrayHighBound(answer, 1) < 0) return status;
  const Variant& captions = answer[0];
  if (!captions.IsArray()) return status;
  for (int i = VarArrayLowBound(captions, 1); i <= VarArrayHighBound(captions, 1); ++i)
    if (Q(captions[i]) == QString::fromUtf8("状态")) status.Column = i - VarArrayLowBound(captions, 1);
  // Code page 437 gives English meaning texts, and every other code page gives Chinese ones; codes
  // 2 and 3 are the marked ones.
  bool english = uiCodePage == 437;
  status.Meanings["1"] = {english ? "Approved" : QString::fromUtf8("已核准"), false};
  status.Meanings["2"] = {english ? "Not approved" : QString::fromUtf8("尚未核准"), true};
  status.Meanings["3"] = {english ? "Blocked" : QString::fromUtf8("停止交易"), true};
  return status;
}

// Empty or null gives handle 0, and so does a value that does not convert to a 64-bit integer, so
// a bad handle never raises.
intptr_t HandleOf(const Variant& v) {
  try {
    return v.IsEmptyOrNull() ? 0 : static_cast<intptr_t>(v.AsInt64());
  } catch (const Exception&) {
    return 0;
  }
}

}  // namespace

// Every argument is read through Deref, so by-reference and plain arguments are treated alike.
// RequireArgs checks the count before any element is touched.
TF2WindowService::TF2WindowService(TF2WindowContext context) : FContext(std::move(context)) {
  DefineMethod("F2GetData", [this](TVariantArgs a) {
    RequireArgs(a, 1, "F2GetData");
    return F2GetData(a[0].Deref());
  });
  DefineMethod("ShowInputDay", [this](TVariantArgs a) {
    RequireArgs(a, 1, "ShowInputDay");
    return ShowInputDay(a[0].Deref());
  });
  DefineMethod("GetPhrase2", [this](TVariantArgs a) {
    RequireArgs(a, 4, "GetPhrase2");
    // Arguments 0 and 1 (user and company) are not read; the phrases come from whatever services
    // the context supplies.
    return Variant(GetPhrase2(HandleOf(a[2].Deref()), a[3].Deref()));
  });
  DefineMethod("GetCalcValue", [this](TVariantArgs a) {
    RequireArgs(a, 2, "GetCalcValue");
    return GetCalcValue(a[0].Deref(), HandleOf(a[1].Deref()));
  });
  DefineMethod("ShowCharaters", [](TVariantArgs) { return Variant(""); });
}

TF2WindowService::~TF2WindowService() = default;

void TF2WindowService::Alert(const std::string& line) {
  if (FContext.Log) FContext.Log->Write(line);
}

Variant TF2WindowService::F2GetData(Variant& request) {
  // The request must be one-dimensional and indexed 0..18. Anything else is logged and answered
  // empty instead of raising.
  if (!request.IsArray() || VarArrayDimCount(request) != 1 || VarArrayLowBound(request, 1) != 0 ||
      VarArrayHighBound(request, 1) != kLookupRequestSize - 1) {
    Alert("F2GetData: the request is not the 19-element lookup request; nothing was looked up");
    return Variant();
  }
  // Elements used are 0 table, 1 type, 2 key values, 4 field text, 7 owner handle and 9 typing
  // flag.
  QString table = Q(request[0]);
  QString type = Q(request[1]);
  QString text = Q(request[4]).trimmed();
  // While typing, the code typed travels as the first key value (element 4
  // still holds the field's text from before); it is what the window is
  // filtered by and what an exact match is looked for.
  const Variant& keys = request[2];
  // Only a non-null first key replaces the text; an empty key array or a null first key leaves
  // element 4's text in place.
  if (keys.IsArray() && VarArrayHighBound(keys, 1) >= VarArrayLowBound(keys, 1) &&
      !keys[VarArrayLowBound(keys, 1)].IsEmptyOrNull())
    text = Q(keys[VarArrayLowBound(keys, 1)]).trimmed();
  bool typing = false;
  try {
    // A missing or null flag means not typing, while a value that will not convert ends the call
    // with an empty answer.
    typing = !request[9].IsEmptyOrNull() && request[9].AsBoolean();
  } catch (const Exception&) {
    Alert("F2GetData: element 9 is not a flag");
    return Variant();
  }
  // The services are fetched on every call, so a sign-in made after construction is seen.
  Variant services = FContext.Services ? FContext.Services() : Variant();
  if (!services.IsDispatch()) {
    Alert("F2GetData: no host services; nothing was looked up");
    return Variant();
  }
  TLookupRows rows;
  TLookupStatus status;
  try {
    // Element 2 is passed through unchanged as the key values.
    Variant answer = services.Invoke("GetLookupData", Variant(table.toStdU16String()), Variant(type.toStdU16String()),
                                     request[2], Variant(text.toStdU16String()));
    rows = ReadLookupAnswer(answer, FContext.Display);
    status = StatusOf(table, answer, FContext.UICodePage);
  } catch (const Exception& e) {
    Alert("F2GetData: " + table.toStdString() + "/" + type.toStdString() + ": " + e.Message());
    return Variant();
  }
  // While typing, an exact match of the code answers at once: the user typed
  // a complete code and does not need to see a window for it.
  if (typing && type == "61")
    for (size_t i = 0; i < rows.Texts.size(); ++i)
      if (!rows.Texts[i].isEmpty() && rows.Texts[i][0].compare(text, Qt::CaseInsensitive) == 0)
        return RowsAnswer({rows.Rows[i]});

  // The window opens when not typing, when the type is not 61, or when no row's first displayed
  // column equals the text ignoring case. For example, typing "a01" with a row starting "A01"
  // returns that row without a window. The window opens already filtered by the text.
  TPopup<TLookupWindow> window(OwnerWindow(HandleOf(request[7])), QString::fromUtf8("资料查询 - ") + table, rows.Captions,
                               rows.Texts, text, status);
  if (window.Run() != QDialog::Accepted) return Variant();
  std::vector<Variant> chosen;
  // ChosenRows are source-model positions, which equal positions in rows.Texts and therefore in
  // rows.Rows.
  for (int index : window->ChosenRows()) chosen.push_back(rows.Rows[static_cast<size_t>(index)]);
  return RowsAnswer(chosen);
}

Variant TF2WindowService::ShowInputDay(const Variant& args) {
  // Fewer than two elements raises; element 2 (the database) is never read.
  if (!args.IsArray() || VarArrayHighBound(args, 1) < 1) throw EOleError("ShowInputDay expects [flag, date, database]");
  bool yearsFrom1912 = false;
  try {
    yearsFrom1912 = !args[0].IsEmptyOrNull() && args[0].AsBoolean();
  } catch (const Exception&) {
    throw EOleError("ShowInputDay: element 0 is not a flag");
  }
  // When the stored text gives no valid date, the calendar starts at today.
  QDate start = DateOfStored(Q(args[1]).trimmed());
  TPopup<TCalendarWindow> window(OwnerWindow(0), start.isValid() ? start : QDate::currentDate(), yearsFrom1912,
                                 InterfaceLocale(FContext.UICodePage));
  // Cancel answers an empty text, not an empty variant.
  if (window.Run() != QDialog::Accepted) return Variant("");
  return Variant(StoredDate(window->SelectedDate()).toStdString());
}

int TF2WindowService::GetPhrase2(intptr_t window, Variant& text) {
  Variant services = FContext.Services ? FContext.Services() : Variant();
  TPhraseStore store;
  // The store's callbacks capture the services variant and this, and run while the window is open.
  // A failing call is logged and the window goes on, with an empty list when GetPhrases fails.
  store.List = [services, this] {
    QStringList phrases;
    try {
      Variant list = services.Invoke("GetPhrases");
      if (list.IsArray())
        for (int i = VarArrayLowBound(list, 1); i <= VarArrayHighBound(list, 1); ++i) phrases << Q(list[i]);
    } catch (const Exception& e) {
      Alert("GetPhrase2: " + e.Message());
    }
    return phrases;
  };
  store.Add = [services, this](const QString& phrase) {
    try {
      services.Invoke("AddPhrase", Variant(phrase.toStdU16String()));
    } catch (const Exception& e) {
      Alert("GetPhrase2: adding a phrase: " + e.Message());
    }
  };
  store.Delete = [services, this](const QString& phrase) {
    try {
      services.Invoke("DeletePhrase", Variant(phrase.toStdU16String()));
    } catch (const Exception& e) {
      Alert("GetPhrase2: deleting a phrase: " + e.Message());
    }
  };
  // Without a converter, store.Display stays unset.
  if (FContext.Display) store.Display = [display = FContext.Display](const QString& t) { return (*display)(t); };
  TPopup<TPhraseWindow> phrases(OwnerWindow(window), store, Q(text));
  // On cancel, text is left as it was.
  if (phrases.Run() != QDialog::Accepted) return -1;
  text = Variant(phrases->Chosen().toStdU16String());
  return 0;
}

Variant TF2WindowService::GetCalcValue(Variant& text, intptr_t window) {
  // The copy taken before the window opens is what a cancel returns. On accept, text is
  // overwritten and the same value returned.
  Variant original = text;
  TPopup<TCalculatorWindow> calculator(OwnerWindow(window), Q(text));
  if (calculator.Run() != QDialog::Accepted) return original;
  text = Variant(calculator->Result().toStdString());
  return text;
}
