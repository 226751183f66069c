// The application server's settings, read from the installation: the
// registry key's "ServerPath" and VelmoraS.ini through TVelmoraIniS (the main
// database cells, "DBPasswordCtrl" address and port, the database code page),
// plus the server's own section "AppServer" of the same file.
//
//   [DBE Setting]
//   MainDBType=SQLITE    or POSTGRESQL
//   MainDBName=demo.db   the file (SQLite) or the database (PostgreSQL)
//   MainServerName=...   PostgreSQL: host or host:port (default port 5432)
//   MainUserName=...     PostgreSQL: the login role, which owns the tables
//   XXXXXX=...           PostgreSQL: its password, stored encoded
//
//   [AppServer]
//   SharedSecret=...     required from clients; needed beyond loopback
//   Workers=4            threads answering requests
//   MaxConnections=256
//   IdleTimeout=1800     seconds before an idle session is closed
//   MaxFrameMB=64        largest request or reply
//   MaxBufferedMB=256    bytes of partial requests held for all connections
//   GreetingTimeout=10   seconds a new connection has to identify itself
//   FrameTimeout=60      seconds a request has to arrive whole
//   TicketKey=...        signs login tickets (default: random per daemon;
//                        never derived from SharedSecret, which clients hold)
//   TicketLifetimeHours=12  the longest a ticket is accepted for
//   StatementTimeoutMs=10000  longest run of a client statement
//   MaxValueKB=1024      longest value a statement may make (SQLite)
//   MaxAnswerMB=48       most bytes of values in one packet or function answer
//   ReaderRole=velmora_reader  PostgreSQL role of client statements
#pragma once

#include <string>

#include "appserver/ObjectServer.h"

struct TServerSettings {
  TObjectServerOptions Server;
  std::string Error;  // empty when the settings can be used
  bool DatabaseConfigured = false;
};

TServerSettings ReadServerSettings();
