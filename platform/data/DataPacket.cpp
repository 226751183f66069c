/*
 * Reads and writes the binary packets that carry a dataset's columns and rows, a delta of its
 * changes, or the provider's list of refused changes. Decoding runs TPacketDecoder, which checks
 * every length and count against the bytes still unread and reports header, row sets, rows, values
 * and nested sets to a TPacketVisitor in the order they appear. TTreeBuilder is the visitor that
 * turns those calls into a TDataPacket tree. Encoding walks such a tree through TPacketWriter,
 * which writes header and metadata on construction and patches each row set's count when the set
 * closes. Error lists share the header but have their own readers and writers, and every integer
 * is little-endian.
 */
#include "platform/data/DataPacket.h"

#include <strings.h>

#include <bit>
#include <cstring>

EDataPacketError::~EDataPacketError() = default;
TPacketVisitor::~TPacketVisitor() = default;
// Each callback defaults to doing nothing, so a visitor overrides only the events it needs.
void TPacketVisitor::OnHeader(TPacketKind, uint8_t, const TPacketMetadata&) {}
void TPacketVisitor::OnBeginRowSet(const TPacketMetadata&, uint32_t) {}
void TPacketVisitor::OnEndRowSet() {}
void TPacketVisitor::OnBeginRow(TRowChange, uint32_t) {}
void TPacketVisitor::OnValue(int, bool, const TPacketValue&) {}
void TPacketVisitor::OnBeginNested(int) {}
void TPacketVisitor::OnEndNested(int) {}
void TPacketVisitor::OnEndRow() {}

namespace {

// Every packet, error lists included, opens with these four signature bytes, then a two-byte
// version, a kind byte and a flags byte, eight bytes in all.
constexpr char kMagic[4] = {'V', 'D', 'P', 'K'};

// Reads the packet's bytes; every read is checked against what is left.
class TPacketReader {
 public:
  explicit TPacketReader(std::string_view bytes) : FBytes(bytes) {}

  // FPos is where the failed read began, because Take checks before it advances, so the message
  // points at the field that did not fit.
  [[noreturn]] void Fail(const char* what) const {
    throw EDataPacketError("Malformed data packet: " + std::string(what) + " at byte " +
                           std::to_string(FPos));
  }
  size_t Left() const { return FBytes.size() - FPos; }
  size_t Pos() const { return FPos; }

  // Returns a view into the caller's bytes rather than a copy; text values read this way stay
  // valid only as long as the packet buffer does.
  std::string_view Take(size_t n, const char* what) {
    if (n > Left()) Fail(what);
    std::string_view part = FBytes.substr(FPos, n);
    FPos += n;
    return part;
  }
  uint8_t U8(const char* what) { return static_cast<uint8_t>(Take(1, what)[0]); }
  uint16_t U16(const char* what) { return static_cast<uint16_t>(Little(Take(2, what))); }
  uint32_t U32(const char* what) { return static_cast<uint32_t>(Little(Take(4, what))); }
  uint64_t U64(const char* what) { return Little(Take(8, what)); }
  // A length prefix and that many bytes; a length running past the end fails in Take before
  // anything is allocated.
  std::string_view Str16(const char* what) { return Take(U16(what), what); }
  std::string_view Str32(const char* what) { return Take(U32(what), what); }

 private:
  // Builds the value from the last byte down, so the first byte is the least significant: bytes 01
  // 02 give 0x0201.
  static uint64_t Little(std::string_view b) {
    uint64_t v = 0;
    for (size_t i = b.size(); i-- > 0;) v = (v << 8) | static_cast<uint8_t>(b[i]);
    return v;
  }

