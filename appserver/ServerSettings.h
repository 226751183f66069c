// The application server's settings, read from the installation: the
// registry key's "ServerPath" and VelmoraS.ini through TVelmoraIniS (the main
// database cells, "DBPasswordCtrl" address and port, the database code page),
// plus the server's own section "AppServer" of the same file:
//
//   [AppServer]
//   SharedSecret=...     required from clients; needed beyond loopback
//   Workers=4            threads answering requests
//   MaxConnections=256
//   IdleTimeout=1800     seconds before an idle session is closed
//   MaxFrameMB=64        largest request or reply
#pragma once

#include <string>

#include "appserver/ObjectServer.h"

struct TServerSettings {
  TObjectServerOptions Server;
  std::string Error;  // empty when the settings can be used
};

TServerSettings ReadServerSettings();
