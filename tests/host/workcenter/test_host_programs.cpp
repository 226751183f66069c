// Programs run by the work center through their plug-ins: the controller
// contract in the host's order, refused modes, failures shown and logged
// with the host going on, ExecWork's answers, quitting, and the unattended
// run of the executable.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "host/OffscreenRun.h"
#include "platform/ui/Forms.h"
#include "tests/host/workcenter/HostFixture.h"
#include "tests/module/plugin/TestJournal.h"

// The journal the test form inside the plug-in writes to; the host's own
// record of notifications is its Notifications().
extern "C" VELMORA_EXPORT std::vector<std::string>* VelmoraTestJournal() {
  static std::vector<std::string> journal;
  return &journal;
}

namespace {

using Lines = std::vector<std::string>;

std::vector<int> Codes(const TProgramHost& host) {
  std::vector<int> codes;
  for (const auto& note : host.Notifications()) codes.push_back(note.second);
  return codes;
}

bool Has(const Lines& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// What the test form hands back when it is destroyed: [permissions, open
// mode, mode parameter, call parameter, call value, UpdateActions count].
struct TFormSnapshot {
  int Permissions = -1, OpenMode = -1;
  std::string CallParam;
};

class HostPrograms : public THostFixture {
 protected:
  void SetUp() override {
    THostFixture::SetUp();
    Journal().clear();
  }

  // Closes the last open program through the contract and reads what its
  // test form received; the controller is freed only once the event loop
  // runs, not inside the destroy notification.
  TFormSnapshot CloseLast() {
    TDLLBaseController* controller = Center->Programs().Running().back()->Controller;
    int freed = Center->Programs().FreedControllers();
    controller->CloseForm(0);
    EXPECT_EQ(freed, Center->Programs().FreedControllers());
    TFormSnapshot snapshot;
    const Variant& v = controller->FReturnValue;
    if (v.IsArray()) snapshot = {v[0].AsInteger(), v[1].AsInteger(), VarToStr(v[3])};
    QApplication::processEvents();
    EXPECT_EQ(freed + 1, Center->Programs().FreedControllers());
    return snapshot;
  }

  // The application object's ExecWork as a program calls it, with a key
  // condition.
  int ExecWork(const char* user, const char* company, const char* program, int mode) {
    Variant target = VarArrayOf({Variant(user), Variant(company), Variant(program), Variant(0)});
    Variant param("MB001='A0000001'");
    Variant options = VarArrayOf({Variant(0), Variant(0), Variant()});
    Variant output;
    return Center->AppObject()
        .Invoke("ExecWork", Variant::ByRef(target), Variant::ByRef(param), Variant::ByRef(options), mode,
                Variant::ByRef(output))
        .AsInteger();
  }

  TBoxRecorder Boxes;
};

TEST_F(HostPrograms, OpeningSendsCreatedThenShownAndClosingFreesTheController) {
  SignIn();
  ASSERT_EQ(orDone, Center->OpenProgram("TSTW01"));
  EXPECT_EQ(std::vector<int>({CN_CREATED, CN_SHOW}), Codes(Center->Programs()));
  EXPECT_EQ(Lines({"form:show", "form:front"}), Journal());
  ASSERT_EQ(1u, Center->Programs().Running().size());
  Journal().clear();
  CloseLast();
  EXPECT_EQ(Lines({"form:close", "form:destroy"}), Journal());
  EXPECT_EQ(std::vector<int>({CN_CREATED, CN_SHOW, CN_CLOSE, CN_DESTROY}), Codes(Center->Programs()));
  EXPECT_TRUE(Center->Programs().Running().empty());
  EXPECT_EQ("TSTW01", Center->Programs().Notifications().back().first);
}

TEST_F(HostPrograms, ForbiddenModesAreRefusedBeforeThePluginSeesThem) {
  SignIn();
  for (int mode : {1, 7, 13}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(orNoRight, Center->OpenProgram("TSTW01", mode));
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(Center->Programs().Running().empty());
  }
  EXPECT_EQ(0, Center->Programs().FreedControllers());  // no controller was ever made
  ASSERT_EQ(3u, Boxes.Texts.size());
  EXPECT_TRUE(Has(Boxes.Texts, "cannot be opened in mode 13"));
}

TEST_F(HostPrograms, AllowedModesReachTheFormWithTheUsersRights) {
  struct TCase {
    const char* user;
    int mode;
    int permissions;  // the form's set after SetOpenMode
    int formMode;
  } cases[] = {
      {"QM", 0, 0x1FF, 0},      // every right
      {"QM", 3, 0x1FF, 3},
      {"QM", 8, 0x1FF, 8},
      {"VIEWER", 0, 0x104, 0},  // query only: element 2 and the untouched 8
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.user) + " mode " + std::to_string(c.mode));
    Center = nullptr;
    Center = NewCenter();
    SignIn(c.user);
    ASSERT_EQ(orDone, Center->OpenProgram("TSTW01", c.mode));
    TFormSnapshot snapshot = CloseLast();
    EXPECT_EQ(c.permissions, snapshot.Permissions);
    EXPECT_EQ(c.formMode, snapshot.OpenMode);
  }
  EXPECT_TRUE(Boxes.Texts.empty());
}

