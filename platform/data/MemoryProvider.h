// A provider over rows kept in memory, for tests and examples. It behaves as
// the application server's providers do: it serves the request's rows in
// packets (a head with all its lines), and resolves a delta in one
// transaction, finding rows by their key columns (caKey; all columns when
// none is marked) and refusing an update or delete whose original values no
// longer match (a concurrent change). With more errors than allowed nothing
// is applied.
#pragma once

#include <functional>

#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"

class TMemoryProvider : public TDataProvider {
 public:
  explicit TMemoryProvider(TPacketMetadata metadata);

  const TPacketMetadata& Metadata() const { return FMetadata; }
  // The rows as the provider holds them; a head's lines are in its Nested.
  TPacketRowSet& Rows() { return FRows; }
  // Appends a row of values (one per column; nested columns are skipped)
  // and answers it, so that lines can be added to its Nested.
  TPacketRow& AddRow(std::vector<Variant> values);

  // Decides which rows a request selects; by default the condition "1=2"
  // selects none and anything else all.
  std::function<bool(const TPacketRow& row, const Variant& request)> Filter;
  // A non-empty answer refuses that delta row with this message.
  std::function<AnsiString(const TPacketMetadata& metadata, const TPacketRow& change)> Refuse;

  Variant DataRequest(const Variant& data) override;
  std::string GetRecords(int32_t count, int32_t& recsOut, uint32_t options) override;
  std::string ApplyUpdates(std::string_view delta, int32_t maxErrors, int32_t& errorCount) override;

  // What the provider saw, for tests.
  Variant LastRequest;
  std::string LastDelta;
  int GetRecordsCalls = 0;
  int ApplyCalls = 0;

 private:
  void Resolve(const TPacketMetadata& metadata, const TPacketRowSet& changes,
               TPacketRowSet& target, std::vector<TReconcileErrorInfo>& errors);

  TPacketMetadata FMetadata;
  TPacketRowSet FRows;
  std::vector<size_t> FSelected;  // rows of the current request
  size_t FNext = 0;
};
