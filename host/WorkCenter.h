// The Tessel Work Center's state for one session: the installation (program
// list, message catalogue, help pages, settings), the signed-in user and the
// host services behind that login, the application object and the lookup
// service handed to programs, and the program host that runs them.
//
// Used on the user-interface thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/DisplayText.h"
#include "host/HostLog.h"
#include "host/InterfaceLanguage.h"
#include "host/MessageCatalogue.h"
#include "host/ProgramHost.h"
#include "host/ProgramList.h"
#include "platform/automation/Variant.h"

struct TWorkCenterOptions {
  // The installation folder: programs.ini, messages.ini, help/, VelmoraC.ini.
  // Empty: the registry's ClientPath.
  std::string InstallFolder;
  int DependencyVersion = 8000;
  int ProductID = 3;
  // Log file; empty: TesselWorkCenter.log in the installation folder.
  std::string LogFile;
};

// A program the signed-in user may run.
struct TUserProgram {
  std::string Code;
  std::string Caption;  // UTF-8, in the interface language
  std::string Rights;   // the rights text of the program for the user
};

class TWorkCenter {
 public:
  explicit TWorkCenter(TWorkCenterOptions options);
  ~TWorkCenter();
  TWorkCenter(const TWorkCenter&) = delete;
  TWorkCenter& operator=(const TWorkCenter&) = delete;

  // Signs in through the host services. Answers "" when accepted, else the
  // text to show (the same for an unknown user and a wrong password).
  std::string SignIn(const std::string& user, const std::string& password, const std::string& company);
  bool SignedIn() const { return FSignedIn; }
  const std::string& User() const { return FUser; }
  const std::string& Company() const { return FCompany; }
  const std::string& Database() const { return FDatabase; }

  // The installed programs the user has rights for.
  const std::vector<TUserProgram>& UserPrograms() const { return FUserPrograms; }
  // Opens a program from the menu in mode with the user's rights bits.
  int OpenProgram(const std::string& code, int mode = 0, const std::string& condition = {});
  // ExecWork's mode 2: the target must be the signed-in user and company.
  int RunForProgram(const std::string& user, const std::string& company, const std::string& code,
                    const std::string& condition);
  // Opens a "qlnk://<site>/<company>/<program>/query/<condition>" link; the
  // condition is the user's to check like any typed condition (the program
  // treats it so), and the company must be the signed-in one.
  int OpenLink(const std::string& url);

  TProgramHost& Programs() { return *FHost; }
  const TProgramList& ProgramList() const { return FProgramList; }
  const TMessageCatalogue& Catalogue() const { return FCatalogue; }
  THostLog& Log() { return FLog; }
  Variant AppObject() const { return FAppObject; }
  Variant F2Window() const { return FF2Window; }
  Variant Services() const { return FServices; }
  unsigned UICodePage() const { return FUICodePage; }
  THostGeneration Generation() const;
  const std::string& InstallFolder() const { return FInstallFolder; }
  // The log file ("" when the log is kept in memory only).
  const std::string& LogPath() const { return FLog.Path(); }

  // Replaces the host services (tests: an in-process object over a
  // temporary database). Signing in then uses it.
  void UseServices(Variant services) { FServices = std::move(services); }
  // Shows an error through the message-box seam and logs it.
  void ShowError(const std::string& utf8);
  void ShowNotice(const std::string& utf8);

 private:
  void ReadClientSettings();
  Variant CreateServices();
  void LoadUserPrograms();
  void ShowHelp(const std::string& file, const std::string& prefix, const std::string& topic);

  TWorkCenterOptions FOptions;
  std::string FInstallFolder;
  std::string FServerAddress = "127.0.0.1";
  int FServerPort = 211;
  unsigned FUICodePage = 936;
  unsigned FDBCodePage = 936;
  THostLog FLog;
  std::unique_ptr<TDisplayText> FDisplay;
  std::unique_ptr<TQtTexts> FQtTexts;
  TMessageCatalogue FCatalogue;
  TProgramList FProgramList;
  Variant FServices, FAppObject, FF2Window;
  std::unique_ptr<TProgramHost> FHost;
  bool FSignedIn = false;
  std::string FUser, FCompany, FDatabase;
  std::vector<TUserProgram> FUserPrograms;
};

// The installation folder named by the registry's ClientPath, or "".
std::string RegistryInstallFolder();