TEST_F(HostPrograms, TheRealPluginOpensItsProgramBesideAnother) {
  SignIn();
  ASSERT_EQ(orDone, Center->OpenProgram("AMLM01"));
  EXPECT_TRUE(Boxes.Texts.empty());
  ASSERT_EQ(orDone, Center->OpenProgram("TSTW01"));
  EXPECT_EQ(2u, Center->Programs().Running().size());
  CloseLast();
  CloseLast();
  EXPECT_TRUE(Center->Programs().Running().empty());
}

// The shipped plug-in with the program's own form.
TEST_F(HostPrograms, TheRealProgramOpensCreatedThenShownAndClosingAsTheUserDoesFreesIt) {
  SignIn();
  ASSERT_EQ(orDone, Center->OpenProgram("AMLM01"));
  EXPECT_EQ(std::vector<int>({CN_CREATED, CN_SHOW}), Codes(Center->Programs()));
  ASSERT_EQ(1u, Center->Programs().Running().size());
  TForm* form = Center->Programs().Running().back()->Form();
  ASSERT_NE(nullptr, form);  // the program's window is one of this process's forms
  EXPECT_TRUE(form->Visible());
  form->Close();  // the window's close button
  // The form goes, then the controller, each from the event loop.
  for (int i = 0; i < 10 && Center->Programs().FreedControllers() == 0; ++i) QApplication::processEvents();
  EXPECT_EQ(std::vector<int>({CN_CREATED, CN_SHOW, CN_CLOSE, CN_DESTROY}), Codes(Center->Programs()));
  EXPECT_EQ(1, Center->Programs().FreedControllers());
  EXPECT_TRUE(Center->Programs().Running().empty());
  EXPECT_TRUE(Boxes.Texts.empty());
}

class HostOfAnotherVersion : public HostPrograms {
 protected:
  int DependencyVersion() const override { return 7999; }
};

TEST_F(HostOfAnotherVersion, AHostVersionTheProgramRefusesIsShownAndTheControllerFreed) {
  SignIn();
  EXPECT_EQ(orOpenFormFails, Center->OpenProgram("TSTW01"));
  // The program's two boxes, then the host's own with the error's text.
  ASSERT_EQ(3u, Boxes.Texts.size());
  EXPECT_EQ("TesselWorkCenter version too old,please update.", Boxes.Texts[0]);
  EXPECT_EQ("TesselWorkCenter version too old,please update!", Boxes.Texts[1]);
  EXPECT_TRUE(Has({Boxes.Texts[2]}, "TSTW01 could not be opened: TesselWorkCenter version too old,please update!"));
  std::vector<int> codes = Codes(Center->Programs());
  EXPECT_EQ(codes.end(), std::find(codes.begin(), codes.end(), CN_CREATED));
  EXPECT_EQ(1, Center->Programs().FreedControllers());
  EXPECT_TRUE(Center->Programs().Running().empty());
  // Started by another program, the refusal is its answer.
  EXPECT_EQ(orOpenFormFails, ExecWork("QM", "DEMO", "TSTW01", 2));
  EXPECT_EQ(2, Center->Programs().FreedControllers());
}

