/*
 * Serves program data as keyset pages. DataRequest parses the condition and order, makes the head
 * key the last tie-breaker, checks the SQL, then caches the columns and packet metadata and resets
 * the position. GetRecords reads heads that follow the last order values sent, writes them into a
 * packet with their lines nested, and saves the last row's order values so the next call continues
 * from there. ResumeAfter and the reset option move that position. RecordCount counts every head
 * matching the condition. A call made before DataRequest runs it with an empty request. Prepared
 * statements are cached by their SQL text.
 */
#include "appserver/KeysetProvider.h"

#include <algorithm>
#include <climits>

#include "appserver/DemoSchema.h"
#include "appserver/ServerText.h"
#include "platform/sys/Exceptions.h"

namespace {

// Lines of this many heads are read with one statement.
constexpr size_t kLineBatch = 400;

// Whether an ordering expression is a number column of the head table or a
// table named before the dot.
bool NumericColumn(const TProgramDef& program, const std::string& expression) {
  // "T.C" looks up column C in table T; a bare "C" looks it up in the head table.
  size_t dot = expression.find('.');
  std::string table = dot == std::string::npos ? program.HeadTable : expression.substr(0, dot);
  std::string column = dot == std::string::npos ? expression : expression.substr(dot + 1);
  for (const TTableDef& t : DemoTables())
    if (SameText(t.Name, table)) {
      const TColumnDef* c = t.Find(column);
      return c && c->Numeric;
    }
  // An unknown table counts as text, so its expression is coalesced with ''.
  return false;
}

}  // namespace

TPacketColumn PacketColumn(const std::string& name, TFieldType type, int size, uint16_t attributes) {
  TPacketColumn c;
  c.Name = name;
  c.DataType = type;
  c.Size = size;
  c.Attributes = attributes;
  return c;
}

// Returns a byte estimate for the answer limit: 1 for a null, 9 for a number, and the written
// length plus 5 for text. A text value that is entirely ASCII is written as is; any other value is
// converted from UTF-8 to the code page.
size_t WritePacketValue(TPacketWriter& writer, const TPacketColumn& column, const TDbValue& value, unsigned codePage) {
  if (value.IsNull()) {
    writer.WriteNull();
    return 1;
  }
  switch (column.DataType) {
    case ftFloat: writer.WriteDouble(value.AsReal()); return 9;
    case ftInteger: case ftSmallint: case ftLargeint: writer.WriteInt64(value.AsInt()); return 9;
    default:
      if (value.Kind == TDbValue::Text && IsAscii(value.Str)) {
        writer.WriteBytes(value.Str);
        return value.Str.size() + 5;
      }
      std::string bytes = Utf8ToCodePage(value.AsText(), codePage);
      writer.WriteBytes(bytes);
      return bytes.size() + 5;
  }
}

void CountAnswerBytes(int64_t& total, size_t more, int64_t limit) {
  // The total accumulates across calls. With a limit of 1000, a total of 998 plus 9 reaches 1007
  // and raises the error.
  total += static_cast<int64_t>(more);
  if (total > limit)
    throw EOleError("The answer is larger than " + std::to_string(limit) +
                    " bytes: fetch fewer records at a time or narrow the condition");
}

// Callers use this as a guard: it fails when the session has not logged in or serves no program.
const TProgramDef& TKeysetProvider::Program() const {
  FSession.RequireLogin();
  if (!FSession.Program()) throw EOleError("The session serves no program");
  return *FSession.Program();
}

