/*
 * Turns variants into a little-endian byte stream and back. The writer appends fixed-width
 * numbers, length-prefixed strings and tagged values to one buffer. The reader consumes a
 * string_view through a single bounds-checked Take and counts array elements across the whole
 * message. Both use PayloadOf to map a type tag to its payload width, so writer and reader agree
 * on the size of every tag.
 */
#include "platform/net/WireFormat.h"

#include <cstring>
#include <vector>

EWireError::~EWireError() = default;

namespace {

// Declared noreturn so PayloadOf's default case and the end of ValueAt need no return value.
[[noreturn]] void Malformed(const char* what) { throw EWireError(std::string("Malformed message: ") + what); }

// The payload kinds of a scalar variant on the wire.
enum TPayload { pNone, p8, p16, p32, p64, pText, pWide };

// Any tag outside the listed cases raises, so this mapping also serves as the check for unknown
// tags.
TPayload PayloadOf(uint16_t type) {
  switch (type) {
    case varEmpty: case varNull: return pNone;
    case varShortInt: case varByte: return p8;
    case varSmallint: case varWord: case varBoolean: return p16;
    case varInteger: case varLongWord: case varSingle: return p32;
    case varDouble: case varCurrency: case varDate: case varInt64: case varUInt64: return p64;
    case varString: return pText;
    case varOleStr: return pWide;
    default: Malformed("unknown variant type");
  }
}

}  // namespace

// ---- writer ----------------------------------------------------------------------

void TWireWriter::U16(uint16_t value) {
  // The low byte goes first, and U32 and U64 build on this: 0x12345678 is written as 78 56 34 12.
  U8(static_cast<uint8_t>(value));
  U8(static_cast<uint8_t>(value >> 8));
}

void TWireWriter::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  U16(static_cast<uint16_t>(value >> 16));
}

void TWireWriter::U64(uint64_t value) {
  U32(static_cast<uint32_t>(value));
  U32(static_cast<uint32_t>(value >> 32));
}

void TWireWriter::F64(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  U64(bits);
}

void TWireWriter::Bytes(std::string_view bytes) {
  // The length prefix is 32 bits, so anything longer is refused before any byte is written.
  if (bytes.size() > UINT32_MAX) throw EWireError("Text too long to send");
  U32(static_cast<uint32_t>(bytes.size()));
  FBuffer.append(bytes);
}

void TWireWriter::Wide(std::u16string_view text) {
  // Refused at half the 32-bit range because each character takes two bytes on the wire.
  if (text.size() > UINT32_MAX / 2) throw EWireError("Text too long to send");
  U32(static_cast<uint32_t>(text.size()));
  for (char16_t c : text) U16(static_cast<uint16_t>(c));
}

