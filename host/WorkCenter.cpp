/*
 * Sets up one host session in order: install folder (given or from the registry), log, client
 * settings, message catalogue, program list, F2 window service, application object, and program
 * host. The order matters because later parts take code pages and pointers from earlier ones.
 * SignIn connects to the services and loads the programs the user holds rights to. OpenProgram,
 * RunForProgram and OpenLink open a program only when it is in that list.
 */
#include "host/WorkCenter.h"

#include <strings.h>

#include <filesystem>

#include <QUrl>
#include <QWidget>

#include "host/F2WindowService.h"
#include "host/HelpWindow.h"
#include "host/HostApplication.h"
#include "host/WindowPlacement.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/net/ObjectClient.h"
#include "platform/sys/CodePages.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/IniFiles.h"
#include "platform/sys/MessageBoxes.h"
#include "platform/sys/Registry.h"
#include "platform/ui/Forms.h"

namespace {

const char kServicesProgId[] = "ServicesS.Class1";
const char kManagerProgId[] = "TesselWorkCenter.Manager";
const char kCaption[] = "Tessel Work Center";

// Empty, null, array and object values are answered as an empty string without conversion.
std::string Utf8(const Variant& v) {
  if (v.IsEmptyOrNull() || v.IsArray() || v.IsDispatch()) return {};
  return WideToUtf8(VarToWideStr(v));
}

AnsiString SystemText(const std::string& utf8) { return WideToAnsi(Utf8ToWide(utf8)); }

std::string WithSlash(std::string folder) {
  // An empty folder stays empty, so the file names appended later become relative to the working
  // directory.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::string RegistryInstallFolder() {
  TRegistry registry(HKEY_LOCAL_MACHINE);
  if (!registry.OpenKeyReadOnly("Software\\QMR\\Velmora")) return {};
  return registry.ReadString("ClientPath");
}

TWorkCenter::TWorkCenter(TWorkCenterOptions options) : FOptions(std::move(options)) {
  FInstallFolder = WithSlash(FOptions.InstallFolder.empty() ? RegistryInstallFolder() : FOptions.InstallFolder);
  FLog = THostLog(FOptions.LogFile.empty() && !FInstallFolder.empty() ? FInstallFolder + "TesselWorkCenter.log"
                                                                       : FOptions.LogFile);
  // Must come before the texts and display objects are made, because they take the code pages read
  // here.
  ReadClientSettings();
  FQtTexts = std::make_unique<TQtTexts>(FUICodePage);
  auto log = [this](const std::string& line) { FLog.Write(line); };
  FCatalogue.LoadFile(FInstallFolder + "messages.ini", log);
  if (!FProgramList.LoadFile(FInstallFolder + "programs.ini"))
    FLog.Write("program list " + FInstallFolder + "programs.ini cannot be read; no program is offered");

  TF2WindowContext f2;
  // These lambdas read FServices and FAppObject when they are called, so they see the services
  // created later by SignIn.
  f2.Services = [this] { return FServices; };
  f2.Log = &FLog;
  FDisplay = std::make_unique<TDisplayText>(FUICodePage, FDBCodePage);
  f2.Display = FDisplay.get();
  f2.UICodePage = FUICodePage;
  FF2Window = Variant(static_cast<TAutoObject*>(new TF2WindowService(f2)));

  THostApplicationContext app;
  app.DependencyVersion = FOptions.DependencyVersion;
  app.ProductID = FOptions.ProductID;
  app.UICodePage = FUICodePage;
  app.Catalogue = &FCatalogue;
  app.Log = &FLog;
  app.Services = [this] { return FServices; };
  app.F2Window = [this] { return FF2Window; };
  app.RunProgram = [this](const std::string& user, const std::string& company, const std::string& code,
                          const std::string& condition) { return RunForProgram(user, company, code, condition); };
  app.ShowHelp = [this](const std::string& file, const std::string& prefix, const std::string& topic) {
    ShowHelp(file, prefix, topic);
  };
  app.Notice = [this](const std::string& text) { ShowNotice(text); };
  app.Connect = [this] { return FSignedIn ? 0 : -1; };
  app.HelpFolder = FInstallFolder + "help";
  FAppObject = Variant(static_cast<TAutoObject*>(new THostApplication(app)));
  // A program started on its own asks for the manager by name; in this
  // process it is the session's own application object.
  Variant shared = FAppObject;
  // The factory keeps its own copy of the application object for as long as the name stays
  // registered.
  TClassRegistry::Instance().Register(kManagerProgId, [shared]() { return shared.AsDispatch(); });

  TProgramHostContext host;
  host.Programs = &FProgramList;
  host.Generation = Generation();
  host.Log = &FLog;
  host.AppObject = [this] { return FAppObject; };
  // Read at each open, so the parameters carry the signed-in user, company and database; the main
  // window handle is passed as 0.
  host.OpenParams = [this] {
    return VarArrayOf({Variant(FUser), Variant(FCompany), Variant(FDatabase), Variant(0), Variant("")});
  };
  host.ShowError = [this](const std::string& text) { ShowError(text); };
  FHost = std::make_unique<TProgramHost>(host);
}

TWorkCenter::~TWorkCenter() {
  // The host is destroyed first, so controllers are freed while the manager name is still
  // registered and this object's members still exist.
  FHost.reset();
  TClassRegistry::Instance().Unregister(kManagerProgId);
}

THostGeneration TWorkCenter::Generation() const {
  // 7000 to 7099 inclusive select the older plug-ins; any other version, such as 8000 or 7100,
  // selects the current ones.
  return FOptions.DependencyVersion >= 7000 && FOptions.DependencyVersion <= 7099 ? THostGeneration::Older
                                                                                  : THostGeneration::Current;
}

void TWorkCenter::ReadClientSettings() {
  std::string path = FInstallFolder + "VelmoraC.ini";
  // Without the file the server address stays empty, which CreateServices treats as in process.
  if (!std::filesystem::is_regular_file(path)) {
    FLog.Write("client settings " + path + " not found; the services are created in process");
    return;
  }
  TIniFile ini(path);
  std::string addresses = ini.ReadString("Server Information", "ComputerName", "127.0.0.1");
  // Only the first of several ';'-separated addresses is used, with trailing spaces removed:
  // "hostA ;hostB" gives "hostA".
  FServerAddress = addresses.substr(0, addresses.find(';'));
  while (!FServerAddress.empty() && FServerAddress.back() == ' ') FServerAddress.pop_back();
  FServerPort = ini.ReadInteger("Server Information", "ServerPort", 211);
  auto codePage = [&](const char* name) {
    std::string page = ini.ReadString("CodePage", name, "936");
    // Only 437 and 950 are recognised; any other text, including a missing key, gives 936.
    return page == "437" ? 437u : page == "950" ? 950u : 936u;
  };
  FUICodePage = codePage("UICodePage");
  FDBCodePage = codePage("DBCodePage");
}

Variant TWorkCenter::CreateServices() {
  // An empty or loopback address creates the services in this process; any other address is
  // reached remotely at the configured port.
  if (FServerAddress.empty() || FServerAddress == "127.0.0.1") return CreateOleObject(kServicesProgId);
  return CreateRemoteObject(FServerAddress, static_cast<uint16_t>(FServerPort), kServicesProgId);
}

// Answers an empty string on success, otherwise the text to show the user. The services object is
// created once and kept, so a later attempt reuses it.
std::string TWorkCenter::SignIn(const std::string& user, const std::string& password, const std::string& company) {
  try {
    if (!FServices.IsDispatch()) FServices = CreateServices();
    int answer = FServices.Invoke("Login", VarArrayOf({Variant(Utf8ToWide(user)), Variant(Utf8ToWide(password)),
                                                       Variant(Utf8ToWide(company))}))
                     .AsInteger();
    if (answer == 1) return "用户名或密码不正确。";
    if (answer != 0) return "公司代号不存在。";
    // Over TCP the programs' own connections present the ticket the
    // server signed for this login; in process there is nothing to present.
    if (!FServerAddress.empty() && FServerAddress != "127.0.0.1")
      SetProcessLoginTicket(VarToStr(FServices.Invoke("GetTicket")));
    Variant info = FServices.Invoke("GetLoginInfo");
    FUser = Utf8(info[0]);
    FCompany = Utf8(info[1]);
    FDatabase = Utf8(info[2]);
    FSignedIn = true;
    FLog.Write("signed in: " + FUser + " of " + FCompany);
    LoadUserPrograms();
    return {};
  } catch (const Exception& e) {
    FLog.Write("sign-in failed: " + e.Message());
    return "无法连接应用服务器：" + e.Message();
  }
}

void TWorkCenter::LoadUserPrograms() {
  // Each row is [program code, rights text]. Codes are matched against the installation's list and
  // stored in its upper-case form, with the English caption when the UI code page is 437.
  FUserPrograms.clear();
  Variant rows = FServices.Invoke("GetPrograms");
  if (!rows.IsArray()) return;
  for (int i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
    std::string code = Utf8(rows[i][0]);
    const TProgramEntry* entry = FProgramList.Find(code);
    if (!entry) continue;  // rights for a program this installation lacks
    FUserPrograms.push_back({entry->Code, FUICodePage == 437 ? entry->CaptionEnglish : entry->Caption, Utf8(rows[i][1])});
  }
}

int TWorkCenter::OpenProgram(const std::string& code, int mode, const std::string& condition) {
  for (const TUserProgram& program : FUserPrograms)
    if (strcasecmp(program.Code.c_str(), code.c_str()) == 0) {
      TOpenRequest request;
      request.Code = program.Code;
      request.Mode = mode;
      // The user's rights text becomes SetOpenMode bits; for example, a text without a P3 field
      // yields query only (4).
      request.Rights = HostRightsBits(program.Rights);
      request.Condition = condition;
      int result = FHost->Open(request);
      // However the program placed its window, its title bar is on screen.
      TForm* form = result == orDone ? FHost->Running().back()->Form() : nullptr;
      if (form && form->Widget() && form->Widget()->window()->isVisible()) KeepOnScreen(*form->Widget()->window());
      return result;
    }
  // The program is not among the user's programs: an absent program and a missing right are told
  // apart, and each is shown.
  if (!FProgramList.Find(code)) {
    ShowError("作业 " + code + " 不存在。");
    return orNoProgram;
  }
  ShowError("您没有作业 " + code + " 的运行权限。");
  return orNoRight;
}

int TWorkCenter::RunForProgram(const std::string& user, const std::string& company, const std::string& code,
                               const std::string& condition) {
  // Unlike OpenProgram's refusals, these are answered as codes without showing a message.
  if (!FProgramList.Find(code)) return orNoProgram;
  // A program may only open programs for its own user and company.
  if (strcasecmp(user.c_str(), FUser.c_str()) != 0 || strcasecmp(company.c_str(), FCompany.c_str()) != 0)
    return orNoRight;
  bool allowed = false;
  for (const TUserProgram& program : FUserPrograms) allowed = allowed || strcasecmp(program.Code.c_str(), code.c_str()) == 0;
  if (!allowed) return orNoRight;
  return OpenProgram(code, 0, condition);
}

int TWorkCenter::OpenLink(const std::string& url) {
  const std::string scheme = "qlnk://";
  if (url.size() <= scheme.size() || strncasecmp(url.c_str(), scheme.c_str(), scheme.size()) != 0) return orOtherError;
  // site / company / program / "query" / condition (which may itself hold "/")
  std::vector<std::string> parts;
  size_t start = scheme.size();
  for (int i = 0; i < 4; ++i) {
    size_t slash = url.find('/', start);
    if (slash == std::string::npos) return orOtherError;
    parts.push_back(url.substr(start, slash - start));
    start = slash + 1;
  }
  if (strcasecmp(parts[3].c_str(), "query") != 0) return orOtherError;
  std::string condition = QUrl::fromPercentEncoding(QByteArray::fromStdString(url.substr(start))).toStdString();
  return RunForProgram(FUser, parts[1], parts[2], condition);
}

// Errors are logged before the box is shown; ShowNotice shows its text without logging.
void TWorkCenter::ShowError(const std::string& utf8) {
  FLog.Write("error shown: " + utf8);
  MessageBox(SystemText(utf8), kCaption, MB_OK | MB_ICONERROR);
}

void TWorkCenter::ShowNotice(const std::string& utf8) { MessageBox(SystemText(utf8), kCaption, MB_OK | MB_ICONINFORMATION); }

void TWorkCenter::ShowHelp(const std::string& file, const std::string& prefix, const std::string& topic) {
  // The TPopup owns the help window: Run shows it modally, and the window is freed when this
  // function returns.
  TPopup<THelpWindow> window(OwnerWindow(0), file, prefix, topic);
  window.Run();
}
