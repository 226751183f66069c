// velmora-appserver: serves the application-server objects over TCP for the
// installation named by the registry key (QMR_REGISTRY or
// /etc/qmr/registry.ini). Stops cleanly on SIGTERM or SIGINT.
//
//   velmora-appserver                         serve
//   velmora-appserver --create-demo-database [items]
//                                             fill the configured database
//                                             with the demo data and exit
//   velmora-appserver --check                 ask the running daemon of this
//                                             installation for a first packet
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>

#include "appserver/DemoData.h"
#include "appserver/LoginTicket.h"
#include "appserver/ServerSettings.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"

namespace {

int CreateDemoDatabase(const TServerSettings& settings, int items) {
  auto db = OpenDatabase(settings.Server.Database.Db);
  TDemoOptions options;
  options.Items = items;
  GenerateDemoData(*db, options);
  std::printf("velmora-appserver: demo database %s with %d items\n", settings.Server.Database.Db.Describe().c_str(), items);
  return 0;
}

// Does what a module does first, over the wire: connects a session for
// program AMLM01 and fetches the first packet of items. Exits 0 only when the
// daemon answered all of it.
int Check(const TServerSettings& settings) {
  std::string address = settings.Server.Network.Address;
  if (address == "0.0.0.0") address = "127.0.0.1";
  TClientOptions options;
  options.Secret = settings.Server.Secret;
  // Whoever reads the settings holds the ticket key: the check signs the
  // ticket a password login of QM would have handed out. Without a
  // configured key each daemon signs with its own random one.
  if (settings.Server.TicketKey.empty()) {
    std::fprintf(stderr, "velmora-appserver: --check needs [AppServer] TicketKey in VelmoraS.ini\n");
    return 2;
  }
  options.Ticket = SignLoginTicket({"QM", "DEMO", static_cast<int64_t>(std::time(nullptr)) + 60},
                                   settings.Server.TicketKey);
  Variant app = CreateRemoteObject(address, settings.Server.Network.Port, "AppSv01S.Class1", options);
  int answer = app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger();
  if (answer != 0) {
    std::fprintf(stderr, "velmora-appserver: Connect answered %d\n", answer);
    return 1;
  }
  TDispatchProviderServer providers(app);
  int32_t records = 0;
  TDataPacket packet = DecodePacket(providers.GetRecords("pvdMain", 40, records, kGetRecordsReset));
  std::printf("velmora-appserver: %s:%u answered: session for AMLM01, %d items in the first packet",
              address.c_str(), settings.Server.Network.Port, static_cast<int>(packet.Rows.Rows.size()));
  if (!packet.Rows.Rows.empty()) std::printf(", the first %s", VarToStr(packet.Rows.Rows[0].Values[0]).c_str());
  std::printf("\n");
  return 0;
}

int Serve(const TServerSettings& settings) {
  // Signals are taken by sigwait below, never by a worker thread.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto server = MakeObjectServer(settings.Server);
  server->Start();
  std::printf("velmora-appserver: listening on %s:%u, database %s, %d workers\n",
              settings.Server.Network.Address.c_str(), server->Port(), settings.Server.Database.Db.Describe().c_str(),
              settings.Server.Network.Workers);
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  std::printf("velmora-appserver: %s, stopping\n", signal == SIGTERM ? "SIGTERM" : "SIGINT");
  server->Stop();
  std::printf("velmora-appserver: stopped\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    TServerSettings settings = ReadServerSettings();
    if (!settings.Error.empty()) {
      std::fprintf(stderr, "velmora-appserver: %s\n", settings.Error.c_str());
      return 2;
    }
    if (argc > 1 && std::strcmp(argv[1], "--create-demo-database") == 0)
      return CreateDemoDatabase(settings, argc > 2 ? std::max(1, std::atoi(argv[2])) : 200);
    if (argc > 1 && std::strcmp(argv[1], "--check") == 0) return Check(settings);
    if (argc > 1) {
      std::fprintf(stderr, "usage: velmora-appserver [--create-demo-database [items] | --check]\n");
      return 2;
    }
    return Serve(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-appserver: %s\n", e.what());
    return 1;
  }
}