  std::string_view FBytes;
  size_t FPos = 0;
};

// A count of items each at least minSize bytes long must fit what is left,
// so that a forged count can neither reserve huge memory nor loop long.
void CheckCount(const TPacketReader& in, uint64_t count, size_t minSize, const char* what) {
  // Dividing instead of multiplying avoids overflow; with 25 bytes left and minSize 10, a count of
  // 3 fails because 3 exceeds 2.
  if (count > in.Left() / minSize) in.Fail(what);
}

void CheckHeader(TPacketReader& in, TPacketKind& kind, uint8_t& flags) {
  std::string_view magic = in.Take(4, "truncated header");
  if (std::memcmp(magic.data(), kMagic, 4) != 0) in.Fail("not a data packet (bad signature)");
  uint16_t version = in.U16("truncated header");
  if (version != kPacketVersion) in.Fail("unsupported packet version");
  uint8_t k = in.U8("truncated header");
  // Kinds 1 to 3 are accepted; each kind then allows only its own flag bit, so any bit it does not
  // know rejects the packet.
  if (k < 1 || k > 3) in.Fail("unknown packet kind");
  kind = static_cast<TPacketKind>(k);
  flags = in.U8("truncated header");
  uint8_t known = kind == TPacketKind::pkData     ? kPacketAllFetched
                  : kind == TPacketKind::pkErrors ? kPacketCommitted
                                                  : 0;
  if ((flags & ~known) != 0) in.Fail("unknown packet flags");
}

// depth counts nesting levels, so a chain of ftDataSet columns stops at kMaxPacketDepth instead of
// recursing without end.
std::shared_ptr<TPacketMetadata> ReadMetadata(TPacketReader& in, int depth) {
  if (depth > kMaxPacketDepth) in.Fail("datasets nested too deeply");
  auto meta = std::make_shared<TPacketMetadata>();
  uint16_t count = in.U16("truncated metadata");
  if (count > kMaxPacketColumns) in.Fail("too many columns");
  // Ten bytes is the smallest column: a two-byte name length, at least one name byte, a type byte,
  // a four-byte size and two attribute bytes.
  CheckCount(in, count, 10, "column count exceeds the packet");
  meta->Columns.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    TPacketColumn column;
    std::string_view name = in.Str16("truncated column name");
    if (name.empty() || name.size() > kMaxColumnName) in.Fail("bad column name length");
    column.Name.assign(name);
    uint8_t type = in.U8("truncated column type");
    // ftUnknown is refused even though it is a field type, so every column has a concrete type.
    if (type == ftUnknown || !IsValidFieldType(type)) in.Fail("unknown column type");
    column.DataType = static_cast<TFieldType>(type);
    column.Size = static_cast<int32_t>(in.U32("truncated column size"));
    // The size is read unsigned, so anything above INT32_MAX turns negative here and is refused.
    if (column.Size < 0) in.Fail("negative column size");
    column.Attributes = in.U16("truncated column attributes");
    // Nested metadata follows its column at once, so every ftDataSet column read here has Nested
    // set, which ReadNested and SameShape rely on.
    if (column.DataType == ftDataSet) column.Nested = ReadMetadata(in, depth + 1);
    meta->Columns.push_back(std::move(column));
  }
  return meta;
}

// Only scalar and string variant types pass; any other type code fails, so the payload reader
// never sees an unexpected kind.
TVarType CheckedVarType(TPacketReader& in) {
  uint16_t vt = in.U16("truncated variant type");
  switch (vt) {
    case varEmpty: case varNull: case varSmallint: case varInteger: case varSingle:
    case varDouble: case varCurrency: case varDate: case varOleStr: case varBoolean:
    case varShortInt: case varByte: case varWord: case varLongWord: case varInt64:
    case varUInt64: case varString:
      return static_cast<TVarType>(vt);
    default:
      in.Fail("variant type not allowed in a packet");
  }
}

Variant WideVariant(std::string_view le) { return Variant(WideFromBytes(le)); }

std::string_view ReadWide(TPacketReader& in) {
  uint32_t units = in.U32("truncated wide text");
  // units counts two-byte code units; checking against half the bytes left refuses an oversized
  // count before it is doubled.
  if (units > in.Left() / 2) in.Fail("wide text exceeds the packet");
  return in.Take(size_t(units) * 2, "truncated wide text");
}

Variant ReadVariantPayload(TPacketReader& in) {
  TVarType vt = CheckedVarType(in);
  switch (vt) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    // A single travels as eight double bytes, as WriteVariant stores it, and comes back as a
    // double.
    case varSingle: case varDouble:
      return Variant(std::bit_cast<double>(in.U64("truncated variant")));
    case varDate: return Variant::FromDate(std::bit_cast<double>(in.U64("truncated variant")));
    case varCurrency:
      return Variant::FromCurrencyUnits(static_cast<int64_t>(in.U64("truncated variant")));
    case varBoolean: {
      uint8_t b = in.U8("truncated variant");
      if (b > 1) in.Fail("bad boolean");
      return Variant(b != 0);
    }
    case varOleStr: return WideVariant(ReadWide(in));
    case varString: return Variant(AnsiString(in.Str32("truncated variant text")));
    case varUInt64: return Variant(static_cast<unsigned long long>(in.U64("truncated variant")));
    default: {
      // Every remaining integer type carries eight bytes; varInt64, or any value outside 32-bit
      // range, gives a 64-bit variant, the rest a plain int, so a varInteger of 5000000000 comes
      // back as a long long.
      int64_t v = static_cast<int64_t>(in.U64("truncated variant"));
      if (vt == varInt64 || v < INT32_MIN || v > INT32_MAX) return Variant(static_cast<long long>(v));
      return Variant(static_cast<int>(v));
    }
  }
}

