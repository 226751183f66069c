// The host's windows a form opens for a field, reached through the broker:
// the calendar, the lookup and the phrase window of the work center, worked
// as the user works them.
#include "tests/module/forms/DocumentFixture.h"

#include <QCalendarWidget>
#include <QDialog>
#include <functional>

#include "host/CalculatorWindow.h"
#include "host/CalendarWindow.h"
#include "host/DialogDriver.h"
#include "host/LookupWindow.h"
#include "host/PhraseWindow.h"
#include "module/data/knlBase.h"

namespace {

// Works the next host window shown with one action; counts the windows.
class THostWindow {
 public:
  // Installs a driver that counts every host window shown and lets the action give its result,
  // keeping the driver it replaces.
  explicit THostWindow(std::function<int(QDialog&)> action) : FAction(std::move(action)) {
    FPrevious = SetDialogDriver([this](QDialog& dialog) {
      ++Shown;
      return FAction(dialog);
    });
  }
  // Puts the replaced driver back, so windows nest only when their objects end in reverse order,
  // as the braced scopes below make sure.
  ~THostWindow() { SetDialogDriver(std::move(FPrevious)); }
  int Shown = 0;

 private:
  std::function<int(QDialog&)> FAction;
  TDialogDriver FPrevious;
};

}  // namespace

class DocumentWindowsTest : public DocumentFormTest {
 protected:
  // The form editing the lines of item; the first line current.
  TfrmDocument* EditLines(const char* item) {
    TfrmDocument* form = Open();
    if (!form) return nullptr;
    EXPECT_TRUE(form->Data()->cdsMain->Locate("MB001", Variant(item)));
    EXPECT_TRUE(form->DoEdit());
    form->Data()->cdsBody1->First();
    return form;
  }
  std::string Line(TfrmDocument* form, const char* name) {
    return Utf8(form->Data()->cdsBody1->FieldByName(name)->AsString());
  }
};

TEST_F(DocumentWindowsTest, TheCalendarStartsOnTheFieldsDateAndStoresTheChosenDay) {
  TfrmDocument* form = EditLines("A0000001");
  ASSERT_NE(nullptr, form);
  TField* date = form->Data()->cdsBody1->FieldByName("MH007");
  ASSERT_EQ("20240105", Line(form, "MH007"));
  // The same date is opened twice: Cancel keeps the stored day, OK stores 29 February 2024 as
  // 20240229.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "chosen");
    QDate start;
    THostWindow calendar([&](QDialog& dialog) {
      auto& window = dynamic_cast<TCalendarWindow&>(dialog);
      start = window.SelectedDate();
      window.SelectDate(QDate(2024, 2, 29));
      return static_cast<int>(cancel ? QDialog::Rejected : QDialog::Accepted);
    });
    form->OpenDateWindow(date);
    EXPECT_EQ(1, calendar.Shown);
    // The calendar starts on the day read from the stored text 20240105.
    EXPECT_EQ(QDate(2024, 1, 5), start);
    EXPECT_EQ(cancel ? "20240105" : "20240229", Line(form, "MH007"));
  }
  // An empty date opens on today.
  date->Clear();
  QDate start;
  THostWindow calendar([&](QDialog& dialog) {
    start = dynamic_cast<TCalendarWindow&>(dialog).SelectedDate();
    return static_cast<int>(QDialog::Rejected);
  });
  form->OpenDateWindow(date);
  EXPECT_EQ(QDate::currentDate(), start);
  // A cancelled calendar leaves the date empty, either null or empty text.
  EXPECT_TRUE(date->IsNull() || Line(form, "MH007").empty());
}

TEST_F(DocumentWindowsTest, SeveralLookupRowsBecomeLinesOfTheirOwn) {
  TfrmDocument* form = EditLines("A0000004");  // no lines yet
  ASSERT_NE(nullptr, form);
  TDataSet* lines = form->Data()->cdsBody1;
  ASSERT_TRUE(lines->IsEmpty());
  // A line being appended is current when the lookup opens, as when the user adds a line.
  lines->Append();
  std::vector<std::string> offered;
  THostWindow lookup([&](QDialog& dialog) {
    auto& window = dynamic_cast<TLookupWindow&>(dialog);
    window.SetFilterText("V001");  // V0010-V0019
    // Among the visible rows V0010-V0019, rows 1 and 3 counted from zero are V0011 and V0013.
    window.SelectVisibleRows({1, 3});
    window.Choose();
    return window.result();
  });
  // Fills MH002 from PURMA; the test finds MH003 of each line filled too, with the supplier's
  // name.
  form->OpenLookupWindow(lines->FieldByName("MH002"), "PURMA", Variant(), "02", "MH002,MH003");
  EXPECT_EQ(1, lookup.Shown);
  // The two chosen suppliers, then an empty line for the next.
  EXPECT_EQ(dsInsert, lines->State());
  // Cancelling that empty line leaves just the two chosen suppliers.
  lines->Cancel();
  std::vector<std::string> suppliers;
  for (lines->First(); !lines->Eof(); lines->Next()) suppliers.push_back(Line(form, "MH002"));
  EXPECT_EQ((std::vector<std::string>{"V0011", "V0013"}), suppliers);
  lines->First();
  EXPECT_EQ("供应商011", Line(form, "MH003"));
}

