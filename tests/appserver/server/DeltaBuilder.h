// Builds the delta a client dataset would send for changes to fetched heads
// and their lines, in the packet format.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/data/DataPacket.h"

// Head calls push a new row onto FHeads, and every line call appends to the nested set of the last
// head, so a head call must come before any line call.
class TDeltaBuilder {
 public:
  explicit TDeltaBuilder(const TPacketMetadata& metadata) : FMetadata(metadata) {
    FNested = metadata.IndexOf("qryBody");
  }

  // A head as read, whose FLAG, MODIFIER and MODI_DATE are stamped as the
  // module stamps an edit; its line changes follow with the calls below.
  TDeltaBuilder& EditHead(const TPacketRow& head) {
    TPacketRow row;
    row.Change = TRowChange::rcModified;
    // FTag counts across heads and lines alike, so every row of one delta gets a distinct tag
    // starting at 1.
    row.Tag = ++FTag;
    row.Originals = head.Values;
    // A modified row keeps all read values as originals, while its current values start unset, so
    // only the columns set afterwards count as changed.
    row.Values.assign(head.Values.size(), Variant());
    // The version steps by one and wraps at 1000: 999 becomes 0, and a head with no FLAG reads as
    // 0 and becomes 1.
    Set(FMetadata, row, "FLAG", Variant(static_cast<double>((Flag(FMetadata, head) + 1) % 1000)));
    Set(FMetadata, row, "MODIFIER", Variant("QM"));
    // Nested is sized to the column count so that LineSet can index it at FNested.
    row.Nested.resize(FMetadata.Columns.size());
    FHeads.push_back(std::move(row));
    return *this;
  }
  TDeltaBuilder& HeadChange(const TPacketRow& head, TRowChange change) {
    TPacketRow row;
    row.Change = change;
    row.Tag = ++FTag;
    row.Originals = head.Values;
    // A deleted head carries no current values; any other change keeps the read values unchanged.
    row.Values = change == TRowChange::rcDeleted ? std::vector<Variant>() : head.Values;
    row.Nested.resize(FMetadata.Columns.size());
    FHeads.push_back(std::move(row));
    return *this;
  }
  TDeltaBuilder& SetHead(const char* column, Variant value) {
    Set(FMetadata, FHeads.back(), column, std::move(value));
    return *this;
  }
  // Changes columns of a line as read; its version is stamped.
  TDeltaBuilder& EditLine(const TPacketRow& line, std::map<std::string, Variant> changes) {
    const TPacketMetadata& m = Lines();
    TPacketRow row;
    row.Change = TRowChange::rcModified;
    row.Tag = ++FTag;
    row.Originals = line.Values;
    row.Values.assign(line.Values.size(), Variant());
    for (auto& [column, value] : changes) Set(m, row, column.c_str(), value);
    // The version is stamped after the caller's changes, so a FLAG among them is overwritten.
    Set(m, row, "FLAG", Variant(static_cast<double>((Flag(m, line) + 1) % 1000)));
    LineSet().Rows.push_back(std::move(row));
    return *this;
  }
  TDeltaBuilder& DeleteLine(const TPacketRow& line) {
    TPacketRow row;
    row.Change = TRowChange::rcDeleted;
    row.Tag = ++FTag;
    row.Originals = line.Values;
    LineSet().Rows.push_back(std::move(row));
    return *this;
  }
  TDeltaBuilder& InsertLine(std::map<std::string, Variant> values) {
    const TPacketMetadata& m = Lines();
    TPacketRow row;
    row.Change = TRowChange::rcInserted;
    row.Tag = ++FTag;
    // An inserted line has no originals, and columns the caller does not name are null rather than
    // unset.
    row.Values.assign(m.Columns.size(), Variant::Null());
    for (auto& [column, value] : values) Set(m, row, column.c_str(), value);
    LineSet().Rows.push_back(std::move(row));
    return *this;
  }
  uint32_t LastTag() const { return FTag; }

  std::string Encode() const {
    TDataPacket delta;
    delta.Kind = TPacketKind::pkDelta;
    delta.Metadata = FMetadata;
    // Only the heads are copied, because their lines travel inside them as nested row sets.
    delta.Rows.Rows = FHeads;
    return EncodePacket(delta);
  }

 private:
  const TPacketMetadata& Lines() const { return *FMetadata.Columns.at(FNested).Nested; }
  TPacketRowSet& LineSet() { return FHeads.back().Nested.at(FNested); }
  static int Flag(const TPacketMetadata& m, const TPacketRow& row) {
    const Variant& v = row.Values.at(m.IndexOf("FLAG"));
    // A null or empty FLAG counts as 0, and a fractional value is truncated.
    return v.IsEmptyOrNull() ? 0 : static_cast<int>(v.AsDouble());
  }
  static void Set(const TPacketMetadata& m, TPacketRow& row, const char* column, Variant value) {
    row.Values.at(m.IndexOf(column)) = std::move(value);
  }

  TPacketMetadata FMetadata;
  int FNested;
  std::vector<TPacketRow> FHeads;
  uint32_t FTag = 0;
};
