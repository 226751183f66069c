list(APPEND MODULE_SOURCES
  plugin/DLLFunc.cpp
  plugin/DLLBaseCtrller.cpp
  plugin/DLLMTCtrller.cpp
  plugin/HostedForm.cpp
)