TEST_F(DocumentWindowsTest, OneLookupRowFillsTheCurrentLineAndCancelChangesNothing) {
  TfrmDocument* form = EditLines("A0000001");
  ASSERT_NE(nullptr, form);
  TDataSet* lines = form->Data()->cdsBody1;
  const int count = lines->RecordCount();
  const std::string before = Line(form, "MH002");
  {
    // A refused lookup leaves the current line as it was.
    THostWindow lookup([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    form->OpenLookupWindow(lines->FieldByName("MH002"), "PURMA", Variant(), "02", "");
    EXPECT_EQ(1, lookup.Shown);
    EXPECT_EQ(before, Line(form, "MH002"));
  }
  THostWindow lookup([](QDialog& dialog) {
    auto& window = dynamic_cast<TLookupWindow&>(dialog);
    window.SetFilterText("V0040");
    window.Choose();
    return window.result();
  });
  // A single chosen row writes into the current line and adds none.
  form->OpenLookupWindow(lines->FieldByName("MH002"), "PURMA", Variant(), "02", "");
  EXPECT_EQ("V0040", Line(form, "MH002"));
  EXPECT_EQ(count, lines->RecordCount());
}

TEST_F(DocumentWindowsTest, ThePhraseChosenReplacesTheFieldsText) {
  TfrmDocument* form = EditLines("A0000001");
  ASSERT_NE(nullptr, form);
  TField* remark = form->Data()->cdsBody1->FieldByName("MH010");
  {
    // A refused phrase window leaves the remark empty.
    THostWindow phrases([](QDialog&) { return static_cast<int>(QDialog::Rejected); });
    form->OpenPhraseWindow(remark);
    EXPECT_EQ(1, phrases.Shown);
    EXPECT_EQ("", Line(form, "MH010"));
  }
  THostWindow phrases([](QDialog& dialog) {
    auto& window = dynamic_cast<TPhraseWindow&>(dialog);
    // The typed phrase joins the list and is then selected by its place in it.
    window.AddTyped(QString::fromUtf8("来料全检"));
    window.SelectPhrase(static_cast<int>(window.Phrases().indexOf(QString::fromUtf8("来料全检"))));
    window.Choose();
    return window.result();
  });
  form->OpenPhraseWindow(remark);
  EXPECT_EQ("来料全检", Line(form, "MH010"));
  // Saving writes the remark to INVMH, where the query reads it back.
  EXPECT_TRUE(form->DoSave());
  EXPECT_EQ("来料全检", Query("SELECT MH010 FROM INVMH WHERE MH001='A0000001' AND MH010<>'' LIMIT 1"));
}

TEST_F(DocumentWindowsTest, TheCalculatorsAnswerGoesOnlyWhereTheUserCouldType) {
  struct TCase {
    const char* Name;
    bool Editing;
    bool ReadOnly;
    const char* Stored;  // the field afterwards
  } cases[] = {{"browsing", false, false, "A0000003-SIZE"},
               {"read-only edit", true, true, "A0000003-SIZE"},
               {"editing", true, false, "12"}};
  TfrmDocument* form = Open();
  ASSERT_NE(nullptr, form);
  TdmDocument* data = form->Data();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(data->cdsMain->Locate("MB001", Variant("A0000003")));
    // MB003 is reset on A0000003 for each case, in or out of edit state.
    if (!IsEditing(data->cdsMain)) data->cdsMain->Edit();
    data->cdsMain->FieldByName("MB003")->SetAsString("A0000003-SIZE");
    data->cdsMain->Post();
    // Editing, once started, is kept for later cases, so the browsing case has to come first.
    if (c.Editing && form->EditState() == esBrowse) {
      ASSERT_TRUE(form->DoEdit());
    }
    form->edMB003->SetReadOnly(c.ReadOnly);
    const std::string shown = Utf8(form->edMB003->Text());
    // Any window that is not a calculator is refused; the calculator confirms 5+7, which is 12.
    THostWindow calculator([](QDialog& d) {
      auto* window = dynamic_cast<TCalculatorWindow*>(&d);
      if (!window) return static_cast<int>(QDialog::Rejected);
      window->SetExpression("5+7");
      window->Confirm();
      return d.result();
    });
    form->RunCalculator(form->edMB003);
    EXPECT_EQ(1, calculator.Shown);
    EXPECT_EQ(c.Stored, Utf8(data->cdsMain->FieldByName("MB003")->AsString()));
    // Where the answer is refused, the editor's text also stays as shown before.
    if (std::string(c.Stored) != "12") {
      EXPECT_EQ(shown, Utf8(form->edMB003->Text()));
    }
  }
  // Leaves edit state, dropping the stored 12.
  form->DoCancel(false);
}