Variant TKeysetProvider::DataRequest(const Variant& data) {
  const TProgramDef& p = Program();
  TSqlTranslator translator = FSession.Translator();
  // Element 0 of the request is the condition text and element 1 is the order text.
  std::string condition = translator.Condition(ElementText(data, 0, FSession.CodePage()));
  std::vector<TSqlTranslator::TOrderItem> order = translator.Order(ElementText(data, 1, FSession.CodePage()));
  std::string key = p.HeadTable + "." + p.HeadKey;
  bool hasKey = false;
  for (auto& item : order) {
    // The key is found whether the order names it qualified or bare, and it is checked before the
    // expression is wrapped.
    hasKey = hasKey || SameText(item.Expression, key) || SameText(item.Expression, p.HeadKey);
    // Nulls sort with empty texts (or zero for a number column), so that the
    // keyset comparison below never meets a null.
    item.Expression = "coalesce(" + item.Expression + (NumericColumn(p, item.Expression) ? ",0)" : ",'')");
  }
  // Appending the head key in ascending order makes the order total, so a page boundary never
  // skips or repeats heads whose other order values are equal.
  if (!hasKey) order.push_back({key, false});
  // Check the request now, so that a bad condition is the request's error.
  FSession.Db()
      .PrepareGuarded("SELECT 1 " + From() + (condition.empty() ? "" : " WHERE (" + condition + ")") + " LIMIT 0",
                      FSession.Readable())
      ->Step();
  // The request state changes only after the check passes, so a rejected request leaves the
  // previous one in place.
  FCondition = condition;
  FOrder = std::move(order);
  // The SQL texts change with the request, so earlier cached statements are dropped.
  FStatements.clear();
  FHead = HeadColumns();
  FLines = LineColumns();
  FMetadata = Metadata(FHead, FLines);
  FLastKey.clear();
  FSent = 0;
  FExhausted = false;
  return Variant();
}

std::string TKeysetProvider::From() const {
  const TProgramDef& p = *FSession.Program();
  return "FROM " + p.HeadTable + " " + p.HeadJoinOn;
}

std::string TKeysetProvider::Where(bool afterLastKey) const {
  std::string where;
  if (!FCondition.empty()) where = "(" + FCondition + ")";
  if (afterLastKey && !FLastKey.empty()) {
    // (k0 > v0) OR (k0 = v0 AND k1 > v1) OR ...
    std::string keyset;
    // With order items k0 ascending and k1 ascending this yields "(k0 > ?) OR (k0 = ? AND k1 >
    // ?)", which takes three values in the order v0, v0, v1.
    for (size_t i = 0; i < FOrder.size(); ++i) {
      std::string term;
      for (size_t j = 0; j < i; ++j) term += FOrder[j].Expression + " = ? AND ";
      term += FOrder[i].Expression + (FOrder[i].Descending ? " < ?" : " > ?");
      keyset += (i ? " OR (" : "(") + term + ")";
    }
    where += (where.empty() ? "(" : " AND (") + keyset + ")";
  }
  return where.empty() ? "" : " WHERE " + where;
}

void TKeysetProvider::ResumeAfter(std::vector<TDbValue> orderValues) {
  // The request must exist first, because the size of FOrder fixes how many values are allowed.
  if (FOrder.empty()) DataRequest(Variant());
  // The values are compared against the coalesced order expressions, one value per item in order.
  if (!orderValues.empty() && orderValues.size() != FOrder.size())
    throw EOleError("ResumeAfter needs one value per order key, or none to start over");
  FSent = 0;
  FLastKey = std::move(orderValues);
  FExhausted = false;
}

int64_t TKeysetProvider::RecordCount() {
  Program();
  if (FOrder.empty()) DataRequest(Variant());
  // The count ignores the keyset position and is capped by TopRow when the provider is limited.
  auto s = FSession.Db().PrepareGuarded("SELECT count(*) " + From() + Where(false), FSession.Readable());
  int64_t count = s->Step() ? s->Column(0).AsInt() : 0;
  if (Limited() && FSession.TopRow > 0) count = std::min<int64_t>(count, FSession.TopRow);
  return count;
}

TPacketMetadata TKeysetProvider::Metadata(const std::vector<TProviderColumn>& head,
                                          const std::vector<TProviderColumn>& lines) {
  TPacketMetadata m;
  for (const TProviderColumn& c : head) m.Columns.push_back(c.Packet);
  if (!lines.empty()) {
    auto nested = std::make_shared<TPacketMetadata>();
    for (const TProviderColumn& c : lines) nested->Columns.push_back(c.Packet);
    // The lines become one dataset column, named by NestedName, placed after every head column.
    TPacketColumn n = PacketColumn(NestedName(), ftDataSet, 0);
    n.Nested = nested;
    m.Columns.push_back(n);
  }
  return m;
}

