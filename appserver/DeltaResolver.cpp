#include "appserver/DeltaResolver.h"

#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "appserver/DemoSchema.h"
#include "appserver/ServerText.h"
#include "platform/data/DataPacket.h"
#include "platform/sys/Exceptions.h"

namespace {

enum TResolveError : int32_t {
  reChangedByOther = 1,
  reDeletedByOther = 2,
  reNotAllowed = 3,
  reConstraint = 4,
  reInvalidValue = 5,
};

struct TRefusal {
  int32_t Code;
  std::string Message;
};

// One level of the delta (head or lines) mapped onto its table.
struct TLevel {
  const TTableDef* Table = nullptr;
  const TPacketMetadata* Metadata = nullptr;
  std::vector<int> ColumnOf;  // packet column -> table column index, -1 for joined or nested columns
  int Flag = -1;              // packet column of FLAG
  std::vector<int> Keys;      // packet columns of the table key, in key order

  void Map(const TTableDef& table, const TPacketMetadata& metadata) {
    Table = &table;
    Metadata = &metadata;
    ColumnOf.assign(metadata.Columns.size(), -1);
    for (size_t i = 0; i < metadata.Columns.size(); ++i) {
      const TPacketColumn& c = metadata.Columns[i];
      if (c.DataType == ftDataSet) continue;
      for (size_t t = 0; t < table.Columns.size(); ++t)
        if (SameText(table.Columns[t].Name, c.Name)) ColumnOf[i] = static_cast<int>(t);
    }
    Flag = metadata.IndexOf("FLAG");
    for (const std::string& k : table.Key) {
      int i = metadata.IndexOf(k);
      if (i < 0) throw EOleError("The changes lack the key column " + k + " of " + table.Name);
      Keys.push_back(i);
    }
  }
};

class TApplyRun {
 public:
  TApplyRun(TSession& session, const std::function<void(int)>& after, bool stopAtFirst)
      : FSession(session), FAfter(after), FStopAtFirst(stopAtFirst) {}

  // With no error allowed nothing of the apply is written after the first
  // refusal, so the rows after it are not tried.
  bool Stopped() const { return FStopAtFirst && !Errors.empty(); }

  void Head(const TLevel& head, const TLevel& lines, int nested, const TPacketRow& row) {
    if (Stopped()) return;
    const TProgramDef& p = *FSession.Program();
    if (row.Change == TRowChange::rcInserted || row.Change == TRowChange::rcDeleted) {
      // A delete names the record it read; an insert the one it sends.
      Refuse(row, head, row.Change == TRowChange::rcDeleted ? row.Originals : row.Values,
             {reNotAllowed, "Items are not added or deleted in this program"});
      return;
    }
    const std::vector<Variant>& keyValues = row.Originals;
    std::string headKey = Text(head, keyValues, head.Keys[0]);
    const std::vector<TPacketRow>* lineRows =
        nested >= 0 && nested < static_cast<int>(row.Nested.size()) ? &row.Nested[nested].Rows : nullptr;
    bool linesChange = false;
    if (lineRows)
      for (const TPacketRow& line : *lineRows) linesChange = linesChange || line.Change != TRowChange::rcUnmodified;
    if (row.Change != TRowChange::rcModified && !linesChange) return;
    if (!HeadAllowsChanges(head, row, headKey, row.Change != TRowChange::rcModified)) return;
    if (row.Change == TRowChange::rcModified)
      for (size_t i = 0; i < row.Values.size(); ++i) {
        if (row.Values[i].IsEmpty() || head.ColumnOf[i] < 0) continue;  // unchanged, joined or nested
        bool writable = false;
        for (const std::string& w : p.HeadWritable) writable = writable || SameText(w, head.Metadata->Columns[i].Name);
        if (!writable) {
          Refuse(row, head, keyValues, {reNotAllowed, "Column " + head.Metadata->Columns[i].Name + " of the item is read-only here"});
          return;
        }
      }
    if (lineRows) Lines(lines, *lineRows, headKey);
    if (Stopped()) return;
    if (lineRows) CheckProgramRules(lines, *lineRows, head, row, headKey);
    if (Stopped()) return;
    // A change of the lines is a change of the item: the head's version goes
    // up whether or not the head itself travels changed, checked against the
    // one read. The write makes concurrent saves of one item wait for each
    // other: the later one is refused, so the rules over all the item's
    // lines never miss the other save's lines. It comes after the lines, so
    // that a line another user changed is the record the refusal names.
    if (row.Change == TRowChange::rcModified) {
      Update(head, row);
    } else {
      TPacketRow version = row;
      version.Values.assign(row.Values.size(), Variant());
      Update(head, version);
    }
  }

