// The versioned binary encoding of variants that the socket transport carries.
//
// Every multi-byte number is little-endian. A variant is its 16-bit type tag
// followed by its payload; arrays carry their dimension count, bounds and
// elements, byte arrays their bytes in one block. Dispatch references cannot
// travel: an object lives in one process and is reached through its own
// connection.
//
// The reader checks every length against the bytes that remain before it
// allocates, bounds nesting and element counts, and raises EWireError for
// anything malformed; it never reads past its buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/automation/Variant.h"
#include "platform/sys/Exceptions.h"

// A frame, message or variant that does not decode, or a value that cannot be
// encoded.
class EWireError : public Exception {
 public:
  using Exception::Exception;
  ~EWireError() override;
};

// Version of the variant encoding and of the messages built on it.
constexpr uint8_t kWireVersion = 1;

// Limits a reader enforces besides the size of its buffer.
struct TWireLimits {
  int MaxArrayDepth = 8;          // arrays of arrays of ... (rows of row sets)
  uint32_t MaxElements = 1u << 24;  // elements of one array
  // Elements of all arrays of one message together: each costs a variant
  // in memory whatever it costs on the wire.
  uint64_t MaxTotalElements = UINT64_MAX;
};

class TWireWriter {
 public:
  void U8(uint8_t value) { FBuffer.push_back(static_cast<char>(value)); }
  void U16(uint16_t value);
  void U32(uint32_t value);
  void U64(uint64_t value);
  void I32(int32_t value) { U32(static_cast<uint32_t>(value)); }
  void F64(double value);
  // A byte string with its 32-bit length.
  void Bytes(std::string_view bytes);
  void Wide(std::u16string_view text);
  // Raises EWireError for a dispatch reference anywhere in value.
  void Value(const Variant& value);

  const std::string& Buffer() const { return FBuffer; }
  std::string Take() { return std::move(FBuffer); }

 private:
  std::string FBuffer;
};

class TWireReader {
 public:
  explicit TWireReader(std::string_view data, TWireLimits limits = {})
      : FData(data), FLimits(limits) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  double F64();
  std::string Bytes();
  std::u16string Wide();
  Variant Value();

  size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos == FData.size(); }
  // Raises unless every byte was consumed (trailing garbage is an error).
  void ExpectEnd() const;

 private:
  const char* Take(size_t count);
  Variant ValueAt(int depth);
  Variant ArrayAt(uint16_t type, int depth);

  std::string_view FData;
  size_t FPos = 0;
  TWireLimits FLimits;
  uint64_t FElements = 0;  // of all arrays read so far
};

// Convenience: one variant as a self-contained buffer and back.
std::string EncodeVariant(const Variant& value);
Variant DecodeVariant(std::string_view data, TWireLimits limits = {});
