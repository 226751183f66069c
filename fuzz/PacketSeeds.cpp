// Writes a few well-formed packets (data with nested lines, a delta with
// every change kind, an error list) into the folder given, as the fuzzer's
// starting corpus.
#include <fstream>
#include <memory>
#include <string>

#include "platform/data/DataPacket.h"

namespace {

void Write(const std::string& folder, const char* name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string folder = argv[1];
  auto lines = std::make_shared<TPacketMetadata>();
  lines->Columns = {{"MH001", ftString, 20, caKey, nullptr},
                    {"MH003", ftSmallint, 0, 0, nullptr},
                    {"NOTE", ftWideString, 8, 0, nullptr},
                    {"ANY", ftVariant, 0, 0, nullptr}};
  TDataPacket data;
  data.Flags = kPacketAllFetched;
  data.Metadata.Columns = {{"MB001", ftString, 20, caKey | caRequired, nullptr},
                           {"FLAG", ftFloat, 0, 0, nullptr},
                           {"PRICE", ftBCD, 0, 0, nullptr},
                           {"OK", ftBoolean, 0, 0, nullptr},
                           {"WHEN", ftDate, 0, 0, nullptr},
                           {"BIG", ftLargeint, 0, 0, nullptr},
                           {"OBJ", ftADT, 0, 0, nullptr},
                           {"qryBody", ftDataSet, 0, 0, lines}};
  TPacketRow head;
  head.Values = {Variant("A001"), Variant(1.5), Variant::FromCurrencyUnits(125), Variant(true),
                 Variant::FromDate(40609), Variant(static_cast<long long>(1) << 40),
                 Variant::Null(), Variant()};
  head.Nested.resize(8);
  TPacketRow line;
  line.Values = {Variant("A001"), Variant(7), Variant(u"wide"), Variant(2.5)};
  head.Nested[7].Rows = {line, line};
  data.Rows.Rows = {head, head};
  Write(folder, "data", EncodePacket(data));

  TDataPacket delta;
  delta.Kind = TPacketKind::pkDelta;
  delta.Metadata = data.Metadata;
  TPacketRow parent = head;
  parent.Change = TRowChange::rcUnmodified;
  parent.Tag = 1;
  parent.Originals = head.Values;
  TPacketRow ins = line, upd = line, del = line;
  ins.Change = TRowChange::rcInserted;
  ins.Tag = 2;
  upd.Change = TRowChange::rcModified;
  upd.Tag = 3;
  upd.Originals = line.Values;
  upd.Values = {Variant(), Variant(8), Variant(), Variant::Null()};
  del.Change = TRowChange::rcDeleted;
  del.Tag = 4;
  del.Originals = line.Values;
  parent.Nested[7].Rows = {ins, upd, del};
  delta.Rows.Rows = {parent};
  Write(folder, "delta", EncodePacket(delta));

  Write(folder, "errors", EncodeErrorPacket({false, {{3, 19, 0, "changed", "MH001='A001'"}}}));
  return 0;
}
