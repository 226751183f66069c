// velmora-appserver: serves the application-server objects over TCP for the
// installation named by the registry key (QMR_REGISTRY or
// /etc/qmr/registry.ini). Stops cleanly on SIGTERM or SIGINT.
//
//   velmora-appserver                         serve
//   velmora-appserver --create-demo-database [items]
//                                             fill the configured database
//                                             with the demo data and exit
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "appserver/DemoData.h"
#include "appserver/ServerSettings.h"

namespace {

int CreateDemoDatabase(const TServerSettings& settings, int items) {
  auto db = OpenSqliteDatabase(settings.Server.Database.DatabasePath);
  TDemoOptions options;
  options.Items = items;
  GenerateDemoData(*db, options);
  std::printf("velmora-appserver: demo database %s with %d items\n", settings.Server.Database.DatabasePath.c_str(), items);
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
              settings.Server.Network.Address.c_str(), server->Port(), settings.Server.Database.DatabasePath.c_str(),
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
    if (argc > 1) {
      std::fprintf(stderr, "usage: velmora-appserver [--create-demo-database [items]]\n");
      return 2;
    }
    return Serve(settings);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-appserver: %s\n", e.what());
    return 1;
  }
}
