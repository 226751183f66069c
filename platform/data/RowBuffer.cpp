/*
 * Implements the compact row format. TRowLayout fixes where a row's header, null bits and
 * eight-byte slots lie. TRowBuilder collects values per column, and Finish lays them into one
 * block, either on the heap or in a TRowArena. TRow reads the slots back, and frees its block
 * itself only when the size word lacks the arena flag. Variable-length values follow the slots,
 * with their slot holding the offset in the low 32 bits and the length in the high 32. The
 * comparison functions order column values straight from these bytes, nulls first, for sorting and
 * key searches.
 */
#include "platform/data/RowBuffer.h"

#include <bit>
#include <cctype>
#include <cstring>

#include "platform/data/DataPacket.h"

namespace {

// The size word and the first-slot offset open every row; the null bits start at this offset.
constexpr uint32_t kHeader = 8;
// The top bit of the size word marks an arena-owned row: ByteSize masks it off and TFree skips
// delete[] when it is set, so row sizes must stay below it.
constexpr uint32_t kInArena = 0x80000000u;  // in the size word
// Arena chunks have this size unless one allocation is larger, in which case that allocation gets
// a chunk of its own.
constexpr size_t kArenaChunk = 1 << 20;

// memcpy reads the word without assuming alignment, in host byte order.
uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Values of these classes live in the variable-length area; their slot holds an offset and length
// pair rather than the value.
bool IsVarStorage(TStorageClass s) {
  return s == TStorageClass::scBytes || s == TStorageClass::scWide ||
         s == TStorageClass::scVariant;
}

// Three-way compare using only operator<, so a NaN against any double yields 0.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Wide texts are compared as 16-bit units read low byte first, so units order by code value, not
// by raw bytes: unit 0x0100 (bytes 00 01) sorts after 0x00FF (bytes FF 00), though memcmp would
// say the opposite. On equal common units the shorter text comes first; an odd trailing byte
// counts only in that length comparison.
int CompareUnits(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size()) / 2;
  for (size_t i = 0; i < n; ++i) {
    uint16_t x = static_cast<uint16_t>(static_cast<uint8_t>(a[2 * i]) | (static_cast<uint8_t>(a[2 * i + 1]) << 8));
    uint16_t y = static_cast<uint16_t>(static_cast<uint8_t>(b[2 * i]) | (static_cast<uint8_t>(b[2 * i + 1]) << 8));
    if (x != y) return x < y ? -1 : 1;
  }
  return Order(a.size(), b.size());
}

}  // namespace

// ---- layout ------------------------------------------------------------------------

TRowLayout::TRowLayout(std::vector<TFieldType> types) : FTypes(std::move(types)) {
  FStorage.reserve(FTypes.size());
  for (TFieldType t : FTypes) FStorage.push_back(StorageClassOf(t));
  // One null bit per column, rounded up to whole bytes: 9 columns need 2 bytes.
  FNullBytes = static_cast<uint32_t>((FTypes.size() + 7) / 8);
  // For 9 columns this is 8 + 2 + 72 = 82 bytes, with the slots starting at the unaligned offset
  // 10. That is why every slot read goes through memcpy.
  FFixedSize = kHeader + FNullBytes + 8 * static_cast<uint32_t>(FTypes.size());
}

// ---- arena -------------------------------------------------------------------------

uint8_t* TRowArena::Allocate(uint32_t size) {
  // Rounds up to a multiple of eight, so 13 becomes 16 and each row starts eight bytes after a
  // multiple of eight within its chunk.
  size_t aligned = (size_t(size) + 7) & ~size_t(7);
  // When the current chunk lacks room, a new one is started and the rest of the old one stays
  // unused; nothing is freed before the arena itself.
  if (FChunks.empty() || FUsed + aligned > FCapacity) {
    FCapacity = std::max(kArenaChunk, aligned);
    FChunks.push_back(std::make_unique_for_overwrite<uint8_t[]>(FCapacity));
    FUsed = 0;
  }
  uint8_t* p = FChunks.back().get() + FUsed;
  FUsed += aligned;
  return p;
}

// ---- rows --------------------------------------------------------------------------

void TRow::TFree::operator()(uint8_t* data) const {
  // The owner is read from the row's own size word, so an arena row is reclaimed only when its
  // arena goes.
  if (!(Load32(data) & kInArena)) delete[] data;
}

TRow TRow::Clone() const {
  TRow copy;
  if (FData) {
    uint32_t size = ByteSize();
    copy.FData.reset(new uint8_t[size]);
    std::memcpy(copy.FData.get(), FData.get(), size);
    // Clone always allocates on the heap; rewriting the size word drops any arena flag, so the
    // copy's deleter frees it.
    std::memcpy(copy.FData.get(), &size, 4);  // the copy is the heap's
  }
  return copy;
}

uint32_t TRow::ByteSize() const { return FData ? Load32(FData.get()) & ~kInArena : 0; }

// Slots begin at the offset stored in the second header word and lie eight bytes apart.
const uint8_t* TRow::Slot(int column) const {
  return FData.get() + Load32(FData.get() + 4) + 8 * static_cast<uint32_t>(column);
}