  // Deletes first, so that a line may take over the key of a line deleted in
  // the same save; lines whose key changes are parked under a key of their
  // own until every other line is written, so that keys passed on from line
  // to line (A to another model, B to A's old one) commit in whatever order
  // the lines come, as long as the end holds no duplicates.
  void Lines(const TLevel& lines, const std::vector<TPacketRow>& rows, const std::string& headKey) {
    for (const TPacketRow& line : rows)
      if (line.Change == TRowChange::rcDeleted && !Stopped()) Line(lines, line, headKey);
    for (bool moving : {true, false})
      for (const TPacketRow& line : rows)
        if (line.Change == TRowChange::rcModified && KeyMoves(lines, line) == moving && !Stopped()) Line(lines, line, headKey);
    for (const TPacketRow& line : rows)
      if (line.Change == TRowChange::rcInserted && !Stopped()) Line(lines, line, headKey);
    Unpark(lines, headKey);
  }

  std::vector<TReconcileErrorInfo> Errors;
  // Whether a line was left under its parked key: whatever errors the
  // client allows, such an apply is not committed.
  bool Stranded() const { return FStranded; }

 private:
  // The head a save changes must exist, the user must have the right to
  // edit it (by its creator and group when rights depend on them), and,
  // when the head itself travels unchanged, its stored version must be the
  // one the client read: lines are never saved under a head another user
  // changed, nor under a head that is not there.
  bool HeadAllowsChanges(const TLevel& head, const TPacketRow& row, const std::string& headKey, bool checkVersion) {
    auto s = FSession.Db().Prepare("SELECT CREATOR, USR_GROUP, coalesce(FLAG,0) FROM " + head.Table->Name + " WHERE " +
                                   head.Table->Key[0] + "=?");
    s->Bind(1, TDbValue::Of(headKey));
    if (!s->Step()) {
      Refuse(row, head, row.Originals, {reDeletedByOther, "the item does not exist"});
      return false;
    }
    if (!FSession.MayEditRecord(s->Column(0).AsText(), s->Column(1).AsText())) {
      Refuse(row, head, row.Originals, {reNotAllowed, "user " + FSession.User() + " may not change this item"});
      return false;
    }
    int64_t stored = s->Column(2).AsInt();
    if (checkVersion && head.Flag >= 0 && stored != OriginalFlag(head, row)) {
      Refuse(row, head, row.Originals,
             {reChangedByOther, "changed by another user (version " + std::to_string(stored) + ", read " +
                                    std::to_string(OriginalFlag(head, row)) + ")"});
      return false;
    }
    return true;
  }

  // The program's rules on every line the save wrote, then on the head's
  // lines together.
  void CheckProgramRules(const TLevel& lines, const std::vector<TPacketRow>& rows, const TLevel& head,
                         const TPacketRow& headRow, const std::string& headKey) {
    const TProgramDef& p = *FSession.Program();
    if (Stopped()) return;
    for (const TPacketRow& line : rows) {
      if (!p.LineRefusal || Stopped()) break;
      if (line.Change != TRowChange::rcInserted && line.Change != TRowChange::rcModified) continue;
      // The key the line has now: what changed, else what was read.
      std::vector<std::string> key;
      for (int k : lines.Keys) {
        bool changed = k < static_cast<int>(line.Values.size()) && !line.Values[k].IsEmpty();
        key.push_back(SameText(lines.Metadata->Columns[k].Name, p.LineLink) ? headKey
                      : changed ? Text(lines, line.Values, k) : Text(lines, line.Originals, k));
      }
      std::string refusal = p.LineRefusal(FSession.Db(), key);
      if (!refusal.empty())
        Refuse(line, lines, line.Change == TRowChange::rcInserted ? line.Values : line.Originals, {reConstraint, refusal});
    }
    if (p.HeadRefusal && !Stopped()) {
      std::string refusal = p.HeadRefusal(FSession.Db(), headKey);
      if (!refusal.empty()) Refuse(headRow, head, headRow.Originals, {reConstraint, refusal});
    }
  }

