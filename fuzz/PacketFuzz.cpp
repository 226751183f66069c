// libFuzzer target for the data-packet, delta and error-list decoders.
// Anything may come in; the decoders must either refuse it with
// EDataPacketError or answer a packet whose encoding decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/data/DataPacket.h"

namespace {

void CheckDataOrDelta(std::string_view bytes) {
  TDataPacket packet;
  try {
    packet = DecodePacket(bytes);
  } catch (const EDataPacketError&) {
    return;
  }
  // A decoded packet re-encodes; one pass normalises it (variant kinds), and
  // after that encoding and decoding must agree byte for byte.
  std::string once = EncodePacket(packet);
  std::string twice = EncodePacket(DecodePacket(once));
  if (once != twice) std::abort();
  TPacketHeader header = ReadPacketHeader(bytes);
  if (!header.Metadata->SameShape(packet.Metadata)) std::abort();
}

void CheckErrors(std::string_view bytes) {
  TErrorPacket errors;
  try {
    errors = DecodeErrorPacket(bytes);
  } catch (const EDataPacketError&) {
    return;
  }
  if (EncodeErrorPacket(errors) != bytes) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckDataOrDelta(bytes);
  CheckErrors(bytes);
  try {
    PeekPacketKind(bytes);
  } catch (const EDataPacketError&) {
  }
  return 0;
}
