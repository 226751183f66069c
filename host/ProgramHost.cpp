/*
 * Loads program plug-ins with dlopen, takes a controller from each through its exported
 * GetController, drives it through opening, and keeps it in FRunning. When a form reports
 * CN_DESTROY, OnNotify moves its program to FFinished and queues one FreeFinished on the
 * application's event loop. Controllers are therefore deleted outside the plug-in's callbacks;
 * CloseAll and the destructor free the rest. Each failure goes through Fail, which logs it, shows
 * it and returns the negative code. Changed forwards every change of the running set to OnChanged.
 */
#include "host/ProgramHost.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>

#include "host/HostLog.h"
#include "platform/sys/Exceptions.h"
#include "platform/ui/Controls.h"

namespace {

using TGetController = TDLLBaseController* (*)();

// Rethrows the captured exception to read its text: the platform Exception's message, a standard
// exception's what(), or a fixed text for anything else.
std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

TProgramHost::TProgramHost(TProgramHostContext context) : FContext(std::move(context)) {}

TProgramHost::~TProgramHost() {
  *FAlive = false;
  FreeFinished();
  // Freeing a controller frees its form, which sends 320 and 304 back here;
  // the program is taken out of the list first so that nothing is queued.
  while (!FRunning.empty()) {
    std::unique_ptr<TRunningProgram> program = std::move(FRunning.back());
    FRunning.pop_back();
    FreeController(program->Controller);
  }
}

// Handles are cached per path, so a plug-in is opened once however many of its programs run; an
// empty path is never stored, so it always gets the no-plug-in text. RTLD_NOW makes a missing
// symbol fail here with dlerror's text, and RTLD_LOCAL keeps one plug-in's symbols from resolving
// another's.
void* TProgramHost::LoadLibrary(const std::string& path, std::string& error) {
  auto it = FLibraries.find(path);
  if (it != FLibraries.end()) return it->second;
  if (path.empty()) {
    error = "no plug-in is listed for this host generation";
    return nullptr;
  }
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    error = why ? why : "dlopen failed";
    return nullptr;
  }
  FLibraries.emplace(path, handle);
  return handle;
}

int TProgramHost::Fail(int code, const std::string& message) {
  if (FContext.Log) FContext.Log->Write(message);
  if (FContext.ShowError) FContext.ShowError(message);
  return code;
}

int TProgramHost::Open(const TOpenRequest& request) {
  const TProgramEntry* entry = FContext.Programs ? FContext.Programs->Find(request.Code) : nullptr;
  if (!entry) return Fail(orNoProgram, "Program " + request.Code + " is not installed.");
  // Refused before the plug-in sees the request: these modes would make the
  // program add records it does not allow to be added.
  if (entry->Forbids(request.Mode))
    return Fail(orNoRight, "Program " + entry->Code + " cannot be opened in mode " + std::to_string(request.Mode) +
                               ": the program does not allow it.");
  std::string error;
  void* library = LoadLibrary(entry->Plugin(FContext.Generation), error);
  if (!library) return Fail(orLibraryFails, "Program " + entry->Code + ": the library does not load (" + error + ").");
  auto getController = reinterpret_cast<TGetController>(dlsym(library, "GetController"));
  if (!getController) return Fail(orNoController, "Program " + entry->Code + ": the library has no GetController.");

  TDLLBaseController* controller = nullptr;
  try {
    controller = getController();
  } catch (...) {
    return Fail(orNoController, "Program " + entry->Code + ": GetController failed: " + Describe(std::current_exception()));
  }
  if (!controller) return Fail(orNoController, "Program " + entry->Code + ": GetController answered nothing.");

  // The program is listed before the plug-in is called again, so notifications sent during
  // OpenForm already find its code.
  auto program = std::make_unique<TRunningProgram>();
  program->Code = entry->Code;
  program->Caption = entry->Caption;
  program->Controller = controller;
  FRunning.push_back(std::move(program));
  // Everything after this point may fail inside the plug-in; the controller
  // is then taken out of the list and freed here, outside any callback.
  auto abandon = [&](int code, const std::string& message) {
    // Found by controller pointer, not by a kept iterator, because plug-in callbacks may have
    // changed FRunning in the meantime.
    for (auto it = FRunning.begin(); it != FRunning.end(); ++it)
      if ((*it)->Controller == controller) {
        FRunning.erase(it);
        break;
      }
    FreeController(controller);
    Changed();
    return Fail(code, message);
  };
  // step tells the catch how far opening got. A throw inside OpenForm (1) answers orOpenFormFails.
  // A throw while writing FAppObject or FOnNotify or while reading the parameters (0), or after
  // OpenForm returned (2), answers orOtherError.
  int step = 0;
  try {
    controller->FAppObject = FContext.AppObject ? FContext.AppObject() : Variant();
    controller->FOnNotify = MakeEvent<&TProgramHost::OnNotify>(this);
    Variant params = FContext.OpenParams ? FContext.OpenParams() : Variant();
    step = 1;
    if (controller->OpenForm(params) != 0)
      return abandon(orOpenFormFails, "Program " + entry->Code + " could not be opened: its initialisation failed.");
    step = 2;
    if (!request.Condition.empty()) controller->SetParams(VarArrayOf({Variant(0), Variant(request.Condition)}));
    controller->SetOpenMode(request.Mode, request.Rights, request.ModeParam);
    controller->SetVisible(kWordTrue);
  } catch (...) {
    std::string text = Describe(std::current_exception());
    if (step == 1) return abandon(orOpenFormFails, "Program " + entry->Code + " could not be opened: " + text);
    return abandon(orOtherError, "Program " + entry->Code + " failed: " + text);
  }
  Changed();
  return orDone;
}