  void Line(const TLevel& lines, const TPacketRow& line, const std::string& headKey) {
    const TProgramDef& p = *FSession.Program();
    int link = lines.Metadata->IndexOf(p.LineLink);
    if (line.Change == TRowChange::rcInserted) {
      Insert(lines, line, headKey);
      return;
    }
    // A line belongs to the head it travels with.
    if (Text(lines, line.Originals, link) != headKey) {
      Refuse(line, lines, line.Originals, {reNotAllowed, "The line does not belong to item " + headKey});
      return;
    }
    if (line.Change == TRowChange::rcDeleted) {
      std::string sql = "DELETE FROM " + lines.Table->Name + KeyWhere(lines);
      auto s = FSession.Db().Prepare(sql);
      BindKey(*s, lines, line, 1);
      Run(*s, line, lines, line.Originals);
      return;
    }
    if (link < static_cast<int>(line.Values.size()) && !line.Values[link].IsEmpty() && Text(lines, line.Values, link) != headKey) {
      Refuse(line, lines, line.Originals, {reNotAllowed, "A line cannot move to another item"});
      return;
    }
    if (!KeyMoves(lines, line)) {
      Update(lines, line);
      return;
    }
    // Parked: its last key column holds a value no line has until Unpark.
    std::string parked = "\x01parked " + std::to_string(FParked.size() + 1);
    size_t errors = Errors.size();
    Update(lines, line, parked);
    if (Errors.size() == errors) FParked.push_back({&line, parked});
  }

  // Whether a line's key (other than its link to the head) changes.
  bool KeyMoves(const TLevel& lines, const TPacketRow& line) const {
    const std::string& link = FSession.Program()->LineLink;
    for (int k : lines.Keys) {
      if (SameText(lines.Metadata->Columns[k].Name, link)) continue;
      if (k < static_cast<int>(line.Values.size()) && !line.Values[k].IsEmpty() &&
          Text(lines, line.Values, k) != Text(lines, line.Originals, k))
        return true;
    }
    return false;
  }

  // Gives the parked lines their new keys; a key another line holds by now
  // refuses the line.
  void Unpark(const TLevel& lines, const std::string& headKey) {
    const std::string& last = lines.Table->Key.back();
    int column = lines.Keys.back();
    for (const auto& [line, parked] : FParked) {
      if (Stopped()) break;
      bool changed = column < static_cast<int>(line->Values.size()) && !line->Values[column].IsEmpty();
      std::string wanted = Text(lines, changed ? line->Values : line->Originals, column);
      auto s = FSession.Db().Prepare("UPDATE " + lines.Table->Name + " SET " + last + "=? WHERE " +
                                     FSession.Program()->LineLink + "=? AND " + last + "=?");
      s->Bind(1, TDbValue::Of(wanted));
      s->Bind(2, TDbValue::Of(headKey));
      s->Bind(3, TDbValue::Of(parked));
      try {
        s->Step();
      } catch (const EDbError& e) {
        Refuse(*line, lines, line->Originals, {reConstraint, "another line of the item has this key: " + e.Message()});
        FStranded = true;
      }
    }
    FParked.clear();
  }

  void Insert(const TLevel& level, const TPacketRow& row, const std::string& headKey) {
    const TProgramDef& p = *FSession.Program();
    std::vector<std::pair<std::string, TDbValue>> values;
    for (size_t i = 0; i < row.Values.size(); ++i) {
      int t = level.ColumnOf[i];
      if (t < 0 || IsAuditColumn(level.Table->Columns[t].Name)) continue;
      std::optional<TDbValue> v = Value(level, row, row.Values, static_cast<int>(i));
      if (!v) return;
      values.emplace_back(level.Table->Columns[t].Name, *v);
    }
    std::string stamp = TSession::AuditStamp();
    for (auto& [name, value] : values)
      if (SameText(name, p.LineLink)) value = TDbValue::Of(headKey);
    values.emplace_back("COMPANY", TDbValue::Of(FSession.Company()));
    values.emplace_back("CREATOR", TDbValue::Of(FSession.User()));
    values.emplace_back("USR_GROUP", TDbValue::Of(FSession.UserGroup()));
    values.emplace_back("CREATE_DATE", TDbValue::Of(stamp));
    values.emplace_back("FLAG", TDbValue::Of(static_cast<int64_t>(1)));
    std::string sql = "INSERT INTO " + level.Table->Name + " (";
    std::string marks;
    for (size_t i = 0; i < values.size(); ++i) {
      sql += (i ? "," : "") + values[i].first;
      marks += i ? ",?" : "?";
    }
    auto s = FSession.Db().Prepare(sql + ") VALUES (" + marks + ")");
    for (size_t i = 0; i < values.size(); ++i) s->Bind(static_cast<int>(i + 1), values[i].second);
    Run(*s, row, level, row.Values);
  }