// Range limits for the narrow integer column types; any other type accepts every 64-bit value.
bool FitsIntegerType(TFieldType type, int64_t v) {
  switch (type) {
    case ftSmallint: return v >= INT16_MIN && v <= INT16_MAX;
    case ftWord: return v >= 0 && v <= UINT16_MAX;
    case ftInteger: case ftAutoInc: return v >= INT32_MIN && v <= INT32_MAX;
    default: return true;
  }
}

class TPacketDecoder {
 public:
  TPacketDecoder(std::string_view bytes, TPacketVisitor& visitor) : FIn(bytes), FVisitor(visitor) {}

  // Reads header, metadata and one top-level row set, then insists the packet ends exactly there.
  void Run() {
    TPacketKind kind;
    uint8_t flags;
    CheckHeader(FIn, kind, flags);
    // An error list carries no metadata or rows, so it cannot be walked as data.
    if (kind == TPacketKind::pkErrors) FIn.Fail("an error list is not a data packet");
    FDelta = kind == TPacketKind::pkDelta;
    std::shared_ptr<TPacketMetadata> meta = ReadMetadata(FIn, 0);
    FVisitor.OnHeader(kind, flags, *meta);
    ReadRowSet(*meta);
    if (FIn.Left() != 0) FIn.Fail("bytes after the end of the packet");
  }

 private:
  void ReadRowSet(const TPacketMetadata& meta) {
    uint32_t count = FIn.U32("truncated row count");
    // Each row takes at least one byte (a change byte, or a value tag, as a data row has at least
    // one column), so one byte per row bounds the count.
    CheckCount(FIn, count, 1, "row count exceeds the packet");
    FVisitor.OnBeginRowSet(meta, count);
    for (uint32_t i = 0; i < count; ++i) {
      if (FDelta)
        ReadDeltaRow(meta);
      else
        ReadDataRow(meta);
    }
    FVisitor.OnEndRowSet();
  }

  void ReadNested(const TPacketMetadata& meta, int column) {
    // FDepth follows row-set nesting during the walk, a second bound next to the metadata depth
    // check.
    if (++FDepth > kMaxPacketDepth) FIn.Fail("datasets nested too deeply");
    FVisitor.OnBeginNested(column);
    ReadRowSet(*meta.Columns[column].Nested);
    FVisitor.OnEndNested(column);
    --FDepth;
  }

  void ReadDataRow(const TPacketMetadata& meta) {
    // A row without columns would consume no bytes, letting a forged row count loop without
    // reading input.
    if (meta.Columns.empty()) FIn.Fail("a row without columns");
    FVisitor.OnBeginRow(TRowChange::rcUnmodified, 0);
    for (size_t c = 0; c < meta.Columns.size(); ++c) {
      if (meta.Columns[c].DataType == ftDataSet)
        ReadNested(meta, static_cast<int>(c));
      else
        ReadValue(meta.Columns[c], static_cast<int>(c), false, false);
    }
    FVisitor.OnEndRow();
  }

  // A delta row is a change byte and a four-byte tag, then original values, then new values, then
  // its nested row sets after all scalar columns.
  void ReadDeltaRow(const TPacketMetadata& meta) {
    uint8_t change = FIn.U8("truncated change kind");
    if (change > 3) FIn.Fail("unknown change kind");
    TRowChange kind = static_cast<TRowChange>(change);
    uint32_t tag = FIn.U32("truncated row tag");
    FVisitor.OnBeginRow(kind, tag);
    // Inserted rows carry only new values, modified rows both sets, and every other kind only
    // originals.
    bool originals = kind != TRowChange::rcInserted;
    bool values = kind == TRowChange::rcInserted || kind == TRowChange::rcModified;
    for (int pass = 0; pass < 2; ++pass) {
      bool original = pass == 0;
      if (original ? !originals : !values) continue;
      for (size_t c = 0; c < meta.Columns.size(); ++c)
        if (meta.Columns[c].DataType != ftDataSet)
          ReadValue(meta.Columns[c], static_cast<int>(c), original,
                    !original && kind == TRowChange::rcModified);
    }
    for (size_t c = 0; c < meta.Columns.size(); ++c)
      if (meta.Columns[c].DataType == ftDataSet) ReadNested(meta, static_cast<int>(c));
    FVisitor.OnEndRow();
  }

