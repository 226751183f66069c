// One configured application server: where a client connects.
#pragma once

#include <cstdint>
#include <string>

struct TServerAddress {
  std::string Address;
  uint16_t Port = 0;
};
