// The variant encoding, frames and messages: what goes in comes out, and
// nothing malformed gets through or crashes the reader.
#include <gtest/gtest.h>

#include "platform/net/Frame.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/net/WireFormat.h"

namespace {

// Builds one value of each kind the round trip covers: empty, null, two integer widths, double,
// currency, date, both booleans, a narrow string with an embedded zero byte, a wide string, a
// 64-bit integer, a two-dimensional array, a byte array and an empty array.
Variant Sample() {
  // Bounds come in low and high pairs, so this is rows 0 to 1 by columns 3 to 5; the second
  // dimension's low bound of 3 must survive the round trip.
  Variant matrix = VarArrayCreate({0, 1, 3, 5});
  matrix.At({0, 3}) = "SYS001";
  matrix.At({1, 3}) = u"1";
  matrix.At({1, 5}) = Variant::Null();
  Variant bytes = VarArrayCreate({0, 3}, varByte);
  // The four byte elements get 250, 251, 252 and 253.
  for (int i = 0; i < 4; ++i) bytes[i] = Variant(static_cast<uint8_t>(250 + i));
  return VarArrayOf({Variant(), Variant::Null(), 42, static_cast<int16_t>(-7), 1.5, Variant::FromCurrency(12.3456),
                     Variant::FromDate(45000.25), true, false, std::string("a\0b\xB9\xFA", 5), u"供应商",
                     Variant(static_cast<long long>(1) << 40), matrix, bytes, VarArrayOf({})});
}

// Equality alone would not show that types are kept, so the checks pin entries of Sample by index:
// 3 stays smallint, 9 narrow, 10 wide, 12 keeps low bound 3, 13 keeps byte elements, and 7 and 8
// map to the word-bool constants.
TEST(WireFormat, EveryKindSurvivesTheRoundTrip) {
  Variant original = Sample();
  Variant copy = DecodeVariant(EncodeVariant(original));
  EXPECT_TRUE(copy == original);
  EXPECT_EQ(copy[3].Type(), varSmallint);
  EXPECT_EQ(copy[9].Type(), varString);
  EXPECT_EQ(copy[10].Type(), varOleStr);
  EXPECT_EQ(copy[12].Array().LowBound(2), 3);
  EXPECT_EQ(copy[13].Array().ElementType(), varByte);
  EXPECT_EQ(copy[8].AsWordBool(), kWordFalse);
  EXPECT_EQ(copy[7].AsWordBool(), kWordTrue);
}

// Every proper prefix, from empty to one byte short, must throw, and so must one extra trailing
// byte, so the decoder accepts only the exact encoded length.
TEST(WireFormat, EveryTruncationIsAnErrorNeverACrash) {
  std::string encoded = EncodeVariant(Sample());
  for (size_t n = 0; n < encoded.size(); ++n)
    EXPECT_THROW(DecodeVariant(std::string_view(encoded).substr(0, n)), EWireError) << "prefix " << n;
  EXPECT_THROW(DecodeVariant(encoded + "x"), EWireError);
}

// Each case either has a bad version or tag or announces a length, count, bound or depth that the
// bytes after it cannot hold or the decoder refuses, and decoding must throw on every one.
TEST(WireFormat, HostileHeadersAreRefusedBeforeAllocating) {
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  // Writes a value as four little-endian bytes, so 0x01020304 becomes 04 03 02 01.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string version(1, char(kWireVersion));
  // The array tag pairs the low byte of varVariant with the high byte of varArray.
  std::string arrayTag{char(varVariant), char(varArray >> 8)};
  std::string deep = version;
  // Each step adds one more array header with a single dimension, low bound 0 and count 1, giving
  // twenty levels of nesting.
  for (int i = 0; i < 20; ++i) deep += arrayTag + "\x01" + le32(0) + le32(1);
  TCase cases[] = {
      {"wrong version", std::string(1, char(99)) + std::string(2, '\0')},
      {"unknown tag", version + "\x77\x00"},
      {"huge text length", version + std::string{char(varString & 0xFF), char(varString >> 8)} + le32(0xFFFFFFF0u)},
      {"huge wide length", version + std::string{char(varOleStr), 0} + le32(0x7FFFFFFFu)},
      {"huge array", version + arrayTag + "\x01" + le32(0) + le32(0x7FFFFFFFu)},
      {"array count over the bytes left", version + arrayTag + "\x01" + le32(0) + le32(1000) + std::string(10, '\0')},
      {"negative count", version + arrayTag + "\x01" + le32(0) + le32(0xFFFFFFFFu)},
      {"no dimensions", version + arrayTag + std::string(1, '\0')},
      {"bound overflow", version + arrayTag + "\x01" + le32(0x7FFFFFFFu) + le32(2) + std::string(4, '\0')},
      {"nested too deep", deep},
      {"by-reference tag", version + std::string{char(varInteger), char(varByRef >> 8)} + le32(1)},
  };
  for (const TCase& c : cases) EXPECT_THROW(DecodeVariant(c.Bytes), EWireError) << c.Name;
}

// Object references cannot be encoded at all; even a null one inside an array makes EncodeVariant
// throw.
TEST(WireFormat, ObjectReferencesDoNotTravel) {
  EXPECT_THROW(EncodeVariant(VarArrayOf({Variant(static_cast<TAutoObject*>(nullptr))})), EWireError);
}

// The same stream is fed in slices of 1, 3 and 4096 bytes and then whole. Each way must give all
// three frames intact, the empty one and the 70000-byte one spanning many slices included, with no
// bytes left pending.
TEST(Frames, ArriveWholeHoweverTheBytesAreSplit) {
  std::string stream = EncodeFrame("first") + EncodeFrame("") + EncodeFrame(std::string(70000, 'z'));
  for (size_t chunk : {size_t(1), size_t(3), size_t(4096), stream.size()}) {
    TFrameDecoder decoder;
    std::vector<std::string> frames;
    for (size_t at = 0; at < stream.size(); at += chunk) {
      decoder.Feed(std::string_view(stream).substr(at, chunk));
      while (auto f = decoder.Next()) frames.push_back(*f);
    }
    ASSERT_EQ(frames.size(), 3u) << "chunk " << chunk;
    EXPECT_EQ(frames[0], "first");
    EXPECT_EQ(frames[1], "");
    EXPECT_EQ(frames[2].size(), 70000u);
    EXPECT_EQ(decoder.Pending(), 0u);
  }
}

// Only the first four bytes of a 1025-byte frame are fed, one byte over the 1024 limit, and Feed
// already throws, so the limit is checked from the header alone.
TEST(Frames, AnOversizedAnnouncementIsRefusedAtOnce) {
  TFrameDecoder decoder(1024);
  EXPECT_THROW(decoder.Feed(EncodeFrame(std::string(1025, 'x')).substr(0, 4)), EWireError);
}

// Only the middle argument is flagged by reference. The flags and the array argument must come
// back equal, and a written-back value keeps its argument index of 1.
TEST(Protocol, RequestsAndRepliesRoundTrip) {
  TRequest call;
  call.Kind = TRequestKind::Invoke;
  call.ObjectId = 7;
  call.Text = "CheckValue";
  call.InvokeKind = kInvokeMethod;
  call.Args = {Variant("PURMA"), Variant(), VarArrayOf({"V01"})};
  call.ByRef = {false, true, false};
  TRequest back = DecodeRequest(EncodeRequest(call));
  EXPECT_EQ(back.Text, "CheckValue");
  EXPECT_EQ(back.ObjectId, 7u);
  EXPECT_EQ(back.ByRef, call.ByRef);
  EXPECT_TRUE(back.Args[2] == call.Args[2]);

  TReply reply;
  reply.Result = true;
  reply.WrittenBack.emplace_back(1, VarArrayOf({u"短名"}));
  TReply replyBack = DecodeReply(EncodeReply(reply));
  ASSERT_EQ(replyBack.WrittenBack.size(), 1u);
  EXPECT_EQ(replyBack.WrittenBack[0].first, 1u);

  TReply error = DecodeReply(EncodeErrorReply("refused"));
  EXPECT_FALSE(error.Ok);
  EXPECT_EQ(error.Error, "refused");
}

TEST(Protocol, MalformedRequestsAreErrors) {
  std::string valid = EncodeRequest(TRequest{TRequestKind::Invoke, "M", 1, 1, {Variant(1)}, {false}});
  // Every proper prefix of a valid invoke must be refused.
  for (size_t n = 0; n < valid.size(); ++n) EXPECT_THROW(DecodeRequest(valid.substr(0, n)), EWireError);
  std::string badKind = valid;
  // Byte 1, after the version, holds the request kind, and 9 is not a kind.
  badKind[1] = 9;
  EXPECT_THROW(DecodeRequest(badKind), EWireError);
  std::string badFlag = valid;
  badFlag[valid.size() - 7] = 5;  // the by-ref flag of the one argument
  EXPECT_THROW(DecodeRequest(badFlag), EWireError);
}

// Each case claims a length, count or depth that the frame cannot hold or the decoder refuses, and
// the last two have a bad kind byte.
TEST(Protocol, HostileRequestsAreRefusedBeforeAllocating) {
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  std::string version(1, char(kWireVersion));
  auto kind = [&](TRequestKind k) { return version + std::string(1, char(k)); };
  std::string arrayTag{char(varVariant), char(varArray >> 8)};
  std::string deep;
  for (int i = 0; i < 20; ++i) deep += arrayTag + "\x01" + le32(0) + le32(1);
  // A valid invoke header: a 32-bit value, a name length of 1, the name M and the invoke kind.
  // Cases append an argument count and arguments to it.
  std::string invoke = kind(TRequestKind::Invoke) + le32(1) + le32(1) + "M" + le32(kInvokeMethod);
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"secret longer than the frame", kind(TRequestKind::Hello) + le32(0xFFFFFFF0u)},
      {"ticket longer than the frame", kind(TRequestKind::Hello) + le32(0) + le32(0x7FFFFFFFu) + "t"},
      {"member name longer than the frame", kind(TRequestKind::Invoke) + le32(1) + le32(0xFFFFFFFFu)},
      {"argument count of four billion", invoke + le32(0xFFFFFFFFu)},
      {"one argument more than allowed", invoke + le32(65)},
      {"argument nested twenty deep", invoke + le32(1) + "\x00" + deep + std::string{char(varInteger), 0} + le32(1)},
      {"argument array of two billion elements", invoke + le32(1) + "\x00" + arrayTag + "\x01" + le32(0) + le32(0x7FFFFFFFu)},
      {"unknown kind", version + "\x09"},
      {"kind zero", version + std::string(1, '\0')},
  };
  for (const TCase& c : cases) EXPECT_THROW(DecodeRequest(c.Bytes), EWireError) << c.Name;
  // PeekRequestKind reads only the header, so short or bad headers throw, while a valid header
  // followed by a hostile argument count still peeks as Invoke.
  for (const char* bytes : {"", "\x01", "\x63\x01", "\x01\x00", "\x01\x05"})
    EXPECT_THROW(PeekRequestKind(bytes), EWireError) << "peek of " << std::string_view(bytes).size() << " bytes";
  EXPECT_EQ(PeekRequestKind(invoke + le32(0xFFFFFFFFu)), TRequestKind::Invoke);
}