TEST_F(HostPrograms, ExecWorkAnswersWhatHappened) {
  SignIn();
  EXPECT_EQ(orDone, ExecWork("QM", "DEMO", "TSTW01", 2));
  TFormSnapshot snapshot = CloseLast();
  EXPECT_EQ("MB001='A0000001'", snapshot.CallParam);  // SetParams([0, condition])
  EXPECT_EQ(0, snapshot.OpenMode);
  EXPECT_EQ(orNoProgram, ExecWork("QM", "DEMO", "NOSUCH", 2));
  EXPECT_EQ(orLibraryFails, ExecWork("QM", "DEMO", "NOLIB01", 2));
  EXPECT_EQ(orNoController, ExecWork("QM", "DEMO", "NOCTL01", 2));
  EXPECT_EQ(orNoRight, ExecWork("BUYER", "DEMO", "TSTW01", 2));   // another user's target
  EXPECT_EQ(orNoRight, ExecWork("QM", "OTHER", "TSTW01", 2));
  EXPECT_EQ(orDone, ExecWork("QM", "DEMO", "AMLM01", 2));
  CloseLast();
  EXPECT_EQ(orOtherError, ExecWork("QM", "DEMO", "TSTW01", 5));
  EXPECT_TRUE(Center->Programs().Running().empty());
}

TEST_F(HostPrograms, AProgramWithoutTheRightIsNotOfferedNorOpened) {
  SignIn("VIEWER");
  for (const TUserProgram& program : Center->UserPrograms()) EXPECT_NE("NOLIB01", program.Code);
  EXPECT_EQ(orNoRight, Center->OpenProgram("NOLIB01"));
  EXPECT_EQ(orNoProgram, Center->OpenProgram("NOSUCH"));
  EXPECT_EQ(2u, Boxes.Texts.size());
}

TEST_F(HostPrograms, LinksFromTheMessageCentreOpenTheProgramWithTheirCondition) {
  SignIn();
  EXPECT_EQ(orDone, Center->OpenLink("qlnk://Nuvio/DEMO/TSTW01/query/MB001%3D'A0000001'"));
  EXPECT_EQ("MB001='A0000001'", CloseLast().CallParam);
  EXPECT_EQ(orNoRight, Center->OpenLink("qlnk://Nuvio/OTHER/TSTW01/query/1=1"));
  EXPECT_EQ(orOtherError, Center->OpenLink("qlnk://Nuvio/DEMO/TSTW01"));
  EXPECT_EQ(orOtherError, Center->OpenLink("http://example.com/DEMO/TSTW01/query/x"));
}

TEST_F(HostPrograms, QuittingClosesEveryProgram) {
  SignIn();
  ASSERT_EQ(orDone, Center->OpenProgram("TSTW01"));
  ASSERT_EQ(orDone, Center->OpenProgram("TSTW01", 3));
  Journal().clear();
  EXPECT_TRUE(Center->Programs().CloseAll());
  EXPECT_TRUE(Center->Programs().Running().empty());
  EXPECT_EQ(2, Center->Programs().FreedControllers());
  std::vector<int> codes = Codes(Center->Programs());
  EXPECT_EQ(2, std::count(codes.begin(), codes.end(), CN_DESTROY));
  EXPECT_EQ(2, std::count(Journal().begin(), Journal().end(), "form:destroy"));
}

}  // namespace

namespace {

// The executable's unattended run over the test installation with the
// approved-manufacturer program.
TEST_F(HostPrograms, TheOffscreenRunWritesFiveNonBlankScreenshotsAndExitsZero) {
  std::string shots = Installation().File("shots");
  std::filesystem::remove_all(shots);
  std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + WORKCENTER_PROGRAM + " --offscreen --install " +
                        Installation().Folder() + " --screenshots " + shots +
                        " --program AMLM01 --timeout 60 >" + Installation().File("run.log") + " 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(0, WEXITSTATUS(status)) << std::ifstream(Installation().File("run.log")).rdbuf();
  for (const char* name : {"host_menu.png", "amlm01_browse.png", "amlm01_lines.png", "lookup_purma.png", "calendar.png"})
    EXPECT_TRUE(IsNonBlankImage(shots + "/" + name)) << name;
}

TEST_F(HostPrograms, AnOffscreenRunWhoseProgramCannotOpenFails) {
  std::string command = std::string("QT_QPA_PLATFORM=offscreen ") + WORKCENTER_PROGRAM + " --offscreen --install " +
                        Installation().Folder() + " --screenshots " + Installation().File("shots-failed") +
                        " --program NOLIB01 --timeout 60 >/dev/null 2>&1";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(0, WEXITSTATUS(status));
}

}  // namespace
