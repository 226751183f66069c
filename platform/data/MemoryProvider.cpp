/*
 * Serves an in-memory row set as data packets and applies deltas to it. DataRequest stores the
 * request. GetRecords builds the selection from that request on a reset, or whenever no selection
 * is pending, and then hands out consecutive slices of it through the FNext cursor. ApplyUpdates
 * decodes the delta and resolves it recursively into a copy of the rows. It swaps the copy in only
 * when the error count is within the limit, and then clears the selection so the next GetRecords
 * selects again.
 */
#include "platform/data/MemoryProvider.h"

#include "platform/sys/StrUtils.h"

namespace {

// The condition is the first element of an array request, or the whole request when it is a
// scalar; an empty array yields an empty text.
AnsiString ConditionOf(const Variant& request) {
  const Variant& r = request.Deref();
  if (r.IsArray() && r.Array().ElementCount() > 0) return VarToStr(r.Array().Elements()[0]);
  return r.IsArray() ? AnsiString() : VarToStr(r);
}

// Null equals only null, and a comparison that throws counts as different rather than failing the
// resolve.
bool SameValue(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull();
  try {
    return a == b;
  } catch (const Exception&) {
    return false;
  }
}

// Nested dataset columns never take part: the caKey columns are used, or every other column when
// none is marked.
std::vector<int> KeyColumns(const TPacketMetadata& meta) {
  std::vector<int> keys, all;
  for (size_t c = 0; c < meta.Columns.size(); ++c) {
    if (meta.Columns[c].DataType == ftDataSet) continue;
    all.push_back(static_cast<int>(c));
    if (meta.Columns[c].Has(caKey)) keys.push_back(static_cast<int>(c));
  }
  return keys.empty() ? all : keys;
}

// Builds the text naming a refused row from its key columns, for example Id='7' and Name='x'.
AnsiString KeyText(const TPacketMetadata& meta, const std::vector<Variant>& values) {
  AnsiString text;
  for (int c : KeyColumns(meta)) {
    if (!text.empty()) text += " and ";
    text += meta.Columns[c].Name + "='" + VarToStr(values[c]) + "'";
  }
  return text;
}

}  // namespace

TMemoryProvider::TMemoryProvider(TPacketMetadata metadata) : FMetadata(std::move(metadata)) {}

// Values are padded or cut to the column count. Nested gets one slot per column only when the
// metadata has nested columns, so nested slots line up with column indexes.
TPacketRow& TMemoryProvider::AddRow(std::vector<Variant> values) {
  TPacketRow& row = FRows.Rows.emplace_back();
  values.resize(FMetadata.Columns.size());
  row.Values = std::move(values);
  if (FMetadata.HasNested()) row.Nested.resize(FMetadata.Columns.size());
  return row;
}

Variant TMemoryProvider::DataRequest(const Variant& data) {
  LastRequest = data.Deref();
  return Variant();
}

// Example: with five selected rows and count 2, three calls answer 2, 2 and 1 rows, and the third
// carries kPacketAllFetched. Later calls without the reset flag answer empty packets, because the
// selection is not empty and the cursor sits at its end.
std::string TMemoryProvider::GetRecords(int32_t count, int32_t& recsOut, uint32_t options) {
  ++GetRecordsCalls;
  if ((options & kGetRecordsReset) || FSelected.empty()) {
    FSelected.clear();
    for (size_t i = 0; i < FRows.Rows.size(); ++i) {
      // Without a Filter, the condition "1=2" (ignoring surrounding spaces) selects nothing and
      // any other condition selects every row.
      bool take = Filter ? Filter(FRows.Rows[i], LastRequest)
                         : Trim(ConditionOf(LastRequest)) != "1=2";
      if (take) FSelected.push_back(i);
    }
    FNext = 0;
  }
  size_t end = count <= 0 ? FSelected.size() : std::min(FSelected.size(), FNext + count);
  TDataPacket packet;
  packet.Metadata = FMetadata;
  for (size_t i = FNext; i < end; ++i) packet.Rows.Rows.push_back(FRows.Rows[FSelected[i]]);
  recsOut = static_cast<int32_t>(end - FNext);
  FNext = end;
  if (FNext >= FSelected.size()) packet.Flags = kPacketAllFetched;
  return EncodePacket(packet);
}

