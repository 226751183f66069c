// The base of the tests' hosted forms: it keeps the four events the
// controller chains in plain members (a real form keeps them on its window).
#pragma once

#include "module/plugin/HostedForm.h"

class TEventHoldingForm : public THostedForm {
 public:
  TNotifyEvent OnShow() const override { return FOnShow; }
  void SetOnShow(TNotifyEvent event) override { FOnShow = event; }
  TNotifyEvent OnHide() const override { return FOnHide; }
  void SetOnHide(TNotifyEvent event) override { FOnHide = event; }
  TNotifyEvent OnDestroy() const override { return FOnDestroy; }
  void SetOnDestroy(TNotifyEvent event) override { FOnDestroy = event; }
  TCloseEvent OnClose() const override { return FOnClose; }
  void SetOnClose(TCloseEvent event) override { FOnClose = event; }

 protected:
  TNotifyEvent FOnShow, FOnHide, FOnDestroy;
  TCloseEvent FOnClose;
};
