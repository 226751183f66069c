/*
 * Supplies the base controller's notification part: each form event handler forwards its own fixed
 * code to Notify.
 */
#include "module/plugin/DLLBaseCtrller.h"

TDLLBaseController::TDLLBaseController() = default;
TDLLBaseController::~TDLLBaseController() = default;

void TDLLBaseController::DoCreated() { Notify(CN_CREATED); }
void TDLLBaseController::DoShow(TObject*) { Notify(CN_SHOW); }
void TDLLBaseController::DoHide(TObject*) { Notify(CN_HIDE); }
void TDLLBaseController::DoDestroy(TObject*) { Notify(CN_DESTROY); }
void TDLLBaseController::DoClose(TObject*, TCloseAction&) { Notify(CN_CLOSE); }

void TDLLBaseController::Notify(int32_t Code) {
  // FOnNotify may stay unassigned, and the notification is then dropped without error.
  if (FOnNotify) FOnNotify(Code, this);
}

void TDLLBaseController::ReservedHook() {}