  void ReadValue(const TPacketColumn& column, int index, bool original, bool mayBeUnchanged) {
    TPacketValue value;
    value.Storage = StorageClassOf(column.DataType);
    uint8_t tag = FIn.U8("truncated value");
    // Tags are 0 for null, 1 for a value and 2 for unchanged, as WriteNull, the value writers and
    // WriteUnchanged emit them.
    if (tag > 2 || (tag == 2 && !mayBeUnchanged)) FIn.Fail("bad value tag");
    value.Tag = static_cast<TValueTag>(tag);
    Variant variant;
    if (value.Tag == TValueTag::vtValue) {
      switch (value.Storage) {
        case TStorageClass::scInt64:
          value.Int = static_cast<int64_t>(FIn.U64("truncated value"));
          if (!FitsIntegerType(column.DataType, value.Int)) FIn.Fail("integer out of the column's range");
          break;
        case TStorageClass::scCurrency:
          value.Int = static_cast<int64_t>(FIn.U64("truncated value"));
          break;
        case TStorageClass::scDouble:
          value.Float = std::bit_cast<double>(FIn.U64("truncated value"));
          break;
        case TStorageClass::scBoolean: {
          uint8_t b = FIn.U8("truncated value");
          if (b > 1) FIn.Fail("bad boolean");
          value.Bool = b != 0;
          break;
        }
        case TStorageClass::scBytes: value.Bytes = FIn.Str32("truncated text"); break;
        case TStorageClass::scWide: value.Bytes = ReadWide(FIn); break;
        case TStorageClass::scVariant:
          variant = ReadVariantPayload(FIn);
          // The variant lives in this frame, so value.Var is valid only until OnValue returns and
          // a visitor must copy it.
          value.Var = &variant;
          break;
        case TStorageClass::scNone:
        case TStorageClass::scNested:
          // Only a tag-1 value reaches here; a null or unchanged tag for such a column is still
          // accepted.
          FIn.Fail("a value for a column that holds none");
      }
    }
    FVisitor.OnValue(index, original, value);
  }

  TPacketReader FIn;
  TPacketVisitor& FVisitor;
  bool FDelta = false;
  int FDepth = 0;
};

// Builds the decoded tree.
class TTreeBuilder : public TPacketVisitor {
 public:
  explicit TTreeBuilder(TDataPacket& packet) : FPacket(packet) {}

  void OnHeader(TPacketKind kind, uint8_t flags, const TPacketMetadata& metadata) override {
    FPacket.Kind = kind;
    FPacket.Flags = flags;
    // The metadata is copied into the packet and FMeta points at that copy, not at the decoder's
    // temporary.
    FPacket.Metadata = metadata;
    FMeta.push_back(&FPacket.Metadata);
  }
  void OnBeginRowSet(const TPacketMetadata& metadata, uint32_t count) override {
    // The first set is the packet's own; a nested set goes into the current row's Nested slot at
    // the column OnBeginNested recorded.
    TPacketRowSet* set = FRows.empty() ? &FPacket.Rows : &FRows.back()->Nested[FNestedColumn.back()];
    // The count was already checked against the bytes left, so reserving it is bounded by the
    // packet size.
    set->Rows.reserve(count);
    FSets.push_back(set);
    // The top set's metadata was pushed in OnHeader, so only nested sets push here, and
    // OnEndRowSet pops only for them, leaving the header entry.
    if (FSets.size() > 1) FMeta.push_back(&metadata);
  }
  void OnEndRowSet() override {
    FSets.pop_back();
    if (!FSets.empty()) FMeta.pop_back();
  }
  void OnBeginRow(TRowChange change, uint32_t tag) override {
    const TPacketMetadata& meta = *FMeta.back();
    TPacketRow& row = FSets.back()->Rows.emplace_back();
    row.Change = change;
    row.Tag = tag;
    row.Values.resize(meta.Columns.size());
    // Originals exist only for delta rows that are not inserts, matching what ReadDeltaRow sends.
    if (FPacket.Kind == TPacketKind::pkDelta && change != TRowChange::rcInserted)
      row.Originals.resize(meta.Columns.size());
    // Nested is sized to every column, not just the ftDataSet ones, so the column index can be
    // used directly.
    if (meta.HasNested()) row.Nested.resize(meta.Columns.size());
    FRows.push_back(&row);
  }
  void OnValue(int column, bool original, const TPacketValue& value) override {
    TPacketRow& row = *FRows.back();
    TFieldType type = FMeta.back()->Columns[column].DataType;
    (original ? row.Originals : row.Values)[column] = value.ToVariant(type);
  }
  void OnBeginNested(int column) override { FNestedColumn.push_back(column); }
  void OnEndNested(int) override { FNestedColumn.pop_back(); }
  void OnEndRow() override { FRows.pop_back(); }

