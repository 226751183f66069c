// libFuzzer target: arbitrary bytes arriving on a server connection. They are
// cut into frames, each frame is handled as a request by an object host, and
// the same bytes are read as a reply and as a variant. Every path must end in
// a value or an error, never a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/automation/AutoObject.h"
#include "platform/net/Frame.h"
#include "platform/net/ObjectHost.h"
#include "platform/net/Protocol.h"
#include "platform/net/WireFormat.h"

namespace {

class TTarget : public TDispatchObject {
 public:
  TTarget() {
    DefineMethod("Echo", [](TVariantArgs a) { return a.empty() ? Variant() : a[0].Deref(); });
    DefineMethod("Fill", [](TVariantArgs a) {
      for (Variant& v : a) v.Deref() = VarArrayOf({1, "x"});
      return Variant(true);
    });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  TWireLimits limits;
  limits.MaxElements = 1 << 16;
  TObjectHost host([](std::string_view) -> TAutoObject* { return new TTarget; }, "", limits);
  // A hello and a created object first, so that invocations reach a member.
  host.Handle(EncodeRequest(TRequest{TRequestKind::Hello, ""}));
  host.Handle(EncodeRequest(TRequest{TRequestKind::Create, "T"}));
  TFrameDecoder decoder(1 << 16);
  try {
    size_t chunk = size % 7 + 1;
    for (size_t at = 0; at < size; at += chunk) {
      decoder.Feed(bytes.substr(at, chunk));
      while (auto frame = decoder.Next()) host.Handle(*frame);
    }
  } catch (const EWireError&) {
  }
  try {
    DecodeReply(bytes, limits);
  } catch (const EWireError&) {
  }
  try {
    DecodeVariant(bytes, limits);
  } catch (const EWireError&) {
  }
  return 0;
}
