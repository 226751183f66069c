// The controller contract with the host. The host is built against this same
// abstract class: it calls the virtual operations by their slot in the table
// of virtual operations and reads and writes the four public members
// directly, so neither the order of the operations nor the order and width of
// the members may change.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/automation/Variant.h"
#include "platform/sys/Events.h"

class TDLLBaseController;

// The host's notification handler: (Code, Controller), code and object.
using TControllerNotifyEvent = TEvent<void(int32_t Code, TDLLBaseController* Controller)>;

// A window handle as the host sees it.
using THandle = intptr_t;

// Notification codes sent through FOnNotify.
constexpr int32_t CN_CREATED = 256;
constexpr int32_t CN_SHOW = 272;
constexpr int32_t CN_HIDE = 288;
constexpr int32_t CN_DESTROY = 304;
constexpr int32_t CN_CLOSE = 320;

class TDLLBaseController {
 public:
  TDLLBaseController();

  // Slots 0-10: the form handling, implemented by the concrete controller.
  virtual void GetVersion(WideString& Version) = 0;                               // 0
  virtual WordBool GetVisible() = 0;                                              // 1
  virtual void SetVisible(WordBool Value) = 0;                                    // 2
  virtual THandle GetHandle() = 0;                                                // 3
  virtual int32_t OpenForm(const Variant& Param) = 0;                             // 4
  virtual int32_t SetParams(const Variant& Param) = 0;                            // 5
  virtual int32_t SetOpenMode(int32_t Mode, int32_t Rights, const Variant& ModeParam) = 0;  // 6
  virtual void ShowModalForm(Variant& Return) = 0;                                // 7
  virtual void CloseForm(int32_t NoCloseEvent) = 0;                               // 8
  virtual int32_t GetLoginInfo(Variant& Info) = 0;                                // 9
  virtual bool IsFormFreed() = 0;                                                 // 10

  // Slots 11-17: the notification part.
  virtual void DoCreated();                                        // 11: Notify(CN_CREATED)
  virtual void DoShow(TObject* Sender);                            // 12: Notify(CN_SHOW)
  virtual void DoHide(TObject* Sender);                            // 13: Notify(CN_HIDE)
  virtual void DoDestroy(TObject* Sender);                         // 14: Notify(CN_DESTROY)
  virtual void DoClose(TObject* Sender, TCloseAction& Action);     // 15: Notify(CN_CLOSE)
  virtual void Notify(int32_t Code);                               // 16
  virtual void ReservedHook();                                     // 17: does nothing

  // After slot 17, so that it does not disturb the contract's slots.
  virtual ~TDLLBaseController();

  TDLLBaseController(const TDLLBaseController&) = delete;
  TDLLBaseController& operator=(const TDLLBaseController&) = delete;

  Variant FAppObject;                 // the host's application object; written by the host
  int32_t FReturnCode = 0;            // copied from the form when it is destroyed
  Variant FReturnValue;               // copied from the form when it is destroyed
  TControllerNotifyEvent FOnNotify;   // written by the host; may stay unassigned
};

// The slots the host calls by number.
enum TControllerSlot : int {
  slotGetVersion, slotGetVisible, slotSetVisible, slotGetHandle, slotOpenForm, slotSetParams,
  slotSetOpenMode, slotShowModalForm, slotCloseForm, slotGetLoginInfo, slotIsFormFreed,
  slotDoCreated, slotDoShow, slotDoHide, slotDoDestroy, slotDoClose, slotNotify, slotReservedHook,
  kControllerSlotCount
};

// The member layout the host relies on: the table pointer, then the members in
// order at their fixed widths.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TDLLBaseController, FAppObject) == 8, "FAppObject follows the table pointer");
static_assert(offsetof(TDLLBaseController, FReturnCode) == 24, "FReturnCode follows FAppObject");
static_assert(offsetof(TDLLBaseController, FReturnValue) == 32, "FReturnValue is 8-aligned after FReturnCode");
static_assert(offsetof(TDLLBaseController, FOnNotify) == 48, "FOnNotify follows FReturnValue");
static_assert(sizeof(TDLLBaseController) == 64, "the controller has no other members");
#pragma GCC diagnostic pop
static_assert(sizeof(Variant) == 16 && sizeof(TControllerNotifyEvent) == 16);