 private:
  TDataPacket& FPacket;
  std::vector<const TPacketMetadata*> FMeta;
  std::vector<TPacketRowSet*> FSets;
  std::vector<TPacketRow*> FRows;
  std::vector<int> FNestedColumn;
};

void EncodeRowSet(TPacketWriter& out, const TPacketMetadata& meta, const TPacketRowSet& set,
                  bool delta) {
  out.BeginRowSet();
  // An empty Variant, and a column past the list's end, is written with the unchanged tag; nested
  // columns are skipped here and written after the scalar values, in the order ReadDeltaRow reads.
  auto values = [&](const std::vector<Variant>& list) {
    for (size_t c = 0; c < meta.Columns.size(); ++c) {
      if (meta.Columns[c].DataType == ftDataSet) continue;
      const Variant& v = c < list.size() ? list[c] : Variant();
      if (v.IsEmpty())
        out.WriteUnchanged();
      else
        out.WriteValue(meta.Columns[c].DataType, v);
    }
  };
  for (const TPacketRow& row : set.Rows) {
    if (delta) {
      out.BeginDeltaRow(row.Change, row.Tag);
      if (row.Change != TRowChange::rcInserted) values(row.Originals);
      if (row.Change == TRowChange::rcInserted || row.Change == TRowChange::rcModified)
        values(row.Values);
      for (size_t c = 0; c < meta.Columns.size(); ++c)
        if (meta.Columns[c].DataType == ftDataSet)
          EncodeRowSet(out, *meta.Columns[c].Nested,
                       c < row.Nested.size() ? row.Nested[c] : TPacketRowSet(), true);
    } else {
      out.BeginRow();
      for (size_t c = 0; c < meta.Columns.size(); ++c) {
        const TPacketColumn& column = meta.Columns[c];
        if (column.DataType == ftDataSet) {
          EncodeRowSet(out, *column.Nested, c < row.Nested.size() ? row.Nested[c] : TPacketRowSet(),
                       false);
        } else {
          // In a data row an empty value becomes null through WriteValue, except in an ftVariant
          // column.
          const Variant& v = c < row.Values.size() ? row.Values[c] : Variant();
          out.WriteValue(column.DataType, v);
        }
      }
    }
    out.EndRow();
  }
  out.EndRowSet();
}

}  // namespace

// ---- metadata --------------------------------------------------------------------

int TPacketMetadata::IndexOf(std::string_view name) const {
  for (size_t i = 0; i < Columns.size(); ++i) {
    const AnsiString& n = Columns[i].Name;
    // Lengths are compared first, then ASCII letters ignoring case; the first match wins when
    // names repeat, and -1 means no match.
    if (n.size() == name.size() && strncasecmp(n.data(), name.data(), n.size()) == 0)
      return static_cast<int>(i);
  }
  return -1;
}

bool TPacketMetadata::HasNested() const {
  for (const TPacketColumn& c : Columns)
    if (c.DataType == ftDataSet) return true;
  return false;
}

bool TPacketMetadata::SameShape(const TPacketMetadata& other) const {
  if (Columns.size() != other.Columns.size()) return false;
  for (size_t i = 0; i < Columns.size(); ++i) {
    const TPacketColumn& a = Columns[i];
    const TPacketColumn& b = other.Columns[i];
    // Names compare with case here, unlike IndexOf, so columns differing only in case make
    // different shapes.
    if (a.Name != b.Name || a.DataType != b.DataType || a.Size != b.Size ||
        a.Attributes != b.Attributes)
      return false;
    // Both sides' ftDataSet columns must carry nested metadata; decoded metadata always does.
    if (a.DataType == ftDataSet && !a.Nested->SameShape(*b.Nested)) return false;
  }
  return true;
}

// ---- values ----------------------------------------------------------------------

Variant TPacketValue::ToVariant(TFieldType type) const {
  if (Tag == TValueTag::vtNull) return Variant::Null();
  if (Tag == TValueTag::vtUnchanged) return Variant();
  switch (Storage) {
    case TStorageClass::scInt64:
      // Only ftLargeint gives a 64-bit variant; every other integer column gives an int.
      if (type == ftLargeint) return Variant(static_cast<long long>(Int));
      return Variant(static_cast<int>(Int));
    case TStorageClass::scCurrency: return Variant::FromCurrencyUnits(Int);
    case TStorageClass::scDouble:
      // Date-time columns keep their double but come back as a date variant.
      return IsDateTimeType(type) ? Variant::FromDate(Float) : Variant(Float);
    case TStorageClass::scBoolean: return Variant(Bool);
    case TStorageClass::scBytes: return Variant(AnsiString(Bytes));
    case TStorageClass::scWide: return WideVariant(Bytes);
    case TStorageClass::scVariant: return Var ? *Var : Variant();
    default: return Variant::Null();
  }
}

