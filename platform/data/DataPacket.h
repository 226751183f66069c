// The one binary format in which datasets travel between a client dataset and
// a provider: data packets (metadata and rows, nested lines inside their head
// row), deltas (the change log: change kind, original and new values) and
// reconcile-error lists (what the provider refused). Client and application
// server both use this file; nothing else knows the layout.
//
// Layout, version 1. Integers are little-endian; f64 is an IEEE double.
//
//   packet    := "VDPK" | version u16 = 1 | kind u8 | flags u8 | body
//   kind      := 1 data packet | 2 delta | 3 error list
//   flags     := these bits, any other is refused:
//                bit 0 kPacketAllFetched: a data packet after which the
//                provider has no further records for this request
//                bit 1 kPacketCommitted: an error list whose apply committed
//                the changes that are not in the list (otherwise nothing was
//                applied)
//   data, delta body  := metadata | rowset          (and nothing after it)
//   error body        := count u32 | error*         (and nothing after it)
//
//   metadata  := count u16 | column*
//   column    := name str16 | type u8 (TFieldType) | size i32 (>= 0) |
//                attributes u16 (TColumnAttribute bits) |
//                metadata                        (only when type is ftDataSet)
//   rowset    := count u32 | row*
//   data row  := for each column in order: a value, or a rowset for an
//                ftDataSet column (the head's lines)
//   delta row := change u8 (TRowChange) | tag u32 |
//                originals: a value per non-nested column, in order
//                           (only for rcUnmodified, rcModified, rcDeleted) |
//                values:    a value per non-nested column, in order
//                           (only for rcInserted, rcModified; an update sends
//                           vtUnchanged for the columns it did not change) |
//                for each nested column in order: a rowset of delta rows
//   value     := tag u8 (0 null | 1 value | 2 unchanged) | payload when tag = 1:
//                  integer kinds          i64, within the kind's range
//                  float, date, time      f64
//                  currency, BCD          i64, ten-thousandths
//                  boolean                u8 (0 or 1)
//                  string, memo, fixed char, bytes, var bytes, blob   str32
//                  wide string            u32 count of UTF-16 units | units
//                  variant                vt u16 (TVarType) | scalar payload
//                                         as above (empty and null: none)
//                  object, aggregate      never tag 1
//   error     := tag u32 | error code i32 | previous error i32 |
//                message str32 | context str32
//   str16     := u16 byte count | bytes;  str32 := u32 byte count | bytes
//
// A delta row's tag is chosen by the client, unique within the delta; an
// error names the row it refuses by that tag. An unmodified row in a delta is
// a head that travels only because some of its lines changed.
//
// Decoding checks every length, count, tag, kind, type and nesting level
// against the bytes actually present and raises EDataPacketError, naming the
// offending byte offset, for anything malformed. It never reads out of bounds
// and never reserves memory the input could not fill.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/data/FieldTypes.h"
#include "platform/sys/Exceptions.h"

constexpr uint16_t kPacketVersion = 1;
constexpr int kMaxPacketDepth = 16;      // nesting levels of datasets
constexpr int kMaxPacketColumns = 4096;  // columns of one level
constexpr size_t kMaxColumnName = 1024;  // bytes of a column name

enum class TPacketKind : uint8_t { pkData = 1, pkDelta = 2, pkErrors = 3 };

constexpr uint8_t kPacketAllFetched = 0x01;
constexpr uint8_t kPacketCommitted = 0x02;

enum TColumnAttribute : uint16_t {
  caRequired = 0x0001,  // the column refuses null (a not-null column)
  caReadOnly = 0x0002,
  caHidden = 0x0004,
  caKey = 0x0008,       // part of the row's key, used by the resolver
};

enum class TRowChange : uint8_t { rcUnmodified = 0, rcInserted = 1, rcModified = 2, rcDeleted = 3 };

enum class TValueTag : uint8_t { vtNull = 0, vtValue = 1, vtUnchanged = 2 };

// A malformed packet; the text names what is wrong and where.
class VELMORA_EXPORT EDataPacketError : public Exception {
 public:
  using Exception::Exception;
  ~EDataPacketError() override;
};

struct TPacketMetadata;

struct TPacketColumn {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int32_t Size = 0;
  uint16_t Attributes = 0;
  std::shared_ptr<const TPacketMetadata> Nested;  // ftDataSet only

  bool Has(TColumnAttribute a) const { return (Attributes & a) != 0; }
};

struct TPacketMetadata {
  std::vector<TPacketColumn> Columns;

  // Column position by name, ignoring case; -1 when absent.
  int IndexOf(std::string_view name) const;
  bool HasNested() const;
  // Same names, types, sizes, attributes and nested metadata.
  bool SameShape(const TPacketMetadata& other) const;
};

struct TPacketRowSet;

// One decoded row. Values and Originals hold one variant per column (empty
// for nested columns): null is Variant::Null(), "unchanged" is an empty
// variant. Nested is either empty (no nested columns) or holds one rowset per
// column, filled for the nested ones.
struct TPacketRow {
  TRowChange Change = TRowChange::rcUnmodified;
  uint32_t Tag = 0;
  std::vector<Variant> Values;
  std::vector<Variant> Originals;
  std::vector<TPacketRowSet> Nested;
};

struct TPacketRowSet {
  std::vector<TPacketRow> Rows;
};