// Every notification is recorded, with an empty name when the controller is not in FRunning. Only
// CN_DESTROY of a listed program moves it to FFinished, and its deletion is left to FreeFinished.
void TProgramHost::OnNotify(int32_t code, TDLLBaseController* controller) {
  std::string name;
  for (auto it = FRunning.begin(); it != FRunning.end(); ++it) {
    if ((*it)->Controller != controller) continue;
    name = (*it)->Code;
    if (code == CN_DESTROY) {
      FFinished.push_back(std::move(*it));
      FRunning.erase(it);
    }
    break;
  }
  FNotifications.emplace_back(name, code);
  // FFreeQueued keeps at most one call queued however many forms die before the loop runs. Without
  // an application object nothing is queued, and FreeFinished must be called directly.
  if (code == CN_DESTROY && !name.empty() && !FFreeQueued && QCoreApplication::instance()) {
    FFreeQueued = true;
    // Only a weak pointer to FAlive is captured, and FAlive dies with the host, so a call still
    // queued after the host is gone does nothing.
    std::weak_ptr<bool> alive = FAlive;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
          if (alive.lock()) FreeFinished();
        },
        Qt::QueuedConnection);
  }
  Changed();
}

// The flag is cleared and the list swapped out before any deletion, so a destroy notification
// raised by a deletion lands in a fresh FFinished and queues a new call.
void TProgramHost::FreeFinished() {
  FFreeQueued = false;
  std::vector<std::unique_ptr<TRunningProgram>> finished = std::move(FFinished);
  FFinished.clear();
  for (auto& program : finished) FreeController(program->Controller);
  if (!finished.empty()) Changed();
}

// Answers null when any link is missing: no controller, no handle, no control of this process for
// the handle, or no parent form.
TForm* TRunningProgram::Form() const {
  HWND handle = Controller ? Controller->GetHandle() : 0;
  TWinControl* control = handle ? FindControl(handle) : nullptr;
  return control ? GetParentForm(control) : nullptr;
}

// An exception from the destructor is logged and dropped so that freeing goes on; FFreed counts
// the attempt either way.
void TProgramHost::FreeController(TDLLBaseController* controller) {
  try {
    delete controller;
  } catch (...) {
    if (FContext.Log) FContext.Log->Write("Freeing a controller failed: " + Describe(std::current_exception()));
  }
  ++FFreed;
}

bool TProgramHost::CloseAll() {
  while (!FRunning.empty()) {
    TDLLBaseController* controller = FRunning.back()->Controller;
    std::string code = FRunning.back()->Code;
    HWND handle = controller->GetHandle();
    if (handle && FindControl(handle)) {
      // The user's close: the form's close query (its unsaved-changes
      // question) may keep it open.
      SendMessage(handle, WM_CLOSE, 0, 0);
      // Runs pending deferred deletions and then the rest of the queue. A form destroyed by the
      // close has then sent its notifications before the list is checked.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
      bool stillListed = false;
      for (auto& program : FRunning) stillListed = stillListed || program->Controller == controller;
      // No longer in FRunning: its destroy notification moved it to FFinished, and FreeFinished
      // frees it.
      if (!stillListed) continue;
      // A form that still exists and is visible was kept open by its close query. Closing stops
      // here and the remaining programs stay open.
      if (!controller->IsFormFreed() && controller->GetVisible()) return false;
      // Closed but only hidden: the close already ran, free it without a
      // second close event.
      controller->CloseForm(1);
    } else {
      // A form without a window of this process cannot be asked; it is
      // closed through the contract.
      if (FContext.Log) FContext.Log->Write("Program " + code + " has no window to ask; closed directly.");
      controller->CloseForm(0);
    }
    // Looked up again because the events processed above may have changed FRunning.
    for (auto it = FRunning.begin(); it != FRunning.end(); ++it)
      if ((*it)->Controller == controller) {
        std::unique_ptr<TRunningProgram> program = std::move(*it);
        FRunning.erase(it);
        FreeController(program->Controller);
        break;
      }
  }
  FreeFinished();
  Changed();
  return true;
}

void TProgramHost::Changed() {
  if (OnChanged) OnChanged();
}
