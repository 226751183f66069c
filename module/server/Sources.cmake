list(APPEND MODULE_SOURCES
  server/Brokers.cpp
)
