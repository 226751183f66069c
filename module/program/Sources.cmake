list(APPEND MODULE_SOURCES
  program/Amlm01CD.cpp
)