// ---- decoding --------------------------------------------------------------------

void VisitPacket(std::string_view bytes, TPacketVisitor& visitor) {
  TPacketDecoder(bytes, visitor).Run();
}

// Any malformed input throws EDataPacketError from the decoder, so no partly built packet is
// returned.
TDataPacket DecodePacket(std::string_view bytes) {
  TDataPacket packet;
  TTreeBuilder builder(packet);
  VisitPacket(bytes, builder);
  return packet;
}

// Checks only the header, so it accepts an error list as well as data and delta packets.
TPacketKind PeekPacketKind(std::string_view bytes) {
  TPacketReader in(bytes);
  TPacketKind kind;
  uint8_t flags;
  CheckHeader(in, kind, flags);
  return kind;
}

// Reads header and metadata and ignores the rows, so bytes after the metadata are not checked.
TPacketHeader ReadPacketHeader(std::string_view bytes) {
  TPacketReader in(bytes);
  TPacketHeader header;
  CheckHeader(in, header.Kind, header.Flags);
  if (header.Kind == TPacketKind::pkErrors) in.Fail("an error list is not a data packet");
  header.Metadata = ReadMetadata(in, 0);
  return header;
}

TErrorPacket DecodeErrorPacket(std::string_view bytes) {
  TPacketReader in(bytes);
  TPacketKind kind;
  uint8_t flags;
  CheckHeader(in, kind, flags);
  if (kind != TPacketKind::pkErrors) in.Fail("not an error list");
  TErrorPacket result;
  result.Committed = (flags & kPacketCommitted) != 0;
  uint32_t count = in.U32("truncated error count");
  // Twenty bytes is the smallest error: tag, code, previous error and the two text lengths, four
  // bytes each.
  CheckCount(in, count, 20, "error count exceeds the packet");
  result.Errors.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    TReconcileErrorInfo e;
    e.Tag = in.U32("truncated error");
    e.ErrorCode = static_cast<int32_t>(in.U32("truncated error"));
    e.PreviousError = static_cast<int32_t>(in.U32("truncated error"));
    e.Message.assign(in.Str32("truncated error message"));
    e.Context.assign(in.Str32("truncated error context"));
    result.Errors.push_back(std::move(e));
  }
  if (in.Left() != 0) in.Fail("bytes after the end of the packet");
  return result;
}

// ---- encoding --------------------------------------------------------------------

std::string EncodePacket(const TDataPacket& packet) {
  // Error lists have no metadata or rows to write.
  if (packet.Kind == TPacketKind::pkErrors)
    throw EDataPacketError("An error list is encoded with EncodeErrorPacket");
  TPacketWriter out(packet.Kind, packet.Flags, packet.Metadata);
  EncodeRowSet(out, packet.Metadata, packet.Rows, packet.Kind == TPacketKind::pkDelta);
  return out.Finish();
}

WideString WideFromBytes(std::string_view le) {
  // An odd trailing byte is dropped: five bytes give two code units.
  WideString text(le.size() / 2, u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(le[2 * i]) |
                                    (static_cast<uint8_t>(le[2 * i + 1]) << 8));
  return text;
}