bool TRow::IsNull(const TRowLayout&, int column) const {
  if (!FData) return true;
  // A set bit means null; Reset starts every column null.
  return (FData[kHeader + column / 8] & (1u << (column % 8))) != 0;
}

int64_t TRow::Int(int column) const { return static_cast<int64_t>(Load64(Slot(column))); }
double TRow::Float(int column) const { return std::bit_cast<double>(Load64(Slot(column))); }
bool TRow::Bool(int column) const { return Load64(Slot(column)) != 0; }

// Low 32 bits are the byte offset from the row's start and high 32 bits the length, as Finish
// writes them.
std::string_view TRow::Bytes(int column) const {
  uint64_t v = Load64(Slot(column));
  uint32_t offset = static_cast<uint32_t>(v);
  uint32_t length = static_cast<uint32_t>(v >> 32);
  return std::string_view(reinterpret_cast<const char*>(FData.get()) + offset, length);
}

Variant TRow::Get(const TRowLayout& layout, int column) const {
  if (IsNull(layout, column)) return Variant::Null();
  TFieldType type = layout.Type(column);
  switch (layout.Storage(column)) {
    case TStorageClass::scInt64:
      // Integer types other than ftLargeint come back as int, narrowed from the stored 64 bits.
      if (type == ftLargeint) return Variant(static_cast<long long>(Int(column)));
      return Variant(static_cast<int>(Int(column)));
    case TStorageClass::scCurrency: return Variant::FromCurrencyUnits(Int(column));
    case TStorageClass::scDouble:
      return IsDateTimeType(type) ? Variant::FromDate(Float(column)) : Variant(Float(column));
    case TStorageClass::scBoolean: return Variant(Bool(column));
    case TStorageClass::scBytes: return Variant(AnsiString(Bytes(column)));
    case TStorageClass::scWide: return Variant(WideFromBytes(Bytes(column)));
    case TStorageClass::scVariant: return DecodeVariantValue(Bytes(column));
    default: return Variant::Null();
  }
}

// ---- builder -----------------------------------------------------------------------

TRowBuilder::TRowBuilder(const TRowLayout& layout)
    : FLayout(layout),
      FNull(layout.NullBytes()),
      FSlots(layout.ColumnCount()),
      FVar(layout.ColumnCount()) {
  Reset();
}

void TRowBuilder::Reset() {
  // 0xFF marks every column null, including the unused bits of the last byte.
  std::fill(FNull.begin(), FNull.end(), 0xFF);
  std::fill(FSlots.begin(), FSlots.end(), 0);
  for (std::string& v : FVar) v.clear();
}

void TRowBuilder::SetNull(int column) {
  FNull[column / 8] |= static_cast<uint8_t>(1u << (column % 8));
  // Clearing the slot and bytes makes Finish write a zero slot and no variable bytes for this
  // column.
  FSlots[column] = 0;
  FVar[column].clear();
}

void TRowBuilder::SetInt(int column, int64_t value) {
  FNull[column / 8] &= static_cast<uint8_t>(~(1u << (column % 8)));
  FSlots[column] = static_cast<uint64_t>(value);
}

void TRowBuilder::SetFloat(int column, double value) {
  FNull[column / 8] &= static_cast<uint8_t>(~(1u << (column % 8)));
  FSlots[column] = std::bit_cast<uint64_t>(value);
}

void TRowBuilder::SetBool(int column, bool value) { SetInt(column, value ? 1 : 0); }

void TRowBuilder::SetBytes(int column, std::string_view bytes) {
  FNull[column / 8] &= static_cast<uint8_t>(~(1u << (column % 8)));
  // Only the bytes are kept here; Finish works out the slot's offset and length.
  FVar[column].assign(bytes);
}

void TRowBuilder::Set(int column, const Variant& value) {
  // Null and empty variants both store null.
  if (value.IsNull() || value.IsEmpty()) {
    SetNull(column);
    return;
  }
  TFieldType type = FLayout.Type(column);
  switch (FLayout.Storage(column)) {
    case TStorageClass::scInt64: SetInt(column, value.AsInt64()); break;
    case TStorageClass::scCurrency: SetInt(column, value.AsCurrencyUnits()); break;
    case TStorageClass::scDouble:
      SetFloat(column, IsDateTimeType(type) ? value.AsDateTime() : value.AsDouble());
      break;
    case TStorageClass::scBoolean: SetBool(column, value.AsBoolean()); break;
    case TStorageClass::scBytes: SetBytes(column, value.AsAnsiString()); break;
    case TStorageClass::scWide: SetBytes(column, BytesFromWide(value.AsWideString())); break;
    case TStorageClass::scVariant: SetBytes(column, EncodeVariantValue(value)); break;
    default: SetNull(column); break;
  }
}

void TRowBuilder::CopyFrom(const TRow& row) {
  Reset();
  if (row.Empty()) return;
  for (int c = 0; c < FLayout.ColumnCount(); ++c) {
    if (row.IsNull(FLayout, c)) continue;
    if (IsVarStorage(FLayout.Storage(c)))
      SetBytes(c, row.Bytes(c));
    else
      SetInt(c, row.Int(c));  // the slot's bits, whatever they mean
  }
}

