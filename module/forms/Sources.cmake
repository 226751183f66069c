list(APPEND MODULE_SOURCES
  forms/QMForm.cpp
  forms/RozudorCF.cpp
)
list(APPEND MODULE_SOURCES forms/BaseCF.cpp)
list(APPEND MODULE_SOURCES forms/SingleCF.cpp)
list(APPEND MODULE_SOURCES forms/DoubleCF.cpp)