std::string TKeysetProvider::GetRecords(int32_t count, int32_t& recsOut, uint32_t options) {
  Program();
  if (FOrder.empty()) DataRequest(Variant());
  if (options & kGetRecordsReset) {
    FLastKey.clear();
    FSent = 0;
    FExhausted = false;
  }
  const std::vector<TProviderColumn>& head = FHead;
  const std::vector<TProviderColumn>& lines = FLines;
  TPacketWriter writer(TPacketKind::pkData, 0, FMetadata);
  writer.BeginRowSet();
  recsOut = 0;

  // A count of 0 or less asks for every remaining head.
  int64_t wanted = count > 0 ? count : INT64_MAX;
  // TopRow caps the total across calls: with TopRow 100, 80 sent and a count of 50, only 20 are
  // wanted.
  if (Limited() && FSession.TopRow > 0) wanted = std::min<int64_t>(wanted, FSession.TopRow - FSent);
  // Once the position is exhausted or the cap is reached, an empty row set flagged as all fetched
  // is returned.
  if (FExhausted || wanted <= 0) {
    writer.EndRowSet();
    writer.SetFlags(kPacketAllFetched);
    return writer.Finish();
  }

  std::string select = "SELECT ";
  for (size_t i = 0; i < head.size(); ++i) select += (i ? ", " : "") + head[i].Expression;
  // The order values are selected after the head columns, so each buffered row carries its keyset
  // values from position head.size() onward.
  for (size_t i = 0; i < FOrder.size(); ++i) select += ", " + FOrder[i].Expression;
  std::string order;
  for (size_t i = 0; i < FOrder.size(); ++i) order += (i ? ", " : "") + FOrder[i].Expression + (FOrder[i].Descending ? " DESC" : "");
  // One row more than asked tells whether anything follows.
  std::string limit = wanted == INT64_MAX ? "" : " LIMIT " + std::to_string(wanted + 1);
  TDbStatement& s = Statement(select + " " + From() + Where(true) + " ORDER BY " + order + limit);
  int bind = 1;
  // For order item i, the values v0 through vi are bound, which matches the terms that Where
  // builds.
  if (!FLastKey.empty())
    for (size_t i = 0; i < FOrder.size(); ++i)
      for (size_t j = 0; j <= i; ++j) s.Bind(bind++, FLastKey[j]);

  // Heads first (a batch at a time), then their lines, written in head order.
  const int keyColumn = 0;  // every provider's first head column is the key
  FHeadRows.Clear();
  int64_t answerBytes = 0;
  const int64_t maxAnswer = FSession.Config().Db.MaxAnswerBytes;
  bool more = false;
  int64_t taken = 0;
  std::vector<TDbValue> lastKey;
  // Writes the buffered heads, each followed by its lines, which one statement reads for the whole
  // batch.
  auto flush = [&] {
    if (FHeadRows.Size() == 0) return;
    std::vector<std::string> keys;
    keys.reserve(FHeadRows.Size());
    // The key text serves both as a bound IN value and as the lookup into the line ranges.
    for (size_t i = 0; i < FHeadRows.Size(); ++i) keys.push_back(FHeadRows[i][keyColumn].AsText());
    TLineMap lineRanges = lines.empty() ? TLineMap() : ReadLines(lines, keys);
    for (size_t i = 0; i < FHeadRows.Size(); ++i) {
      const auto& r = FHeadRows[i];
      writer.BeginRow();
      for (size_t c = 0; c < head.size(); ++c)
        CountAnswerBytes(answerBytes, WritePacketValue(writer, head[c].Packet, r[c], FSession.CodePage()), maxAnswer);
      if (!lines.empty()) {
        writer.BeginRowSet();
        auto found = lineRanges.find(keys[i]);
        // A head without lines still gets an empty nested row set.
        auto [begin, end] = found == lineRanges.end() ? std::pair<size_t, size_t>(0, 0) : found->second;
        for (size_t l = begin; l < end; ++l) {
          writer.BeginRow();
          for (size_t c = 0; c < lines.size(); ++c)
            CountAnswerBytes(answerBytes, WritePacketValue(writer, lines[c].Packet, FLineRows[l][c], FSession.CodePage()),
                             maxAnswer);
          writer.EndRow();
        }
        writer.EndRowSet();
      }
      writer.EndRow();
    }
    FHeadRows.Clear();
  };
  while (s.Step()) {
    // The extra row is not buffered; it only sets more.
    if (taken == wanted) {
      more = true;
      break;
    }
    FHeadRows.Read(s, head.size() + FOrder.size());
    ++taken;
    // Every 400 heads the buffer is flushed. The last key is copied first, because flush clears
    // the buffer.
    if (FHeadRows.Size() == kLineBatch) {
      lastKey.assign(FHeadRows[kLineBatch - 1].begin() + static_cast<long>(head.size()), FHeadRows[kLineBatch - 1].end());
      flush();
    }
  }
  if (FHeadRows.Size() > 0) {
    const auto& last = FHeadRows[FHeadRows.Size() - 1];
    lastKey.assign(last.begin() + static_cast<long>(head.size()), last.end());
  }
  // A statement left on a row would keep its read transaction open.
  s.Reset();
  flush();
  writer.EndRowSet();
  // An empty answer keeps the previous position.
  if (taken > 0) FLastKey = std::move(lastKey);
  FSent += taken;
  // The position counts as exhausted when no extra row came back or when TopRow has been reached.
  if (!more || (Limited() && FSession.TopRow > 0 && FSent >= FSession.TopRow)) {
    FExhausted = true;
    writer.SetFlags(kPacketAllFetched);
  }
  recsOut = static_cast<int32_t>(taken);
  return writer.Finish();
}