// A whole data packet or delta in decoded form (for providers and tests; the
// client dataset loads packets without this intermediate copy).
struct TDataPacket {
  TPacketKind Kind = TPacketKind::pkData;
  uint8_t Flags = 0;
  TPacketMetadata Metadata;
  TPacketRowSet Rows;
};

struct TReconcileErrorInfo {
  uint32_t Tag = 0;          // the refused delta row
  int32_t ErrorCode = 0;
  int32_t PreviousError = 0;
  AnsiString Message;
  AnsiString Context;
};

struct TErrorPacket {
  bool Committed = false;
  std::vector<TReconcileErrorInfo> Errors;
};

// A value as it lies in the packet, handed to a visitor without copying.
struct TPacketValue {
  TValueTag Tag = TValueTag::vtNull;
  TStorageClass Storage = TStorageClass::scNone;
  int64_t Int = 0;          // scInt64, scCurrency
  double Float = 0;         // scDouble
  bool Bool = false;        // scBoolean
  std::string_view Bytes;   // scBytes; scWide: the little-endian UTF-16 bytes
  const Variant* Var = nullptr;  // scVariant

  // The value as a variant of the column's type (null, empty for unchanged).
  Variant ToVariant(TFieldType type) const;
};

// Receives a packet as it is decoded, depth first. Nested rowsets of a row
// arrive between OnBeginNested and OnEndNested of their column.
class TPacketVisitor {
 public:
  virtual ~TPacketVisitor();
  virtual void OnHeader(TPacketKind kind, uint8_t flags, const TPacketMetadata& metadata);
  virtual void OnBeginRowSet(const TPacketMetadata& metadata, uint32_t count);
  virtual void OnEndRowSet();
  virtual void OnBeginRow(TRowChange change, uint32_t tag);
  // original is true for the originals section of a delta row.
  virtual void OnValue(int column, bool original, const TPacketValue& value);
  virtual void OnBeginNested(int column);
  virtual void OnEndNested(int column);
  virtual void OnEndRow();
};

// The header and metadata of a data packet or delta, without its rows.
struct TPacketHeader {
  TPacketKind Kind = TPacketKind::pkData;
  uint8_t Flags = 0;
  std::shared_ptr<const TPacketMetadata> Metadata;
};
TPacketHeader ReadPacketHeader(std::string_view bytes);

// Decodes a data packet or delta, calling the visitor; raises EDataPacketError
// for anything malformed (the visitor may have seen a prefix by then).
void VisitPacket(std::string_view bytes, TPacketVisitor& visitor);
TDataPacket DecodePacket(std::string_view bytes);
TErrorPacket DecodeErrorPacket(std::string_view bytes);
// The kind a packet claims in its header; raises for a bad header.
TPacketKind PeekPacketKind(std::string_view bytes);

std::string EncodePacket(const TDataPacket& packet);

// A scalar variant in the packet's variant encoding (type u16 | payload), as
// variant columns keep their values; raises EVariantError for arrays and
// object references. Decoding raises EDataPacketError for bad bytes.
std::string EncodeVariantValue(const Variant& value);
Variant DecodeVariantValue(std::string_view bytes);
// UTF-16 text and its little-endian bytes, as wide values travel.
WideString WideFromBytes(std::string_view littleEndian);
std::string BytesFromWide(std::u16string_view text);
std::string EncodeErrorPacket(const TErrorPacket& errors);

// Writes a data packet or delta row by row. The caller writes exactly what
// the layout above prescribes, in order; the decoder of the receiving side
// checks it.
class TPacketWriter {
 public:
  TPacketWriter(TPacketKind kind, uint8_t flags, const TPacketMetadata& metadata);

  void SetFlags(uint8_t flags);
  // A rowset's count is filled in when it ends.
  void BeginRowSet();
  void EndRowSet();
  void BeginRow();                                  // data row
  void BeginDeltaRow(TRowChange change, uint32_t tag);
  void EndRow();

  void WriteNull();
  void WriteUnchanged();
  void WriteInt64(int64_t value);
  void WriteDouble(double value);
  void WriteCurrency(int64_t units);
  void WriteBoolean(bool value);
  void WriteBytes(std::string_view bytes);
  void WriteWide(std::u16string_view text);
  void WriteWideBytes(std::string_view littleEndianUnits);
  void WriteVariant(const Variant& value);  // a variant column's value
  // A value of a column of the given type; a null variant writes null and
  // raises EVariantError when the value does not convert.
  void WriteValue(TFieldType type, const Variant& value);

  // The finished packet; the writer is empty afterwards.
  std::string Finish();
  // Room for about bytes more, when the caller knows how much will come.
  void Reserve(size_t bytes) { FOut.reserve(FOut.size() + bytes); }

 private:
  friend std::string EncodeVariantValue(const Variant& value);
  TPacketWriter() = default;  // bare values only

  void PutU8(uint8_t v);
  void PutU16(uint16_t v);
  void PutU32(uint32_t v);
  void PutU64(uint64_t v);
  void PutTagged(uint8_t tag, uint64_t word, int wordBytes, std::string_view bytes);
  void PutMetadata(const TPacketMetadata& metadata);

  std::string FOut;
  std::vector<size_t> FOpenRowSets;  // offset of each open count, and the rows so far
  std::vector<uint32_t> FRowCounts;
};
