list(APPEND MODULE_SOURCES
  program/Amlm01CD.cpp
  program/Amlm01CF.cpp
)