// Example: two columns, the second a text holding "abc". The size is 8 + 1 + 16 + 3 = 28, the text
// lands at offset 25, and its slot becomes 25 | 3 << 32.
TRow TRowBuilder::Finish(TRowArena* arena) {
  uint32_t size = FLayout.FixedSize();
  for (const std::string& v : FVar) size += static_cast<uint32_t>(v.size());
  TRow row;
  row.FData.reset(arena ? arena->Allocate(size) : new uint8_t[size]);
  uint8_t* p = row.FData.get();
  uint32_t slotBase = kHeader + FLayout.NullBytes();
  // The arena flag lets TFree later leave this block alone.
  uint32_t sizeWord = arena ? size | kInArena : size;
  std::memcpy(p, &sizeWord, 4);
  std::memcpy(p + 4, &slotBase, 4);
  if (!FNull.empty()) std::memcpy(p + kHeader, FNull.data(), FNull.size());
  uint32_t at = FLayout.FixedSize();
  for (int c = 0; c < FLayout.ColumnCount(); ++c) {
    uint64_t slot = FSlots[c];
    if (IsVarStorage(FLayout.Storage(c))) {
      const std::string& v = FVar[c];
      // Variable-length slots ignore FSlots and are always rewritten with offset and length; a
      // null text gets length 0 because SetNull cleared its bytes.
      slot = at | (static_cast<uint64_t>(v.size()) << 32);
      if (!v.empty()) std::memcpy(p + at, v.data(), v.size());
      at += static_cast<uint32_t>(v.size());
    }
    std::memcpy(p + slotBase + 8 * c, &slot, 8);
  }
  // Reset lets the next row start from every column null.
  Reset();
  return row;
}

// ---- comparison --------------------------------------------------------------------

int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (!caseInsensitive) {
    int r = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    // After equal common bytes the shorter text orders first.
    return r != 0 ? (r < 0 ? -1 : 1) : Order(a.size(), b.size());
  }
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // toupper on unsigned char follows the current C locale; in the default locale only ASCII
    // letters fold.
    int x = std::toupper(static_cast<unsigned char>(a[i]));
    int y = std::toupper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return Order(a.size(), b.size());
}

namespace {

int CompareSlots(const TRowLayout& layout, const TRow& a, const TRow& b, int column,
                 bool caseInsensitive, bool prefix) {
  bool na = a.IsNull(layout, column), nb = b.IsNull(layout, column);
  // Null sorts before any value, and two nulls are equal.
  if (na || nb) return na == nb ? 0 : (na ? -1 : 1);
  switch (layout.Storage(column)) {
    case TStorageClass::scInt64:
    case TStorageClass::scCurrency:
    // Booleans are stored as 0 or 1 and currency as integer units, so all three compare as plain
    // integers.
    case TStorageClass::scBoolean: return Order(a.Int(column), b.Int(column));
    case TStorageClass::scDouble: return Order(a.Float(column), b.Float(column));
    case TStorageClass::scBytes: {
      std::string_view x = a.Bytes(column), y = b.Bytes(column);
      // Prefix mode cuts a's text to b's length, so a = "Smithson" and b = "Smith" compare equal;
      // a shorter a stays whole and orders first.
      if (prefix) x = x.substr(0, y.size());
      return CompareBytes(x, y, caseInsensitive);
    }
    case TStorageClass::scWide: {
      std::string_view x = a.Bytes(column), y = b.Bytes(column);
      if (prefix) x = x.substr(0, y.size());
      return CompareUnits(x, y);
    }
    case TStorageClass::scVariant: {
      // Variant columns are decoded: two numbers compare numerically, and anything else compares
      // by its string form.
      Variant x = a.Get(layout, column), y = b.Get(layout, column);
      if (x.IsNumeric() && y.IsNumeric()) return Order(x.AsDouble(), y.AsDouble());
      return CompareBytes(VarToStr(x), VarToStr(y), caseInsensitive);
    }
    default: return 0;
  }
}

}  // namespace

int CompareColumn(const TRowLayout& layout, const TRow& a, const TRow& b, int column,
                  bool caseInsensitive) {
  return CompareSlots(layout, a, b, column, caseInsensitive, false);
}

int ComparePrefix(const TRowLayout& layout, const TRow& a, const TRow& b, int column,
                  bool caseInsensitive) {
  return CompareSlots(layout, a, b, column, caseInsensitive, true);
}

// Compares only the given column: nulls equal only nulls, variable columns compare by exact bytes,
// and fixed columns compare by their raw 64-bit slots.
bool SameValues(const TRowLayout& layout, const TRow& a, const TRow& b, int column) {
  bool na = a.IsNull(layout, column), nb = b.IsNull(layout, column);
  if (na || nb) return na == nb;
  if (IsVarStorage(layout.Storage(column))) return a.Bytes(column) == b.Bytes(column);
  return a.Int(column) == b.Int(column);
}
