// The library's single export and the controller class it instantiates.
#pragma once

#include "module/plugin/DLLBaseCtrller.h"

// A controller class reference: constructs a new controller.
using TDLLControllerClass = TDLLBaseController* (*)();

// Set by the controller unit's initialisation.
extern TDLLControllerClass DLLControllerClass;

// A new controller of DLLControllerClass, owned by the caller (the host).
// Raises the internal error when no controller class is assigned.
extern "C" __attribute__((visibility("default"))) TDLLBaseController* GetController();