  // Updates the changed columns of a row whose stored version is the one the
  // client read, and gives it the next version; parked, if given, takes the
  // place of its last key column.
  void Update(const TLevel& level, const TPacketRow& row, const std::string& parked = {}) {
    std::vector<std::pair<std::string, TDbValue>> sets;
    for (size_t i = 0; i < row.Values.size(); ++i) {
      int t = level.ColumnOf[i];
      if (t < 0 || row.Values[i].IsEmpty() || IsAuditColumn(level.Table->Columns[t].Name)) continue;
      std::optional<TDbValue> v = Value(level, row, row.Values, static_cast<int>(i));
      if (!v) return;
      sets.emplace_back(level.Table->Columns[t].Name, *v);
    }
    int64_t version = level.Flag >= 0 ? OriginalFlag(level, row) : 0;
    sets.emplace_back("MODIFIER", TDbValue::Of(FSession.User()));
    sets.emplace_back("MODI_DATE", TDbValue::Of(TSession::AuditStamp()));
    sets.emplace_back("FLAG", TDbValue::Of((version + 1) % 1000));
    if (!parked.empty()) {
      std::erase_if(sets, [&](const auto& set) { return SameText(set.first, level.Table->Key.back()); });
      sets.emplace_back(level.Table->Key.back(), TDbValue::Of(parked));
    }
    std::string sql = "UPDATE " + level.Table->Name + " SET ";
    for (size_t i = 0; i < sets.size(); ++i) sql += (i ? ", " : "") + sets[i].first + "=?";
    auto s = FSession.Db().Prepare(sql + KeyWhere(level));
    int bind = 1;
    for (auto& [name, value] : sets) s->Bind(bind++, value);
    BindKey(*s, level, row, bind);
    Run(*s, row, level, row.Originals);
  }

  std::string KeyWhere(const TLevel& level) const {
    std::string where = " WHERE ";
    for (size_t k = 0; k < level.Table->Key.size(); ++k) where += (k ? " AND " : "") + level.Table->Key[k] + "=?";
    return where + " AND coalesce(FLAG,0)=?";
  }

  void BindKey(TDbStatement& s, const TLevel& level, const TPacketRow& row, int bind) {
    for (int k : level.Keys) s.Bind(bind++, TDbValue::Of(Text(level, row.Originals, k)));
    s.Bind(bind, TDbValue::Of(static_cast<double>(OriginalFlag(level, row))));
  }

  int64_t OriginalFlag(const TLevel& level, const TPacketRow& row) const {
    if (level.Flag < 0 || level.Flag >= static_cast<int>(row.Originals.size())) return 0;
    const Variant& v = row.Originals[level.Flag];
    return v.IsEmptyOrNull() ? 0 : static_cast<int64_t>(v.AsDouble());
  }

  // Runs an insert, update or delete; a row that is not there in the version
  // read, or a constraint, refuses the row.
  void Run(TDbStatement& s, const TPacketRow& row, const TLevel& level, const std::vector<Variant>& keyValues) {
    try {
      s.Step();
    } catch (const EDbConflict&) {
      // Another save of the same rows committed while this one ran.
      Refuse(row, level, keyValues, {reChangedByOther, "changed by another user (saved at the same time)"});
      return;
    } catch (const EDbError& e) {
      Refuse(row, level, keyValues, {reConstraint, e.Message()});
      return;
    }
    if (FAfter) FAfter(++FStatements);
    if (row.Change == TRowChange::rcInserted || FSession.Db().ChangedRows() > 0) return;
    auto exists = FSession.Db().Prepare("SELECT FLAG FROM " + level.Table->Name + KeyWhere(level).substr(0, KeyWhere(level).find(" AND coalesce")));
    int bind = 1;
    for (int k : level.Keys) exists->Bind(bind++, TDbValue::Of(Text(level, row.Originals, k)));
    if (exists->Step())
      Refuse(row, level, keyValues, {reChangedByOther, "changed by another user (version " + exists->Column(0).AsText() + ", read " + std::to_string(OriginalFlag(level, row)) + ")"});
    else
      Refuse(row, level, keyValues, {reDeletedByOther, "deleted by another user"});
  }

