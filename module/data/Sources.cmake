list(APPEND MODULE_SOURCES
  data/knlBase.cpp
  data/knlBaseControls.cpp
)
