// What the form benchmarks share: a demo installation laid out in a
// temporary folder (its database extended by the benchmark), a work center
// signed in as QM of DEMO on it, and the program form that frmRozudorClass
// creates, opened through the controller as the host opens it. Header-only:
// each benchmark program includes it once.
#pragma once

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <sqlite3.h>
#include <stdlib.h>

#include "bench/RatioReporter.h"
#include "host/WorkCenter.h"
#include "platform/data/ClientDataSet.h"
#include "module/plugin/DLLMTCtrller.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/sys/CodePages.h"
#include "platform/ui/UITesting.h"

class TDemoFormBench {
 public:
  // Lays out a demo installation of Items items, runs Fill on its database
  // (false stops), signs in and opens the form. Answers whether all went.
  bool Open(const char* FolderPrefix, int Items, const std::function<bool(sqlite3*)>& Fill) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(FolderPrefix) + "-XXXXXX")).string();
    FFolder = mkdtemp(pattern.data()) ? pattern : std::string();
    const std::string command = std::string("bash ") + MAKE_DEMO + " " + BUILD_FOLDER + " " + FFolder + " " +
                                std::to_string(Items) + " >/dev/null";
    if (FFolder.empty() || std::system(command.c_str()) != 0) return false;
    sqlite3* db = nullptr;
    bool filled = sqlite3_open((FFolder + "/demo.db").c_str(), &db) == SQLITE_OK && Fill(db);
    sqlite3_close(db);
    if (!filled) return false;
    setenv("QMR_REGISTRY", (FFolder + "/registry.ini").c_str(), 1);
    setenv("QMR_CLASSES", (FFolder + "/classes.conf").c_str(), 1);
    TClassRegistry::Instance().LoadFile(FFolder + "/classes.conf");
    TWorkCenterOptions options;
    options.InstallFolder = FFolder;
    FCenter = std::make_unique<TWorkCenter>(options);
    if (!FCenter->SignIn("QM", "demo", "DEMO").empty()) return false;
    FController = std::make_unique<TDLLMTCtrller>();
    FController->FAppObject = FCenter->AppObject();
    if (FController->OpenForm(VarArrayOf({"QM", "DEMO", FCenter->Database(), 0, ""})) != 0) return false;
    FController->SetOpenMode(0, 0xFF, Variant());
    FController->SetVisible(true);
    TUiTester::ProcessEvents();
    return true;
  }

  // Closes the form and removes the installation.
  void Close() {
    if (FController) FController->CloseForm(1);
    TUiTester::ProcessEvents();
    FController.reset();
    FCenter.reset();
    if (!FFolder.empty()) std::filesystem::remove_all(FFolder);
  }

 private:
  std::string FFolder;
  std::unique_ptr<TWorkCenter> FCenter;
  std::unique_ptr<TDLLMTCtrller> FController;
};

// The raw baseline of a form's document: a client dataset over the
// provider "pvdMain" of the form's server with the lines nested in
// "qryBody", as the data modules declare them.
struct TRawDocument {
  TClientDataSet Head;
  TClientDataSet Lines;
  TRawDocument(TProviderServer* Server, int PacketRecords) {
    TDataSetField* nested = Head.AddDataSetField("qryBody");
    Lines.SetDataSetField(nested);
    Head.SetRemoteServer(Server);
    Head.SetProviderName("pvdMain");
    Head.SetPacketRecords(PacketRecords);
  }
  // Reads the documents of condition Where again.
  void Open(const AnsiString& Where) {
    Head.Close();
    Head.DataRequest(VarArrayOf({Where, ""}));
    Head.Open();
    Lines.Open();
  }
};

// What a form benchmark keeps for its whole run: the installation and the
// form it opened, one per program.
template <typename FormClass>
struct TFormBenchState {
  TDemoFormBench Demo;
  FormClass* Form = nullptr;
};

template <typename FormClass>
TFormBenchState<FormClass>& FormBench() {
  static TFormBenchState<FormClass> state;
  return state;
}

// The main of a form benchmark program: the offscreen platform and the
// simplified system code page, Prepare (which opens the bench's form), the
// benchmarks with their ratios, then Finish.
template <typename Print>
int RunFormBenchmarks(int argc, char** argv, const std::function<bool()>& Prepare, Print PrintRatios,
                      const std::function<void()>& Finish) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QMR_REGISTRY", "/nonexistent/registry.ini", 1);
  static char* qtArgv[] = {argv[0], nullptr};
  static int qtArgc = 1;
  QApplication app(qtArgc, qtArgv);
  SetSystemCodePage(936);
  if (!Prepare()) {
    std::fprintf(stderr, "the demo installation could not be prepared\n");
    Finish();
    return 1;
  }
  const int result = RunBenchmarksWithRatios(argc, argv, PrintRatios);
  Finish();
  return result;
}
