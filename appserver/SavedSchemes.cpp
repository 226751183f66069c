/*
 * Keeps each user's saved query schemes as DOCUS rows keyed by name, creator and program, and
 * answers them as a data packet. Every change first passes Owner, which compares the user and
 * program the client names with the session's. The statements then bind the session's own user and
 * program rather than the client's. Load records the program and sets FLoaded, and GetRecords
 * answers an empty row set until that has happened. ApplyUpdates always throws, so schemes change
 * only through Insert, Delete and Rename.
 */
#include "appserver/SavedSchemes.h"

#include "appserver/DemoSchema.h"
#include "appserver/KeysetProvider.h"
#include "appserver/ServerText.h"
#include "platform/data/DataPacket.h"
#include "platform/sys/Exceptions.h"

// Answers an error text when the arguments name another user or program.
std::string TSavedSchemes::Owner(const Variant& args, int userIndex, int programIndex) {
  // This check must come before Program()->Code is read below, since Program() may be null.
  if (!FSession.LoggedIn() || !FSession.Program()) return "Not connected";
  if (!SameText(ElementText(args, userIndex, FSession.CodePage()), FSession.User()) ||
      !SameText(ElementText(args, programIndex, FSession.CodePage()), FSession.Program()->Code))
    return "Access denied: schemes of another user or program";
  return {};
}

std::string TSavedSchemes::Load(const Variant& args) {
  std::string refusal = Owner(args, 0, 1);
  if (!refusal.empty()) return refusal;
  FProgram = FSession.Program()->Code;
  FLoaded = true;
  return {};
}