// Each change is refused, added, updated or deleted in target. Nested lines are resolved into the
// matching head's Nested slot, sharing the same error list. A refusal only skips its own row and
// does not stop the rest.
void TMemoryProvider::Resolve(const TPacketMetadata& meta, const TPacketRowSet& changes,
                              TPacketRowSet& target, std::vector<TReconcileErrorInfo>& errors) {
  std::vector<int> keys = KeyColumns(meta);
  auto find = [&](const std::vector<Variant>& originals) -> int {
    for (size_t i = 0; i < target.Rows.size(); ++i) {
      bool match = true;
      for (int c : keys) match = match && SameValue(target.Rows[i].Values[c], originals[c]);
      if (match) return static_cast<int>(i);
    }
    return -1;
  };
  for (const TPacketRow& change : changes.Rows) {
    auto refuse = [&](const AnsiString& message, const std::vector<Variant>& values) {
      errors.push_back({change.Tag, 1, errors.empty() ? 0 : errors.back().ErrorCode, message,
                        KeyText(meta, values)});
    };
    if (Refuse) {
      AnsiString message = Refuse(meta, change);
      if (!message.empty()) {
        refuse(message, change.Change == TRowChange::rcInserted ? change.Values : change.Originals);
        continue;
      }
    }
    if (change.Change == TRowChange::rcInserted) {
      // An insert is a key violation when a target row already holds its key values.
      if (find(change.Values) >= 0) {
        refuse("Key violation", change.Values);
        continue;
      }
      TPacketRow& row = target.Rows.emplace_back();
      row.Values = change.Values;
      if (meta.HasNested()) row.Nested.resize(meta.Columns.size());
      for (size_t c = 0; c < meta.Columns.size(); ++c)
        if (meta.Columns[c].DataType == ftDataSet)
          Resolve(*meta.Columns[c].Nested, change.Nested[c], row.Nested[c], errors);
      continue;
    }
    // The row is found by its original key values, and then every non-nested column must still
    // equal its original value; a mismatch means a concurrent change.
    int at = find(change.Originals);
    bool same = at >= 0;
    for (size_t c = 0; same && c < meta.Columns.size(); ++c)
      if (meta.Columns[c].DataType != ftDataSet)
        same = SameValue(target.Rows[at].Values[c], change.Originals[c]);
    if (!same) {
      refuse(at < 0 ? "Record not found or changed by another user"
                    : "Record changed by another user",
             change.Originals);
      continue;
    }
    TPacketRow& row = target.Rows[at];
    // Nested columns are resolved for both updates and deletes. In a modification an empty value
    // means the column was not changed, so the target keeps its value.
    for (size_t c = 0; c < meta.Columns.size(); ++c) {
      if (meta.Columns[c].DataType == ftDataSet)
        Resolve(*meta.Columns[c].Nested, change.Nested[c], row.Nested[c], errors);
      else if (change.Change == TRowChange::rcModified && !change.Values[c].IsEmpty())
        row.Values[c] = change.Values[c];
    }
    // A delete removes the row only after its lines have been resolved.
    if (change.Change == TRowChange::rcDeleted) target.Rows.erase(target.Rows.begin() + at);
  }
}

std::string TMemoryProvider::ApplyUpdates(std::string_view delta, int32_t maxErrors,
                                          int32_t& errorCount) {
  ++ApplyCalls;
  LastDelta.assign(delta);
  TDataPacket changes = DecodePacket(delta);
  if (changes.Kind != TPacketKind::pkDelta)
    throw EDataPacketError("Malformed delta: a data packet instead of a delta");
  TPacketRowSet working = FRows;  // one transaction: nothing is kept on failure
  TErrorPacket result;
  Resolve(changes.Metadata, changes.Rows, working, result.Errors);
  errorCount = static_cast<int32_t>(result.Errors.size());
  // Example: with maxErrors 0, one refusal keeps nothing. With maxErrors -1, every accepted change
  // is kept despite any refusals.
  result.Committed = maxErrors < 0 || errorCount <= maxErrors;
  if (result.Committed) {
    FRows = std::move(working);
    FSelected.clear();
  }
  return EncodeErrorPacket(result);
}