  std::optional<TDbValue> Value(const TLevel& level, const TPacketRow& row, const std::vector<Variant>& values, int i) {
    const TColumnDef& column = level.Table->Columns[level.ColumnOf[i]];
    const Variant& v = values[i];
    try {
      if (v.IsEmptyOrNull()) return column.Numeric ? TDbValue{} : TDbValue::Of("");
      if (column.Numeric) {
        double number = v.AsDouble();
        if (!std::isfinite(number)) throw EConvertError("not a finite number");
        return TDbValue::Of(number);
      }
      std::string text = ArgText(v, FSession.CodePage());
      if (column.Size > 0 && Utf8ToCodePage(text, FSession.CodePage()).size() > static_cast<size_t>(column.Size))
        throw EConvertError("longer than " + std::to_string(column.Size) + " bytes");
      return TDbValue::Of(text);
    } catch (const Exception& e) {
      Refuse(row, level, row.Change == TRowChange::rcInserted ? row.Values : row.Originals,
             {reInvalidValue, "Invalid value for " + column.Name + ": " + e.Message()});
      return std::nullopt;
    }
  }

  std::string Text(const TLevel& level, const std::vector<Variant>& values, int column) const {
    (void)level;
    if (column < 0 || column >= static_cast<int>(values.size())) return {};
    return ArgText(values[column], FSession.CodePage());
  }

  // A record's name: its table and key values, e.g. "INVMH MH001=A1, MH002=V01".
  std::string RecordName(const TLevel& level, const std::vector<Variant>& values) const {
    std::string name = level.Table->Name;
    for (size_t k = 0; k < level.Keys.size(); ++k)
      name += (k ? ", " : " ") + level.Table->Key[k] + "=" + Text(level, values, level.Keys[k]);
    return name;
  }

  void Refuse(const TPacketRow& row, const TLevel& level, const std::vector<Variant>& keyValues, TRefusal why) {
    TReconcileErrorInfo e;
    e.Tag = row.Tag;
    e.ErrorCode = why.Code;
    std::string record = RecordName(level, keyValues);
    e.Message = Utf8ToCodePage("Record " + record + ": " + why.Message, FSession.CodePage());
    e.Context = Utf8ToCodePage(record, FSession.CodePage());
    Errors.push_back(std::move(e));
  }

  TSession& FSession;
  std::vector<std::pair<const TPacketRow*, std::string>> FParked;  // lines under a parked key, and that key
  bool FStranded = false;
  const std::function<void(int)>& FAfter;
  bool FStopAtFirst;
  int FStatements = 0;
};

}  // namespace

std::string TDeltaResolver::Apply(std::string_view bytes, int32_t maxErrors, int32_t& errorCount) {
  FSession.RequireModifyRight();
  const TProgramDef& p = *FSession.Program();
  TDataPacket delta = DecodePacket(bytes);
  if (delta.Kind != TPacketKind::pkDelta) throw EOleError("ApplyUpdates expects a delta");
  TLevel head, lines;
  head.Map(DemoTable(p.HeadTable), delta.Metadata);
  int nested = -1;
  for (size_t i = 0; i < delta.Metadata.Columns.size(); ++i)
    if (delta.Metadata.Columns[i].DataType == ftDataSet && delta.Metadata.Columns[i].Nested) {
      nested = static_cast<int>(i);
      lines.Map(DemoTable(p.LineTable), *delta.Metadata.Columns[i].Nested);
    }

  TErrorPacket result;
  TDbTransaction transaction(FSession.Db());
  TApplyRun run(FSession, AfterStatement, maxErrors == 0);
  for (const TPacketRow& row : delta.Rows.Rows) run.Head(head, lines, nested, row);
  result.Errors = std::move(run.Errors);
  errorCount = static_cast<int32_t>(result.Errors.size());
  if (!run.Stranded() && (maxErrors < 0 || errorCount <= maxErrors)) {
    transaction.Commit();
    result.Committed = true;
  }
  return EncodeErrorPacket(result);
}