std::string TSavedSchemes::Insert(const Variant& args) {
  // [name, user, "YYYYMMDD", program, payload, page, replace]
  std::string refusal = Owner(args, 1, 3);
  if (!refusal.empty()) return refusal;
  std::string name = ElementText(args, 0, FSession.CodePage());
  // The 20 limit counts bytes in the session's code page, matching the 20-wide NCONDITION column
  // of GetRecords, so multi-byte characters use up the limit faster.
  if (name.empty() || Utf8ToCodePage(name, FSession.CodePage()).size() > 20) return "Invalid scheme name";
  bool replace = false;
  const Variant& a = args.Deref();
  // The replace flag is optional: it is read only when the array reaches index 6 and that element
  // holds a value, otherwise it stays false.
  if (VarArrayHighBound(a, 1) >= 6 && !a[6].IsEmptyOrNull()) replace = a[6].AsBoolean();
  auto exists = FSession.Db().Prepare("SELECT 1 FROM DOCUS WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  exists->Bind(1, TDbValue::Of(name));
  exists->Bind(2, TDbValue::Of(FSession.User()));
  exists->Bind(3, TDbValue::Of(FSession.Program()->Code));
  // An existing name is refused unless replace is set; with replace, the upsert below overwrites
  // that row.
  if (exists->Step() && !replace) return "A scheme named " + name + " exists";
  // UpsertSql builds the insert-or-update form for the connected database kind, keyed on DOCUS's
  // key columns.
  auto s = FSession.Db().Prepare(UpsertSql(FSession.Db().Kind(), "DOCUS",
                                           {"NCONDITION", "CREATOR", "PROGRAMME", "CREATE_DATE", "VCONDITION", "ActivePage"},
                                           DemoTable("DOCUS").Key, "VALUES (?,?,?,?,?,?)"));
  s->Bind(1, TDbValue::Of(name));
  s->Bind(2, TDbValue::Of(FSession.User()));
  s->Bind(3, TDbValue::Of(FSession.Program()->Code));
  s->Bind(4, TDbValue::Of(TSession::Today()));
  s->Bind(5, TDbValue::Of(ElementText(args, 4, FSession.CodePage())));
  std::string page = ElementText(args, 5, FSession.CodePage());
  // Only "1" and "2" are kept as pages; any other text, such as "3" or "", is stored as 0.
  s->Bind(6, TDbValue::Of(static_cast<double>(page == "1" ? 1 : page == "2" ? 2 : 0)));
  s->Step();
  return {};
}

std::string TSavedSchemes::Delete(const Variant& args) {
  std::string refusal = Owner(args, 1, 2);
  if (!refusal.empty()) return refusal;
  auto s = FSession.Db().Prepare("DELETE FROM DOCUS WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  s->Bind(1, TDbValue::Of(ElementText(args, 0, FSession.CodePage())));
  s->Bind(2, TDbValue::Of(FSession.User()));
  s->Bind(3, TDbValue::Of(FSession.Program()->Code));
  s->Step();
  // No changed row means no scheme matched the name for this user and program.
  return FSession.Db().ChangedRows() > 0 ? std::string() : "No such scheme";
}

std::string TSavedSchemes::Rename(const Variant& from, const Variant& to) {
  std::string refusal = Owner(from, 1, 2);
  // Both the old and the new names must belong to the session's user and program, so a rename
  // cannot move a scheme to another owner.
  if (refusal.empty()) refusal = Owner(to, 1, 2);
  if (!refusal.empty()) return refusal;
  std::string newName = ElementText(to, 0, FSession.CodePage());
  if (newName.empty() || Utf8ToCodePage(newName, FSession.CodePage()).size() > 20) return "Invalid scheme name";
  auto s = FSession.Db().Prepare("UPDATE DOCUS SET NCONDITION=? WHERE NCONDITION=? AND CREATOR=? AND PROGRAMME=?");
  s->Bind(1, TDbValue::Of(newName));
  s->Bind(2, TDbValue::Of(ElementText(from, 0, FSession.CodePage())));
  s->Bind(3, TDbValue::Of(FSession.User()));
  s->Bind(4, TDbValue::Of(FSession.Program()->Code));
  // Any EDbError from the update is answered as a clash with an existing name, which is what a key
  // conflict on the new name raises.
  try {
    s->Step();
  } catch (const EDbError&) {
    return "A scheme named " + newName + " exists";
  }
  return FSession.Db().ChangedRows() > 0 ? std::string() : "No such scheme";
}

std::string TSavedSchemes::GetRecords(int32_t, int32_t& recsOut, uint32_t) {
  TPacketMetadata m;
  m.Columns = {PacketColumn("NCONDITION", ftString, 20, caKey | caRequired),
               PacketColumn("CREATOR", ftString, 10, caKey | caRequired),
               PacketColumn("PROGRAMME", ftString, 20, caKey | caRequired), PacketColumn("CREATE_DATE", ftString, 8),
               PacketColumn("VCONDITION", ftMemo, 0), PacketColumn("ActivePage", ftInteger, 0)};
  TPacketWriter writer(TPacketKind::pkData, kPacketAllFetched, m);
  writer.BeginRowSet();
  recsOut = 0;
  // Before Load, or after the session is logged out, the packet still goes out complete, with zero
  // rows.
  if (FLoaded && FSession.LoggedIn()) {
    auto s = FSession.Db().Prepare(
        "SELECT NCONDITION, CREATOR, PROGRAMME, CREATE_DATE, VCONDITION, ActivePage FROM DOCUS "
        "WHERE CREATOR=? AND PROGRAMME=? ORDER BY NCONDITION");
    s->Bind(1, TDbValue::Of(FSession.User()));
    s->Bind(2, TDbValue::Of(FProgram));
    while (s->Step()) {
      writer.BeginRow();
      // The SELECT lists its columns in the same order as m.Columns, so column c is written with
      // the metadata of column c.
      for (int c = 0; c < 6; ++c) WritePacketValue(writer, m.Columns[c], s->Column(c), FSession.CodePage());
      writer.EndRow();
      ++recsOut;
    }
  }
  writer.EndRowSet();
  return writer.Finish();
}

std::string TSavedSchemes::ApplyUpdates(std::string_view, int32_t, int32_t&) {
  // Always throws, so no packet delta can change DOCUS.
  throw EOleError("Schemes are changed through InsertConTable, DeleteConTable and ChangeConName");
}
