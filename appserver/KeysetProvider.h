// A provider over the session's program: head rows of its head table (with
// the joins of its head query) in the requested order, each with its lines
// nested, fetched in packets.
//
// Paging follows the order keys: a packet remembers the order values of its
// last head, and the next packet selects the heads after them, so that the
// thousandth packet costs what the first costs. The head key is always the
// last order key, which makes the order total.
//
// The request's condition and order are the client's text: they are
// translated, refused when they are not a plain condition or ordering, and
// run only through guarded read-only statements.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "appserver/Session.h"
#include "appserver/SqlDialect.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"

// One packet column and the SQL expression that fills it.
struct TProviderColumn {
  std::string Expression;
  TPacketColumn Packet;
};

class TKeysetProvider : public TDataProvider {
 public:
  explicit TKeysetProvider(TSession& session) : FSession(session) {}

  // [condition, order]; empty or unassigned means no condition, key order.
  Variant DataRequest(const Variant& data) override;
  std::string GetRecords(int32_t count, int32_t& recsOut, uint32_t options) override;
  // Refused unless a provider resolves deltas.
  std::string ApplyUpdates(std::string_view delta, int32_t maxErrors, int32_t& errorCount) override;

  // The number of heads the current request matches, under the row limit.
  int64_t RecordCount();
  // Continues the current request as if the last packet had ended on a head
  // with these order values (the head key last), or from the start when none
  // are given; for measuring a packet at any position without fetching the
  // ones before it.
  void ResumeAfter(std::vector<TDbValue> orderValues);

 protected:
  virtual std::vector<TProviderColumn> HeadColumns() = 0;
  // The columns of the nested lines, or none for a provider without lines.
  virtual std::vector<TProviderColumn> LineColumns() = 0;
  virtual std::string NestedName() const = 0;
  // Whether SetTopRow's limit applies.
  virtual bool Limited() const { return true; }

  const TProgramDef& Program() const;
  TSession& FSession;

 private:
  TPacketMetadata Metadata(const std::vector<TProviderColumn>& head, const std::vector<TProviderColumn>& lines);
  std::string From() const;
  std::string Where(bool afterLastKey) const;
  // The lines of a batch of heads by the head key they link to.
  using TLineMap = std::unordered_map<std::string, std::vector<std::vector<TDbValue>>>;
  TLineMap ReadLines(const std::vector<TProviderColumn>& lines, const std::vector<std::string>& keys);

  std::string FCondition;
  std::vector<TSqlTranslator::TOrderItem> FOrder;  // including the key
  std::vector<TDbValue> FLastKey;
  int64_t FSent = 0;
  bool FExhausted = false;
};

// The value of a packet column from a database value (texts in codePage).
void WritePacketValue(TPacketWriter& writer, const TPacketColumn& column, const TDbValue& value, unsigned codePage);
// A packet column description.
TPacketColumn PacketColumn(const std::string& name, TFieldType type, int size, uint16_t attributes = 0);