// Each code unit is written low byte first, the order WideFromBytes reads.
std::string BytesFromWide(std::u16string_view text) {
  std::string out(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

std::string EncodeVariantValue(const Variant& value) {
  TPacketWriter out;
  out.WriteVariant(value);
  // Finish returns the value tag first; dropping it leaves the type code first, as
  // DecodeVariantValue expects.
  return out.Finish().substr(1);  // without the value tag
}

Variant DecodeVariantValue(std::string_view bytes) {
  TPacketReader in(bytes);
  Variant v = ReadVariantPayload(in);
  if (in.Left() != 0) in.Fail("bytes after the end of the value");
  return v;
}

std::string EncodeErrorPacket(const TErrorPacket& errors) {
  // Builds the same header and layout DecodeErrorPacket reads, with message and context each
  // behind a four-byte length.
  std::string out(kMagic, 4);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  out.push_back(static_cast<char>(kPacketVersion & 0xFF));
  out.push_back(static_cast<char>(kPacketVersion >> 8));
  out.push_back(static_cast<char>(TPacketKind::pkErrors));
  out.push_back(static_cast<char>(errors.Committed ? kPacketCommitted : 0));
  u32(static_cast<uint32_t>(errors.Errors.size()));
  for (const TReconcileErrorInfo& e : errors.Errors) {
    u32(e.Tag);
    u32(static_cast<uint32_t>(e.ErrorCode));
    u32(static_cast<uint32_t>(e.PreviousError));
    u32(static_cast<uint32_t>(e.Message.size()));
    out += e.Message;
    u32(static_cast<uint32_t>(e.Context.size()));
    out += e.Context;
  }
  return out;
}

TPacketWriter::TPacketWriter(TPacketKind kind, uint8_t flags, const TPacketMetadata& metadata) {
  if (kind == TPacketKind::pkErrors)
    throw EDataPacketError("An error list is encoded with EncodeErrorPacket");
  FOut.append(kMagic, 4);
  PutU16(kPacketVersion);
  PutU8(static_cast<uint8_t>(kind));
  PutU8(flags);
  PutMetadata(metadata);
}

// Byte 7 is the flags byte: four signature bytes, two version bytes, then the kind byte.
void TPacketWriter::SetFlags(uint8_t flags) { FOut[7] = static_cast<char>(flags); }

void TPacketWriter::PutU8(uint8_t v) { FOut.push_back(static_cast<char>(v)); }
void TPacketWriter::PutU16(uint16_t v) {
  PutU8(static_cast<uint8_t>(v));
  PutU8(static_cast<uint8_t>(v >> 8));
}
void TPacketWriter::PutU32(uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  FOut.append(b, 4);
}
void TPacketWriter::PutU64(uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
  FOut.append(b, 8);
}

void TPacketWriter::PutMetadata(const TPacketMetadata& metadata) {
  if (metadata.Columns.size() > kMaxPacketColumns)
    throw EDataPacketError("Too many columns for a data packet");
  PutU16(static_cast<uint16_t>(metadata.Columns.size()));
  for (const TPacketColumn& c : metadata.Columns) {
    if (c.Name.empty() || c.Name.size() > kMaxColumnName)
      throw EDataPacketError("Bad column name for a data packet: '" + c.Name + "'");
    PutU16(static_cast<uint16_t>(c.Name.size()));
    FOut += c.Name;
    PutU8(c.DataType);
    PutU32(static_cast<uint32_t>(c.Size < 0 ? 0 : c.Size));
    PutU16(c.Attributes);
    if (c.DataType == ftDataSet) {
      if (!c.Nested) throw EDataPacketError("Nested column '" + c.Name + "' has no metadata");
      PutMetadata(*c.Nested);
    }
  }
}

// Writes four zero bytes for the count and remembers their offset; EndRowSet fills them in, so
// rows are written before their number is known, and nested sets stack.
void TPacketWriter::BeginRowSet() {
  FOpenRowSets.push_back(FOut.size());
  FRowCounts.push_back(0);
  PutU32(0);
}

void TPacketWriter::EndRowSet() {
  size_t at = FOpenRowSets.back();
  uint32_t count = FRowCounts.back();
  FOpenRowSets.pop_back();
  FRowCounts.pop_back();
  for (int i = 0; i < 4; ++i) FOut[at + i] = static_cast<char>(count >> (8 * i));
}

// Counts the row in the innermost open set; BeginDeltaRow calls it too, so both row kinds are
// counted.
void TPacketWriter::BeginRow() {
  if (!FRowCounts.empty()) ++FRowCounts.back();
}

void TPacketWriter::BeginDeltaRow(TRowChange change, uint32_t tag) {
  BeginRow();
  PutU8(static_cast<uint8_t>(change));
  PutU32(tag);
}

// Rows carry no length or end marker, so there is nothing to write.
void TPacketWriter::EndRow() {}

void TPacketWriter::WriteNull() { PutU8(0); }
void TPacketWriter::WriteUnchanged() { PutU8(2); }

// A value's tag with its eight bytes or its length in one append: a delta of
// ten thousand rows writes hundreds of thousands of values.
void TPacketWriter::PutTagged(uint8_t tag, uint64_t word, int wordBytes, std::string_view bytes) {
  char head[9];
  head[0] = static_cast<char>(tag);
  for (int i = 0; i < wordBytes; ++i) head[1 + i] = static_cast<char>(word >> (8 * i));
  FOut.append(head, 1 + wordBytes);
  FOut.append(bytes);
}

void TPacketWriter::WriteInt64(int64_t value) { PutTagged(1, static_cast<uint64_t>(value), 8, {}); }
void TPacketWriter::WriteDouble(double value) { PutTagged(1, std::bit_cast<uint64_t>(value), 8, {}); }
// Currency travels as its integer units, in the same eight bytes as an Int64.
void TPacketWriter::WriteCurrency(int64_t units) { WriteInt64(units); }
void TPacketWriter::WriteBoolean(bool value) {
  PutU8(1);
  PutU8(value ? 1 : 0);
}
// A four-byte length then the bytes, the layout Str32 reads.
void TPacketWriter::WriteBytes(std::string_view bytes) { PutTagged(1, static_cast<uint32_t>(bytes.size()), 4, bytes); }
void TPacketWriter::WriteWide(std::u16string_view text) {
  PutU8(1);
  PutU32(static_cast<uint32_t>(text.size()));
  for (char16_t c : text) PutU16(static_cast<uint16_t>(c));
}
void TPacketWriter::WriteWideBytes(std::string_view littleEndianUnits) {
  PutU8(1);
  // The unit count is half the byte length, and an odd trailing byte is not written.
  PutU32(static_cast<uint32_t>(littleEndianUnits.size() / 2));
  FOut.append(littleEndianUnits.substr(0, littleEndianUnits.size() / 2 * 2));
}

void TPacketWriter::WriteVariant(const Variant& value) {
  // Deref unwraps a reference variant so the stored type is that of the value itself.
  const Variant& v = value.Deref();
  uint16_t type = v.Type();
  PutU8(1);
  switch (type) {
    // Empty and null carry only the type code, no payload.
    case varEmpty: case varNull: PutU16(type); return;
    case varSingle: case varDouble: PutU16(varDouble); PutU64(std::bit_cast<uint64_t>(v.AsDouble())); return;
    case varDate: PutU16(varDate); PutU64(std::bit_cast<uint64_t>(v.AsDateTime())); return;
    case varCurrency: PutU16(varCurrency); PutU64(static_cast<uint64_t>(v.AsCurrencyUnits())); return;
    case varBoolean: PutU16(varBoolean); PutU8(v.AsBoolean() ? 1 : 0); return;
    case varOleStr: {
      WideString w = v.AsWideString();
      PutU16(varOleStr);
      PutU32(static_cast<uint32_t>(w.size()));
      for (char16_t c : w) PutU16(static_cast<uint16_t>(c));
      return;
    }
    case varString: {
      AnsiString s = v.AsAnsiString();
      PutU16(varString);
      PutU32(static_cast<uint32_t>(s.size()));
      FOut += s;
      return;
    }
    // Integer types keep their own type code but always take eight bytes; the reader turns them
    // back into int or 64-bit values.
    case varSmallint: case varInteger: case varShortInt: case varByte: case varWord:
    case varLongWord: case varInt64:
      PutU16(type);
      PutU64(static_cast<uint64_t>(v.AsInt64()));
      return;
    case varUInt64: PutU16(varUInt64); PutU64(v.AsUInt64()); return;
    default:
      throw EVariantError(std::string("A variant of type (") + VarTypeName(type) +
                          ") cannot be stored in a data packet");
  }
}

void TPacketWriter::WriteValue(TFieldType type, const Variant& value) {
  // Null is always written as null; an empty value is null too except in an ftVariant column,
  // where it is stored as an empty variant.
  if (value.IsNull() || (value.IsEmpty() && type != ftVariant)) {
    WriteNull();
    return;
  }
  switch (StorageClassOf(type)) {
    case TStorageClass::scInt64: WriteInt64(value.AsInt64()); break;
    case TStorageClass::scDouble:
      WriteDouble(IsDateTimeType(type) ? value.AsDateTime() : value.AsDouble());
      break;
    case TStorageClass::scCurrency: WriteCurrency(value.AsCurrencyUnits()); break;
    case TStorageClass::scBoolean: WriteBoolean(value.AsBoolean()); break;
    case TStorageClass::scBytes: WriteBytes(value.AsAnsiString()); break;
    case TStorageClass::scWide: WriteWide(value.AsWideString()); break;
    case TStorageClass::scVariant: WriteVariant(value); break;
    // Storage classes with no scalar form write null.
    default: WriteNull(); break;
  }
}

std::string TPacketWriter::Finish() {
  FOpenRowSets.clear();
  FRowCounts.clear();
  // Moving the buffer out leaves the writer empty; the row-set stacks are cleared with it.
  return std::move(FOut);
}
