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
#include <memory>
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

// Rows read from a statement into value buffers that keep their capacity
// from packet to packet.
class TRowBuffer {
 public:
  void Clear() { FUsed = 0; }
  // Reads the statement's current row (its first columns) into the next row.
  const std::vector<TDbValue>& Read(const TDbStatement& statement, size_t columns);
  size_t Size() const { return FUsed; }
  const std::vector<TDbValue>& operator[](size_t i) const { return FRows[i]; }

 private:
  std::vector<std::vector<TDbValue>> FRows;
  size_t FUsed = 0;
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
  // Reads the lines of a batch of heads into FLineRows and answers, by the
  // head key they link to, where each head's lines lie there.
  using TLineMap = std::unordered_map<std::string, std::pair<size_t, size_t>>;
  TLineMap ReadLines(const std::vector<TProviderColumn>& lines, const std::vector<std::string>& keys);
  // A guarded statement of this request, compiled once and reset for reuse:
  // the packets of a request repeat the same few texts.
  TDbStatement& Statement(const std::string& sql);

  std::string FCondition;
  std::vector<TSqlTranslator::TOrderItem> FOrder;  // including the key
  std::vector<TDbValue> FLastKey;
  std::vector<TProviderColumn> FHead, FLines;
  TPacketMetadata FMetadata;
  TRowBuffer FHeadRows, FLineRows;
  std::unordered_map<std::string, std::unique_ptr<TDbStatement>> FStatements;
  int64_t FSent = 0;
  bool FExhausted = false;
};

// The value of a packet column from a database value (texts in codePage);
// answers about the bytes it added.
size_t WritePacketValue(TPacketWriter& writer, const TPacketColumn& column, const TDbValue& value, unsigned codePage);
// Adds bytes to an answer's total; raises EOleError once it passes limit.
void CountAnswerBytes(int64_t& total, size_t more, int64_t limit);
// A packet column description.
TPacketColumn PacketColumn(const std::string& name, TFieldType type, int size, uint16_t attributes = 0);
