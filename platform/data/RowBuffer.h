// Compact storage of one record: a single allocation per row holding a null
// bit per column, an eight-byte slot per column and the variable-length bytes
// (texts, binaries) after the slots. Datasets of a hundred thousand rows stay
// small and are copied, compared and sorted without building variants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/data/FieldTypes.h"

// The shape of the rows of one table: each column's type and storage.
class TRowLayout {
 public:
  TRowLayout() = default;
  explicit TRowLayout(std::vector<TFieldType> types);

  int ColumnCount() const { return static_cast<int>(FTypes.size()); }
  TFieldType Type(int column) const { return FTypes[column]; }
  TStorageClass Storage(int column) const { return FStorage[column]; }
  uint32_t FixedSize() const { return FFixedSize; }
  uint32_t NullBytes() const { return FNullBytes; }

 private:
  std::vector<TFieldType> FTypes;
  std::vector<TStorageClass> FStorage;
  uint32_t FNullBytes = 0;
  uint32_t FFixedSize = 0;  // size word, null bits and slots
};

// Bump allocation for rows that arrive in bulk (packets): the rows of one
// table lie side by side, which keeps scans over a hundred thousand of them
// in the caches. Memory is given back only with the arena.
class TRowArena {
 public:
  uint8_t* Allocate(uint32_t size);

 private:
  std::vector<std::unique_ptr<uint8_t[]>> FChunks;
  size_t FUsed = 0;
  size_t FCapacity = 0;
};

// One row's values. Move-only; Clone copies. Readers take the layout the row
// was built with.
class TRow {
 public:
  TRow() = default;
  TRow(TRow&&) noexcept = default;
  TRow& operator=(TRow&&) noexcept = default;

  bool Empty() const { return !FData; }
  TRow Clone() const;
  uint32_t ByteSize() const;

  bool IsNull(const TRowLayout& layout, int column) const;
  int64_t Int(int column) const;     // integer and currency columns
  double Float(int column) const;    // float and date-time columns
  bool Bool(int column) const;
  std::string_view Bytes(int column) const;  // text, binary, wide (raw) and variant bytes
  // The value as a variant of the column's type; null for a null column.
  Variant Get(const TRowLayout& layout, int column) const;

 private:
  friend class TRowBuilder;
  const uint8_t* Slot(int column) const;

  // Frees a row unless an arena owns it (flag bit in the size word).
  struct TFree {
    void operator()(uint8_t* data) const;
  };
  // [u32 byte size][u32 first slot offset][null bits][slots][variable bytes]
  std::unique_ptr<uint8_t[], TFree> FData;
};

// Assembles rows. Values are given in the column's own representation;
// Set converts a variant (null -> null) and raises EVariantError when it
// does not convert.
class TRowBuilder {
 public:
  explicit TRowBuilder(const TRowLayout& layout);

  void Reset();  // every column null
  void SetNull(int column);
  void SetInt(int column, int64_t value);
  void SetFloat(int column, double value);
  void SetBool(int column, bool value);
  void SetBytes(int column, std::string_view bytes);
  void Set(int column, const Variant& value);
  void CopyFrom(const TRow& row);  // all columns

  // The builder is reset afterwards. With an arena, the row lives in it.
  TRow Finish(TRowArena* arena = nullptr);

 private:
  const TRowLayout& FLayout;
  std::vector<uint8_t> FNull;
  std::vector<uint64_t> FSlots;
  std::vector<std::string> FVar;  // per column, variable-length bytes
};

// Orders two values of a column: null first, numbers numerically, texts by
// bytes (ASCII letters folded when caseInsensitive), wide texts by units.
int CompareColumn(const TRowLayout& layout, const TRow& a, const TRow& b, int column,
                  bool caseInsensitive);
// As CompareColumn, comparing only the first prefixLength bytes (or units) of
// a's text with b's whole text: a partial-key match of b within a.
int ComparePrefix(const TRowLayout& layout, const TRow& a, const TRow& b, int column,
                  bool caseInsensitive);
// Whole-row equality of two rows of the same layout.
bool SameValues(const TRowLayout& layout, const TRow& a, const TRow& b, int column);

// Byte-wise text order, ASCII letters folded when caseInsensitive.
int CompareBytes(std::string_view a, std::string_view b, bool caseInsensitive);