// Four 0xFF bytes announce far more than 64 KiB, so Feed throws at once. identified has a
// 100000-byte frame pending, so lowering its limit below that size throws, while raising raised's
// limit leaves its complete 10-byte frame readable.
TEST(Frames, HostileAnnouncementsAreRefusedFromTheHeader) {
  TFrameDecoder greeting(64 << 10);
  EXPECT_THROW(greeting.Feed(std::string("\xFF\xFF\xFF\xFF", 4)), EWireError);
  // A frame announced within the identified limit stops a lowered one.
  TFrameDecoder identified(1 << 20);
  identified.Feed(EncodeFrame(std::string(100000, 'x')).substr(0, 10));
  EXPECT_FALSE(identified.HasFrame());
  EXPECT_THROW(identified.SetMaxFrame(64 << 10), EWireError);
  TFrameDecoder raised(16);
  raised.Feed(EncodeFrame("0123456789"));
  raised.SetMaxFrame(1 << 20);
  EXPECT_TRUE(raised.HasFrame());
  EXPECT_EQ(raised.Next(), "0123456789");
}

TEST(ObjectHost, AStrangerGetsNothingDecodedAndWrongSecretsAreAnsweredLater) {
  // TGreetingFailures is a shared instance keyed by peer, so it is reset first to keep failures
  // counted by other tests out of this one.
  TGreetingFailures::Instance().Reset();
  TObjectHost host([](std::string_view) -> TAutoObject* { return nullptr; }, "s3cret");
  host.SetPeer("192.0.2.1");
  // A call before the hello whose arguments would not decode is refused for
  // what it is, not for its arguments.
  auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // An invoke with a name length of 0xFFFFFFFF arrives before any hello. The error must name the
  // missing hello, so the host refuses the call before decoding its body.
  std::string hostile = std::string{char(kWireVersion), char(TRequestKind::Invoke)} + le32(1) + le32(0xFFFFFFFFu);
  TReply refused = DecodeReply(host.Handle(hostile));
  EXPECT_NE(refused.Error.find("did not identify itself"), std::string::npos) << refused.Error;

  std::vector<int> holds;
  // Four hellos with a wrong secret: the first answer is not held back, the third is, and the
  // fourth is held longer than the third.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(DecodeReply(host.Handle(EncodeRequest(TRequest{TRequestKind::Hello, "guess"}))).Ok);
    holds.push_back(host.HoldReplyMs());
  }
  EXPECT_EQ(holds[0], 0);
  EXPECT_GT(holds[3], holds[2]);
  EXPECT_GT(holds[2], 0);
  // A right secret alone does not clear the address's count (every
  // workstation has it); a hello whose ticket is accepted does.
  EXPECT_TRUE(DecodeReply(host.Handle(EncodeRequest(TRequest{TRequestKind::Hello, "s3cret"}))).Ok);
  // The right secret was accepted, yet the failure delay for this peer is still above zero.
  EXPECT_GT(TGreetingFailures::Instance().DelayMs("192.0.2.1"), 0);
  TObjectHost signedIn([](std::string_view) -> TAutoObject* { return nullptr; }, "s3cret");
  signedIn.SetPeer("192.0.2.1");
  TRequest ticketed{TRequestKind::Hello, "s3cret"};
  ticketed.Ticket = "a ticket the check accepts";
  EXPECT_TRUE(DecodeReply(signedIn.Handle(EncodeRequest(ticketed))).Ok);
  EXPECT_EQ(TGreetingFailures::Instance().DelayMs("192.0.2.1"), 0);
  // A second hello cannot swap the login the connection was made for.
  EXPECT_FALSE(DecodeReply(host.Handle(EncodeRequest(TRequest{TRequestKind::Hello, "s3cret"}))).Ok);
}

}  // namespace
