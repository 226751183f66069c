// The packet format: what goes in comes out, and anything malformed is a
// clear error rather than a crash or a half-read packet.
#include <gtest/gtest.h>

#include "platform/data/DataPacket.h"

namespace {

// Nested metadata for the lines rowset: a required key string, an integer and a 10-character wide
// string. It is held by shared_ptr so a dataset column can point at it.
std::shared_ptr<TPacketMetadata> LinesMeta() {
  auto meta = std::make_shared<TPacketMetadata>();
  meta->Columns = {{"MH001", ftString, 20, caRequired | caKey, nullptr},
                   {"MH003", ftInteger, 0, 0, nullptr},
                   {"NOTE", ftWideString, 10, 0, nullptr}};
  return meta;
}

// Builds a data packet with two heads that together cover every column type. The first head
// carries two lines in its nested slot; the second is all nulls with no lines.
TDataPacket HeadWithLines() {
  TDataPacket p;
  p.Flags = kPacketAllFetched;
  p.Metadata.Columns = {{"MB001", ftString, 20, caRequired | caKey, nullptr},
                        {"FLAG", ftFloat, 0, 0, nullptr},
                        {"PRICE", ftCurrency, 0, 0, nullptr},
                        {"OK", ftBoolean, 0, 0, nullptr},
                        {"WHEN", ftDateTime, 0, 0, nullptr},
                        {"ANY", ftVariant, 0, 0, nullptr},
                        {"BIG", ftLargeint, 0, 0, nullptr},
                        {"qryBody", ftDataSet, 0, 0, LinesMeta()}};
  TPacketRow head;
  head.Values = {Variant("A001"), Variant(2.5), Variant::FromCurrencyUnits(12345),
                 Variant(true), Variant::FromDate(40609.5), Variant(u"wide"),
                 Variant(static_cast<long long>(1) << 40), Variant()};
  // One nested slot per column. Only slot 7, the qryBody dataset column, holds rows.
  head.Nested.resize(8);
  TPacketRow line;
  line.Values = {Variant("A001"), Variant(7), Variant(u"\u4e2d\u6587")};
  head.Nested[7].Rows.push_back(line);
  line.Values = {Variant("A001"), Variant::Null(), Variant::Null()};
  head.Nested[7].Rows.push_back(line);
  p.Rows.Rows.push_back(head);
  TPacketRow empty;
  // The literal is split so "\x01" does not swallow the following '2' as another hex digit. The
  // explicit length 4 keeps the bytes after the embedded NUL.
  empty.Values = {Variant(std::string("B\0\x01" "2", 4)), Variant::Null(), Variant::Null(), Variant::Null(),
                  Variant::Null(), Variant::Null(), Variant::Null(), Variant()};
  empty.Nested.resize(8);
  p.Rows.Rows.push_back(empty);
  return p;
}

TEST(DataPacket, DataPacketRoundTripsWithNestedLines) {
  TDataPacket in = HeadWithLines();
  TDataPacket out = DecodePacket(EncodePacket(in));
  EXPECT_EQ(out.Kind, TPacketKind::pkData);
  EXPECT_EQ(out.Flags, kPacketAllFetched);
  EXPECT_TRUE(out.Metadata.SameShape(in.Metadata));
  ASSERT_EQ(out.Rows.Rows.size(), 2u);
  const TPacketRow& head = out.Rows.Rows[0];
  // Only the first 7 columns are compared as values; column 7 is checked through Nested below.
  for (int c = 0; c < 7; ++c) EXPECT_EQ(head.Values[c], in.Rows.Rows[0].Values[c]) << c;
  EXPECT_EQ(head.Values[4].Type(), varDate);
  EXPECT_EQ(head.Values[6].AsInt64(), static_cast<long long>(1) << 40);
  ASSERT_EQ(head.Nested[7].Rows.size(), 2u);
  EXPECT_EQ(head.Nested[7].Rows[0].Values[2].AsWideString(), u"\u4e2d\u6587");
  EXPECT_TRUE(head.Nested[7].Rows[1].Values[1].IsNull());
  EXPECT_EQ(out.Rows.Rows[1].Values[0].AsAnsiString(), std::string("B\0\x01" "2", 4));
  EXPECT_TRUE(out.Rows.Rows[1].Nested[7].Rows.empty());
}

// Every variant kind the decoder accepts must encode again: an unsigned
// 64-bit value beyond the signed range was once decoded and then refused.
TEST(DataPacket, VariantColumnKeepsUnsigned64BitValues) {
  TDataPacket p;
  p.Metadata.Columns = {{"ANY", ftVariant, 0, 0, nullptr}};
  // The three values are zero, the first value past the signed 64-bit range, and the largest
  // unsigned value.
  for (unsigned long long value : {0ull, 1ull << 63, ~0ull}) {
    TPacketRow row;
    row.Values = {Variant(value)};
    row.Nested.resize(1);
    p.Rows.Rows.push_back(row);
  }
  TDataPacket out = DecodePacket(EncodePacket(p));
  ASSERT_EQ(out.Rows.Rows.size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    EXPECT_EQ(out.Rows.Rows[r].Values[0].Type(), varUInt64) << r;
    EXPECT_EQ(out.Rows.Rows[r].Values[0].AsUInt64(), p.Rows.Rows[r].Values[0].AsUInt64()) << r;
  }
  // A negative signed value cannot be read as unsigned.
  EXPECT_THROW(Variant(-1).AsUInt64(), EVariantError);
}

// A delta packet keeps each row's change kind, tag, original values and nested changed lines.
// Unassigned values mark columns that did not change.
TEST(DataPacket, DeltaKeepsChangeKindsOriginalsAndUnchangedColumns) {
  TDataPacket d;
  d.Kind = TPacketKind::pkDelta;
  d.Metadata.Columns = {{"MB001", ftString, 20, caKey, nullptr},
                        {"FLAG", ftFloat, 0, 0, nullptr},
                        {"qryBody", ftDataSet, 0, 0, LinesMeta()}};
  TPacketRow parent;  // travels only for its changed lines
  parent.Change = TRowChange::rcUnmodified;
  parent.Tag = 1;
  parent.Originals = {Variant("A"), Variant(3.0), Variant()};
  parent.Values.resize(3);
  parent.Nested.resize(3);
  TPacketRow ins;
  ins.Change = TRowChange::rcInserted;
  ins.Tag = 2;
  ins.Values = {Variant("A"), Variant(1), Variant(u"x")};
  TPacketRow del;
  del.Change = TRowChange::rcDeleted;
  del.Tag = 3;
  del.Originals = {Variant("A"), Variant(2), Variant::Null()};
  del.Values.resize(3);
  parent.Nested[2].Rows = {ins, del};
  TPacketRow upd;
  upd.Change = TRowChange::rcModified;
  upd.Tag = 4;
  upd.Originals = {Variant("B"), Variant(5.0), Variant()};
  // Variant() leaves MB001 and qryBody unassigned, meaning unchanged. Only FLAG carries a new
  // value, -6.0.
  upd.Values = {Variant(), Variant(-6.0), Variant()};
  upd.Nested.resize(3);
  d.Rows.Rows = {parent, upd};

  TDataPacket out = DecodePacket(EncodePacket(d));
  ASSERT_EQ(out.Kind, TPacketKind::pkDelta);
  ASSERT_EQ(out.Rows.Rows.size(), 2u);
  const TPacketRow& p = out.Rows.Rows[0];
  EXPECT_EQ(p.Change, TRowChange::rcUnmodified);
  EXPECT_EQ(p.Originals[0].AsAnsiString(), "A");
  ASSERT_EQ(p.Nested[2].Rows.size(), 2u);
  EXPECT_EQ(p.Nested[2].Rows[0].Change, TRowChange::rcInserted);
  EXPECT_EQ(p.Nested[2].Rows[0].Tag, 2u);
  // The inserted row was built with no originals and decodes with none.
  EXPECT_TRUE(p.Nested[2].Rows[0].Originals.empty());
  EXPECT_EQ(p.Nested[2].Rows[1].Change, TRowChange::rcDeleted);
  EXPECT_EQ(p.Nested[2].Rows[1].Originals[1].AsInteger(), 2);
  const TPacketRow& u = out.Rows.Rows[1];
  EXPECT_EQ(u.Change, TRowChange::rcModified);
  EXPECT_TRUE(u.Values[0].IsEmpty()) << "an unchanged column stays unassigned";
  EXPECT_EQ(u.Values[1].AsDouble(), -6.0);
  EXPECT_EQ(u.Originals[1].AsDouble(), 5.0);
}

TEST(DataPacket, ErrorListRoundTrips) {
  TErrorPacket e;
  e.Committed = false;
  // The second error has zeros and empty strings, so empty fields must round-trip too.
  e.Errors = {{7, 19, 3, "Record changed by another user", "MB001='A'"}, {9, 0, 0, "", ""}};
  TErrorPacket out = DecodeErrorPacket(EncodeErrorPacket(e));
  EXPECT_FALSE(out.Committed);
  ASSERT_EQ(out.Errors.size(), 2u);
  EXPECT_EQ(out.Errors[0].Tag, 7u);
  EXPECT_EQ(out.Errors[0].ErrorCode, 19);
  EXPECT_EQ(out.Errors[0].PreviousError, 3);
  EXPECT_EQ(out.Errors[0].Context, "MB001='A'");
  // PeekPacketKind reads the kind without decoding the rest. Each decoder refuses the other kind's
  // packet.
  EXPECT_EQ(PeekPacketKind(EncodeErrorPacket(e)), TPacketKind::pkErrors);
  EXPECT_THROW(DecodePacket(EncodeErrorPacket(e)), EDataPacketError);
  EXPECT_THROW(DecodeErrorPacket(EncodePacket(HeadWithLines())), EDataPacketError);
}

// Every proper prefix of a valid packet, from zero bytes up to one short of the whole, must raise
// EDataPacketError. The full packet decides which decoder is used.
TEST(DataPacket, EveryTruncationIsAnErrorNotACrash) {
  for (const std::string& whole :
       {EncodePacket(HeadWithLines()), EncodeErrorPacket({true, {{1, 2, 3, "m", "c"}}})}) {
    bool errors = PeekPacketKind(whole) == TPacketKind::pkErrors;
    for (size_t n = 0; n < whole.size(); ++n) {
      std::string_view cut(whole.data(), n);
      if (errors)
        EXPECT_THROW(DecodeErrorPacket(cut), EDataPacketError) << n;
      else
        EXPECT_THROW(DecodePacket(cut), EDataPacketError) << n;
    }
  }
}

// Each case corrupts a valid packet at one place.
TEST(DataPacket, MalformedPacketsAreRefusedWithTheirReason) {
  // Each case changes one copy of this valid packet.
  std::string good = EncodePacket(HeadWithLines());
  // Offsets: header 8 bytes, column count at 8, first column name length at 10.
  struct TCase {
    const char* Name;
    std::function<void(std::string&)> Corrupt;
    const char* Reason;
  };
  const TCase cases[] = {
      {"signature", [](std::string& s) { s[0] = 'X'; }, "bad signature"},
      {"version", [](std::string& s) { s[4] = 9; }, "unsupported packet version"},
      {"kind", [](std::string& s) { s[6] = 7; }, "unknown packet kind"},
      {"flags", [](std::string& s) { s[7] = '\x80'; }, "unknown packet flags"},
      {"column count", [](std::string& s) { s[8] = '\xff'; s[9] = '\x7f'; }, "too many columns"},
      {"empty name", [](std::string& s) { s[10] = 0; s[11] = 0; }, "bad column name length"},
      {"column type", [](std::string& s) { s[17] = 99; }, "unknown column type"},
      {"negative size", [](std::string& s) { s[21] = '\x80'; }, "negative column size"},
      {"trailing byte", [](std::string& s) { s.push_back(0); }, "bytes after the end"},
      {"row count", [](std::string& s) { s[s.size() - 1] = '\x7f'; }, "row count exceeds"},
  };
  for (const TCase& c : cases) {
    std::string bad = good;
    c.Corrupt(bad);
    try {
      DecodePacket(bad);
      ADD_FAILURE() << c.Name << " was accepted";
    } catch (const EDataPacketError& e) {
      EXPECT_NE(std::string(e.Message()).find(c.Reason), std::string::npos)
          << c.Name << ": " << e.Message();
      // Every refusal message also states the byte position where decoding failed.
      EXPECT_NE(std::string(e.Message()).find("at byte"), std::string::npos);
    }
  }
}

TEST(DataPacket, ValueTagsAreCheckedAgainstThePacketKind) {
  TPacketMetadata meta;
  // Column O is an object (ADT) column that takes no value of its own. The only valid write for it
  // here is a null.
  meta.Columns = {{"A", ftInteger, 0, 0, nullptr}, {"O", ftADT, 0, 0, nullptr}};
  // Writes a one-row data packet whose values come from the given callback, so each check differs
  // only in the value tags written.
  auto one = [&](auto write) {
    TPacketWriter w(TPacketKind::pkData, 0, meta);
    w.BeginRowSet();
    w.BeginRow();
    write(w);
    w.EndRow();
    w.EndRowSet();
    return w.Finish();
  };
  EXPECT_NO_THROW(DecodePacket(one([](TPacketWriter& w) { w.WriteInt64(1); w.WriteNull(); })));
  EXPECT_THROW(DecodePacket(one([](TPacketWriter& w) { w.WriteUnchanged(); w.WriteNull(); })),
               EDataPacketError) << "unchanged belongs to updates only";
  EXPECT_THROW(DecodePacket(one([](TPacketWriter& w) { w.WriteInt64(1); w.WriteInt64(2); })),
               EDataPacketError) << "an object column holds no value";
  // 1 << 40 does not fit the integer column's 32 bits.
  EXPECT_THROW(DecodePacket(one([](TPacketWriter& w) { w.WriteInt64(int64_t(1) << 40); w.WriteNull(); })),
               EDataPacketError) << "an integer column holds 32 bits";

  TPacketWriter w(TPacketKind::pkDelta, 0, meta);
  w.BeginRowSet();
  // Change kind 4 is cast in directly. Either the writer or the decoder must refuse it with
  // EDataPacketError.
  w.BeginDeltaRow(static_cast<TRowChange>(4), 1);
  w.EndRow();
  w.EndRowSet();
  EXPECT_THROW(DecodePacket(w.Finish()), EDataPacketError);
}

TEST(DataPacket, DeepNestingIsRefused) {
  std::shared_ptr<TPacketMetadata> meta = std::make_shared<TPacketMetadata>();
  meta->Columns = {{"A", ftInteger, 0, 0, nullptr}};
  // Starts from one level holding column A and wraps it kMaxPacketDepth + 2 more times, well past
  // the depth limit. The rowset is left empty because the metadata alone is deep enough to be
  // refused.
  for (int i = 0; i < kMaxPacketDepth + 2; ++i) {
    auto outer = std::make_shared<TPacketMetadata>();
    outer->Columns = {{"N", ftDataSet, 0, 0, meta}};
    meta = outer;
  }
  TPacketWriter w(TPacketKind::pkData, 0, *meta);
  w.BeginRowSet();
  w.EndRowSet();
  EXPECT_THROW(DecodePacket(w.Finish()), EDataPacketError);
}

}  // namespace