void TWireWriter::Value(const Variant& input) {
  const Variant& v = input.Deref();
  uint16_t type = v.Type();
  if (type & varArray) {
    const TVarArray& array = v.Array();
    // Only the masked element type goes into the tag, so other flag bits of the element type are
    // dropped.
    uint16_t element = array.ElementType() & varTypeMask;
    U16(static_cast<uint16_t>(varArray | element));
    U8(static_cast<uint8_t>(array.DimCount()));
    for (const TVarArrayBound& b : array.Bounds()) {
      I32(b.LowBound);
      I32(b.Count);
    }
    if (element == varByte) {
      // Byte arrays (packets, files) travel as one block instead of one
      // tagged variant per byte.
      for (const Variant& e : array.Elements()) U8(static_cast<uint8_t>(e.IsEmptyOrNull() ? 0 : e.AsInteger()));
      return;
    }
    // Each element is written with its own tag through this method, so a dispatch reference inside
    // a variant array raises as well.
    for (const Variant& e : array.Elements()) Value(e);
    return;
  }
  if (type == varDispatch) throw EWireError("An object reference cannot be sent over a connection");
  U16(type);
  switch (PayloadOf(type)) {
    case pNone: break;
    // A short int goes out as its two's-complement byte, so -1 becomes FF, and the reader
    // sign-extends it back.
    case p8: U8(type == varByte ? static_cast<uint8_t>(v.AsInteger()) : static_cast<uint8_t>(static_cast<int8_t>(v.AsInteger()))); break;
    case p16: U16(type == varBoolean ? static_cast<uint16_t>(v.AsWordBool()) : static_cast<uint16_t>(v.AsInteger())); break;
    case p32:
      if (type == varSingle) {
        float f = static_cast<float>(v.AsDouble());
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        U32(bits);
      } else {
        // A long word is taken through AsInt64 and cut to 32 bits, so 4000000000 keeps its bit
        // pattern.
        U32(type == varLongWord ? static_cast<uint32_t>(v.AsInt64()) : static_cast<uint32_t>(v.AsInteger()));
      }
      break;
    case p64:
      // Doubles and dates travel as their IEEE bits, and currency as its integer unit count.
      if (type == varDouble || type == varDate) F64(type == varDate ? v.AsDateTime() : v.AsDouble());
      else if (type == varCurrency) U64(static_cast<uint64_t>(v.AsCurrencyUnits()));
      else if (type == varUInt64) U64(v.AsUInt64());
      else U64(static_cast<uint64_t>(v.AsInt64()));
      break;
    case pText: Bytes(v.AsAnsiString()); break;
    case pWide: Wide(v.AsWideString()); break;
  }
}

// ---- reader ----------------------------------------------------------------------

const char* TWireReader::Take(size_t count) {
  // Every read goes through this check, so a count larger than what remains raises before any
  // pointer moves.
  if (count > Remaining()) Malformed("truncated");
  const char* p = FData.data() + FPos;
  FPos += count;
  return p;
}

uint8_t TWireReader::U8() { return static_cast<uint8_t>(*Take(1)); }

