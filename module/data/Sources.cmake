list(APPEND MODULE_SOURCES
  data/knlBase.cpp
  data/knlBaseControls.cpp
  data/RozudorCD.cpp
  data/BaseCD.cpp
  data/SingleCD.cpp
  data/DoubleCD.cpp
)