// Maps each link text to a half-open range in FLineRows; links A, A, B at rows 0, 1, 2 give A as
// [0,2) and B as [2,3).
TKeysetProvider::TLineMap TKeysetProvider::ReadLines(const std::vector<TProviderColumn>& lines,
                                                     const std::vector<std::string>& keys) {
  const TProgramDef& p = *FSession.Program();
  // The first line column is the link to the head.
  std::string sql = "SELECT ";
  for (size_t i = 0; i < lines.size(); ++i) sql += (i ? ", " : "") + lines[i].Expression;
  sql += " FROM " + p.LineTable + " " + p.LineJoinOn + " WHERE " + p.LineTable + "." + p.LineLink + " IN (";
  // One placeholder per head key, which means up to kLineBatch per statement.
  for (size_t i = 0; i < keys.size(); ++i) sql += i ? ",?" : "?";
  sql += ") ORDER BY ";
  bool first = true;
  // Only the key columns order the lines, in their column order.
  for (const TProviderColumn& c : lines)
    if (c.Packet.Has(caKey)) {
      sql += (first ? "" : ", ") + c.Expression;
      first = false;
    }
  TDbStatement& s = Statement(sql);
  for (size_t i = 0; i < keys.size(); ++i) s.Bind(static_cast<int>(i + 1), TDbValue::Of(keys[i]));
  // The lines come ordered by their key, whose first column is the link:
  // each head's lines lie together.
  FLineRows.Clear();
  TLineMap ranges;
  while (s.Step()) {
    const std::vector<TDbValue>& row = FLineRows.Read(s, lines.size());
    size_t at = FLineRows.Size() - 1;
    auto [found, added] = ranges.try_emplace(row[0].AsText(), at, at + 1);
    // Each further line with the same link extends its range; this relies on lines with one link
    // arriving together.
    if (!added) found->second.second = at + 1;
  }
  s.Reset();
  return ranges;
}

// Buffer rows are reused; a new row is appended only when every existing row is in use.
const std::vector<TDbValue>& TRowBuffer::Read(const TDbStatement& statement, size_t columns) {
  if (FUsed == FRows.size()) FRows.emplace_back();
  std::vector<TDbValue>& row = FRows[FUsed++];
  row.resize(columns);
  for (size_t c = 0; c < columns; ++c) statement.ColumnInto(static_cast<int>(c), row[c]);
  return row;
}

TDbStatement& TKeysetProvider::Statement(const std::string& sql) {
  auto found = FStatements.find(sql);
  if (found == FStatements.end()) {
    // A few texts per request: the first packet, the next ones, a last
    // short batch of lines.
    if (FStatements.size() >= 8) FStatements.clear();
    found = FStatements.emplace(sql, FSession.Db().PrepareGuarded(sql, FSession.Readable())).first;
  }
  // Every statement is reset before use, whether it was cached or newly prepared.
  found->second->Reset();
  return *found->second;
}

// By default changes are rejected; TItemProvider overrides this to apply them through its
// resolver.
std::string TKeysetProvider::ApplyUpdates(std::string_view, int32_t, int32_t&) {
  throw EOleError("This provider does not accept changes");
}
