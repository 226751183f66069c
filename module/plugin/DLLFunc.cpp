/*
 * The exported factory builds a controller through DLLControllerClass, and raises while it is
 * unassigned.
 */
#include "module/plugin/DLLFunc.h"

#include "platform/sys/Exceptions.h"

TDLLControllerClass DLLControllerClass = nullptr;

TDLLBaseController* GetController() {
  if (!DLLControllerClass)
    throw Exception(AnsiString("QMR DLL Internal Error :") + '\r' + "Not Assign \"DLLControllerClass\" varible");
  return DLLControllerClass();
}
