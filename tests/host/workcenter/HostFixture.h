// A work center over a fresh demo database in a temporary installation
// folder: the shipped message catalogue, a program list naming the plug-ins
// under test, and the host services created in process.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>


#include "host/DialogDriver.h"
#include "tests/host/DemoFolder.h"
#include "host/WorkCenter.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/MessageBoxes.h"
#include "tests/RecordedMessages.h"

// Every message box shown, as UTF-8, answered with Answer (OK unless set).
class TBoxRecorder : public TRecordedMessages {
 public:
  TBoxRecorder() : TRecordedMessages(/*AsUtf8=*/true) {}
};

// Works each host window shown with the next action of a queue; a window
// without an action is cancelled and counted.
class TDialogScript {
 public:
  using TAction = std::function<int(QDialog&)>;
  TDialogScript() {
    FPrevious = SetDialogDriver([this](QDialog& dialog) {
      ++Shown;
      if (FActions.empty()) {
        ++Unexpected;
        return static_cast<int>(QDialog::Rejected);
      }
      TAction action = std::move(FActions.front());
      FActions.erase(FActions.begin());
      return action(dialog);
    });
  }
  ~TDialogScript() { SetDialogDriver(std::move(FPrevious)); }
  void Then(TAction action) { FActions.push_back(std::move(action)); }
  int Shown = 0;
  int Unexpected = 0;

 private:
  std::vector<TAction> FActions;
  TDialogDriver FPrevious;
};

// The demo installation of the whole test program with the test programs
// added to its program list and to the users' rights. The host services are
// the server library's, created in process as in the demo.
class TDemoInstallation : public TDemoFolder {
 public:
  static const TDemoInstallation& Get() {
    static TDemoInstallation installation;
    return installation;
  }

 private:
  TDemoInstallation() : TDemoFolder("tessel-host", 40) {
    // AMLM01 is the real plug-in; TSTW01 the real controller with the test
    // form, under the same forbidden modes; TSTW02 a form with a window;
    // NOLIB01 names a library that is not there and NOCTL01 one without
    // GetController.
    std::ofstream(File("programs.ini"), std::ios::app)
        << "[TSTW01]\nCaption=Test\nPluginCurrent=" << TEST_PLUGIN_CURRENT << "\nPluginOlder=" << TEST_PLUGIN_OLDER
        << "\nForbiddenModes=1,7,13\n"
        << "[TSTW02]\nCaption=Windowed test\nPluginCurrent=" << WINDOWED_PLUGIN << "\n"
        << "[NOLIB01]\nCaption=Missing\nPluginCurrent=" << File("missing/libNothing.so") << "\n"
        << "[NOCTL01]\nCaption=Not a plug-in\nPluginCurrent=" << NOT_A_PLUGIN << "\n";
    Exec("INSERT OR REPLACE INTO QMRRT (RT001, RT002, RT003, RT004, RT005) VALUES "
         "('QM', 'TSTW01', 'TSTW01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', '', 'N'),"
         "('QM', 'TSTW02', 'TSTW02,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', '', 'N'),"
         "('VIEWER', 'TSTW01', 'TSTW01,Y,N,YNNNNNNNNNNN,NNNNNNN,NNNNNNN', '', 'N'),"
         "('QM', 'NOLIB01', 'NOLIB01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', '', 'N'),"
         "('QM', 'NOCTL01', 'NOCTL01,Y,N,YYYYYYYYYYYY,YYYYYYY,YYYYYYY', '', 'N')");
  }
};

class THostFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    StartTestApplication();
    TDemoInstallation::Get();
  }

  void SetUp() override { Center = NewCenter(); }
  void TearDown() override { Center.reset(); }

  virtual int DependencyVersion() const { return 8000; }
  std::unique_ptr<TWorkCenter> NewCenter() const {
    TWorkCenterOptions options;
    options.InstallFolder = Installation().Folder();
    options.DependencyVersion = DependencyVersion();
    return std::make_unique<TWorkCenter>(options);
  }
  static const TDemoInstallation& Installation() { return TDemoInstallation::Get(); }

  void SignIn(const char* user = "QM") { ASSERT_EQ("", Center->SignIn(user, "demo", "DEMO")); }

  std::unique_ptr<TWorkCenter> Center;
};
