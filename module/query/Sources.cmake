list(APPEND MODULE_SOURCES
  query/QmSearch.cpp
  query/QmQBE.cpp
)
