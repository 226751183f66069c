/*
 * Implements two provider servers and the glue between them. TProviderRegistry routes each call to
 * an in-process provider looked up by its upper-cased name. TDispatchProviderServer forwards each
 * call as a late-bound Invoke on an automation object and passes the out-counts by reference.
 * DefineProviderMembers installs on a dispatch object the three members that unpack such calls and
 * hand them to any TProviderServer, so both ends agree on member names and argument order.
 */
#include "platform/data/Provider.h"

#include <algorithm>
#include <cctype>

#include "platform/data/DBErrors.h"

const char* const kProviderDataRequest = "ProviderDataRequest";
const char* const kProviderGetRecords = "ProviderGetRecords";
const char* const kProviderApplyUpdates = "ProviderApplyUpdates";

TDataProvider::~TDataProvider() = default;
TProviderServer::~TProviderServer() = default;

namespace {

// Upper-cases byte by byte with the C toupper, which makes lookups case-insensitive for the
// characters the current locale maps.
AnsiString Upper(AnsiString text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

}  // namespace

// ---- in process ------------------------------------------------------------------

void TProviderRegistry::Register(const AnsiString& name, TDataProvider* provider) {
  // Registering a name again replaces the earlier provider.
  FProviders[Upper(name)] = provider;
}

void TProviderRegistry::Unregister(const AnsiString& name) { FProviders.erase(Upper(name)); }

TDataProvider& TProviderRegistry::Provider(const AnsiString& name) const {
  auto it = FProviders.find(Upper(name));
  // A name registered with a null provider is treated like an unknown one.
  if (it == FProviders.end() || !it->second) DatabaseError("Provider '" + name + "' not found");
  return *it->second;
}

Variant TProviderRegistry::DataRequest(const AnsiString& provider, const Variant& data) {
  return Provider(provider).DataRequest(data);
}

std::string TProviderRegistry::GetRecords(const AnsiString& provider, int32_t count,
                                          int32_t& recsOut, uint32_t options) {
  return Provider(provider).GetRecords(count, recsOut, options);
}

std::string TProviderRegistry::ApplyUpdates(const AnsiString& provider, std::string_view delta,
                                            int32_t maxErrors, int32_t& errorCount) {
  return Provider(provider).ApplyUpdates(delta, maxErrors, errorCount);
}

// ---- late bound --------------------------------------------------------------------

TDispatchProviderServer::TDispatchProviderServer(Variant appServer)
    : FAppServer(std::move(appServer)) {}

Variant TDispatchProviderServer::DataRequest(const AnsiString& provider, const Variant& data) {
  return FAppServer.Invoke(kProviderDataRequest, provider, data);
}

std::string TDispatchProviderServer::GetRecords(const AnsiString& provider, int32_t count,
                                                int32_t& recsOut, uint32_t options) {
  // outCount is passed by reference so the remote member can write the record count into it. The
  // options travel as an int.
  Variant outCount(0);
  Variant packet = FAppServer.Invoke(kProviderGetRecords, provider, count,
                                     Variant::ByRef(outCount), static_cast<int>(options));
  recsOut = outCount.AsInteger();
  return packet.AsAnsiString();
}

std::string TDispatchProviderServer::ApplyUpdates(const AnsiString& provider,
                                                  std::string_view delta, int32_t maxErrors,
                                                  int32_t& errorCount) {
  Variant outCount(0);
  // The delta bytes travel as a byte string, and the error count comes back through the
  // by-reference argument.
  Variant errors = FAppServer.Invoke(kProviderApplyUpdates, provider, AnsiString(delta),
                                     maxErrors, Variant::ByRef(outCount));
  errorCount = outCount.AsInteger();
  return errors.AsAnsiString();
}

void DefineProviderMembers(TDispatchObject& object, TProviderServer& server) {
  // Each member checks its argument count and then calls the server. The server is captured by
  // reference, so it must outlive the object.
  object.DefineMethod(kProviderDataRequest, [&server](TVariantArgs args) {
    RequireArgs(args, 2, kProviderDataRequest);
    // Deref unwraps a by-reference argument, so the provider stores the value itself rather than
    // the reference.
    return server.DataRequest(args[0].AsAnsiString(), args[1].Deref());
  });
  object.DefineMethod(kProviderGetRecords, [&server](TVariantArgs args) {
    RequireArgs(args, 4, kProviderGetRecords);
    int32_t recsOut = 0;
    std::string packet = server.GetRecords(args[0].AsAnsiString(), args[1].AsInteger(), recsOut,
                                           static_cast<uint32_t>(args[3].AsInteger()));
    // Writing through args[2] sets the caller's by-reference variable, which is how
    // TDispatchProviderServer::GetRecords receives recsOut.
    args[2].Deref() = Variant(recsOut);
    return Variant(packet);
  });
  object.DefineMethod(kProviderApplyUpdates, [&server](TVariantArgs args) {
    RequireArgs(args, 4, kProviderApplyUpdates);
    int32_t errorCount = 0;
    std::string errors = server.ApplyUpdates(args[0].AsAnsiString(), args[1].AsAnsiString(),
                                             args[2].AsInteger(), errorCount);
    // Writing through args[3] sets the caller's by-reference variable, which is how
    // TDispatchProviderServer::ApplyUpdates receives errorCount.
    args[3].Deref() = Variant(errorCount);
    return Variant(errors);
  });
}