uint16_t TWireReader::U16() {
  const auto* p = reinterpret_cast<const uint8_t*>(Take(2));
  // Reassembles the low byte first: the bytes 34 12 give 0x1234.
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t TWireReader::U32() {
  uint32_t lo = U16();
  uint32_t hi = U16();
  return lo | (hi << 16);
}

uint64_t TWireReader::U64() {
  uint64_t lo = U32();
  uint64_t hi = U32();
  return lo | (hi << 32);
}

double TWireReader::F64() {
  uint64_t bits = U64();
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::string TWireReader::Bytes() {
  uint32_t size = U32();
  const char* p = Take(size);
  return std::string(p, size);
}

std::u16string TWireReader::Wide() {
  uint32_t size = U32();
  // The length is checked against the remaining bytes before the string is allocated, so a huge
  // count in a short frame allocates nothing.
  if (size > Remaining() / 2) Malformed("truncated text");
  std::u16string text(size, u'\0');
  for (uint32_t i = 0; i < size; ++i) text[i] = static_cast<char16_t>(U16());
  return text;
}

Variant TWireReader::Value() { return ValueAt(0); }

void TWireReader::ExpectEnd() const {
  if (!AtEnd()) Malformed("trailing bytes");
}

Variant TWireReader::ValueAt(int depth) {
  uint16_t type = U16();
  if (type & varArray) return ArrayAt(type, depth);
  switch (PayloadOf(type)) {
    // Null and empty stay distinct because their tags differ even though neither has a payload.
    case pNone: return type == varNull ? Variant::Null() : Variant();
    case p8: {
      uint8_t b = U8();
      return type == varByte ? Variant(b) : Variant(static_cast<int16_t>(static_cast<int8_t>(b)));
    }
    case p16: {
      uint16_t w = U16();
      if (type == varBoolean) return Variant::FromWordBool(static_cast<WordBool>(w));
      if (type == varWord) return Variant(static_cast<uint32_t>(w));
      return Variant(static_cast<int16_t>(w));
    }
    case p32: {
      uint32_t d = U32();
      if (type == varSingle) {
        float f;
        std::memcpy(&f, &d, sizeof f);
        return Variant(f);
      }
      if (type == varLongWord) return Variant(d);
      // The 32 bits are reinterpreted as signed, so FFFFFFFF decodes to -1.
      return Variant(static_cast<int>(static_cast<int32_t>(d)));
    }
    case p64: {
      if (type == varDouble) return Variant(F64());
      if (type == varDate) return Variant::FromDate(F64());
      uint64_t q = U64();
      if (type == varCurrency) return Variant::FromCurrencyUnits(static_cast<int64_t>(q));
      if (type == varUInt64) return Variant(static_cast<unsigned long long>(q));
      return Variant(static_cast<long long>(q));
    }
    case pText: return Variant(Bytes());
    case pWide: return Variant(Wide());
  }
  Malformed("unknown variant type");
}

Variant TWireReader::ArrayAt(uint16_t type, int depth) {
  // A by-reference flag is refused on an array tag; on a scalar tag it matches no case in
  // PayloadOf, which raises as well.
  if (type & varByRef) Malformed("by-reference array");
  // Value starts at depth 0 and each nested array adds one, so with the default limit of 8 at most
  // eight arrays can be nested.
  if (depth >= FLimits.MaxArrayDepth) Malformed("arrays nested too deeply");
  uint16_t element = type & varTypeMask;
  // Variant and byte elements have no entry in PayloadOf, so they skip this check.
  if (element != varVariant && element != varByte) PayloadOf(element);  // rejects unknown tags
  uint8_t dims = U8();
  if (dims == 0 || dims > 8) Malformed("array dimension count");
  std::vector<TVarArrayBound> bounds(dims);
  uint64_t total = 1;
  for (TVarArrayBound& b : bounds) {
    b.LowBound = I32();
    b.Count = I32();
    if (b.Count < 0) Malformed("negative array bound");
    // For example, LowBound 2147483647 with Count 2 would put the last index past INT32_MAX.
    if (static_cast<int64_t>(b.LowBound) + b.Count - 1 > INT32_MAX) Malformed("array bound overflow");
    total *= static_cast<uint64_t>(b.Count);
    // The total is checked after each dimension, so it stays within MaxElements before the next
    // multiply by a count of at most INT32_MAX; the product therefore fits in 64 bits.
    if (total > FLimits.MaxElements) Malformed("array too large");
  }
  // FElements is the sum over every array this reader has read, nested ones included, so it is
  // compared against the limit for the whole message.
  FElements += total;
  if (FElements > FLimits.MaxTotalElements) Malformed("too many array elements in one message");
  // Every element takes at least one byte (byte arrays) or two (a tag), so a
  // count the remaining bytes cannot hold is refused before allocating.
  uint64_t minimum = element == varByte ? total : total * 2;
  // For example, 1000 variant elements need at least 2000 bytes, so a 100-byte remainder is
  // refused before the array is built.
  if (minimum > Remaining()) Malformed("truncated array");
  auto* array = new TVarArray(std::move(bounds), element);
  Variant result = Variant::FromArray(array);
  // Elements are filled in place after the array is wrapped in the result, and nested values go
  // one level deeper.
  for (Variant& e : array->Elements()) e = element == varByte ? Variant(U8()) : ValueAt(depth + 1);
  return result;
}

std::string EncodeVariant(const Variant& value) {
  TWireWriter writer;
  // A standalone buffer carries its own version byte so that DecodeVariant can check it.
  writer.U8(kWireVersion);
  writer.Value(value);
  return writer.Take();
}

Variant DecodeVariant(std::string_view data, TWireLimits limits) {
  TWireReader reader(data, limits);
  if (reader.U8() != kWireVersion) throw EWireError("Unsupported message version");
  Variant value = reader.Value();
  // As with messages, any byte left after the one value makes the buffer malformed.
  reader.ExpectEnd();
  return value;
}
