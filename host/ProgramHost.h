// Runs programs: loads their plug-ins, drives one controller per open
// program through the controller contract, and frees each controller once
// its form is gone.
//
// Opening follows the contract's order: GetController, write FAppObject and
// FOnNotify, OpenForm([user, company, database, main window, ""]),
// optionally SetParams([0, condition]), SetOpenMode(mode, rights, param),
// SetVisible(true). A failure at any step is shown to the user with its
// text, logged, and answered as a negative code; the controller is freed and
// the host goes on. Libraries stay loaded until the process ends, because
// objects and type information of a plug-in may outlive its last controller.
//
// Notification 304 (the form was destroyed) arrives from inside the form's
// destruction; the controller is freed afterwards, from the event loop, never
// inside that callback.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/ProgramList.h"
#include "module/plugin/DLLBaseCtrller.h"

class THostLog;
class TForm;

// Answers of opening a program (also ExecWork's mode-2 answers).
enum TOpenResult : int {
  orDone = 0,
  orNoProgram = -1,
  orLibraryFails = -2,
  orNoController = -3,
  orNoRight = -5,
  orOpenFormFails = -6,
  orOtherError = -7,
};

struct TOpenRequest {
  std::string Code;
  int Mode = 0;
  int Rights = 4;
  Variant ModeParam;
  // Handed to the program through SetParams([0, condition]) when not empty.
  std::string Condition;
};

// One open program.
struct TRunningProgram {
  std::string Code;
  std::string Caption;
  TDLLBaseController* Controller = nullptr;
  // The program's form, when its window is one of this process's (the
  // window handles the host and every plug-in share), else null.
  TForm* Form() const;
};

// What the program host needs of its surroundings.
struct TProgramHostContext {
  const TProgramList* Programs = nullptr;
  THostGeneration Generation = THostGeneration::Current;
  THostLog* Log = nullptr;
  // The application object handed to every controller.
  std::function<Variant()> AppObject;
  // [user, company, database, main window handle, ""].
  std::function<Variant()> OpenParams;
  // Shows an error to the user (through the message-box seam).
  std::function<void(const std::string& utf8)> ShowError;
};

class TProgramHost {
 public:
  explicit TProgramHost(TProgramHostContext context);
  // Frees every controller still held (their forms with them).
  ~TProgramHost();
  TProgramHost(const TProgramHost&) = delete;
  TProgramHost& operator=(const TProgramHost&) = delete;

  // Opens a program; answers orDone or the failure's code (already shown
  // and logged).
  int Open(const TOpenRequest& request);
  // Asks every open program to close as the user's close button does (the
  // program's own unsaved-changes question included). Answers false, with
  // the remaining programs kept open, as soon as one of them stays open.
  bool CloseAll();
  // Frees the controllers whose forms are gone (the event loop does this by
  // itself; tests without a running loop call it).
  void FreeFinished();

  const std::vector<std::unique_ptr<TRunningProgram>>& Running() const { return FRunning; }
  // (program code, notification code) in the order they arrived.
  const std::vector<std::pair<std::string, int>>& Notifications() const { return FNotifications; }
  // How many controllers were freed so far.
  int FreedControllers() const { return FFreed; }
  // Told whenever the set of open programs or their windows changed.
  std::function<void()> OnChanged;

 private:
  void OnNotify(int32_t code, TDLLBaseController* controller);
  void* LoadLibrary(const std::string& path, std::string& error);
  int Fail(int code, const std::string& message);
  void FreeController(TDLLBaseController* controller);
  void Changed();

  TProgramHostContext FContext;
  std::map<std::string, void*> FLibraries;
  std::vector<std::unique_ptr<TRunningProgram>> FRunning;
  std::vector<std::unique_ptr<TRunningProgram>> FFinished;
  std::vector<std::pair<std::string, int>> FNotifications;
  bool FFreeQueued = false;
  int FFreed = 0;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
