list(APPEND MODULE_SOURCES
  data/knlBase.cpp
  data/RozudorCD.cpp
  data/BaseCD.cpp
  data/SingleCD.cpp
  data/DoubleCD.cpp
)
