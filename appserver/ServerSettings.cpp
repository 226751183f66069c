/*
 * Reads the server's settings through TVelmoraIniS and from the [AppServer] section of the file
 * named by FIniFileName. ReadServerSettings stops at the first problem, sets Error and returns
 * what was filled so far. DatabaseConfigured is set only after the database cells are accepted.
 * Numeric limits are clamped to ranges and converted to milliseconds or bytes. A non-loopback
 * address without SharedSecret is reported as an error only after every other setting has been
 * filled.
 */
#include "appserver/ServerSettings.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/IniFiles.h"

namespace {

// The main database cells: SQLITE with a file name, or POSTGRESQL with the
// server ("host" or "host:port"), database, user and password.
std::string DatabaseSettings(const Variant& cells, const std::string& serverPath, const TIniFile& file, TDbSettings& db) {
  // The database cells sit in column 0: row 1 is the user, 2 the password, 3 the type, 4 the name
  // and 5 the server.
  std::string type = VarToStr(cells.At({0, 3}));
  std::string name = VarToStr(cells.At({0, 4}));
  if (name.empty()) return "VelmoraS.ini names no MainDBName";
  // Out-of-range values are clamped, so 50 becomes 100 ms and anything above an hour becomes
  // 3600000.
  db.StatementTimeoutMs = std::clamp(file.ReadInteger("AppServer", "StatementTimeoutMs", 10000), 100, 3600000);
  // Kilobytes become bytes through the shift: the default of 1024 gives 1 MiB, and the cap of 1 <<
  // 20 KB gives 1 GiB.
  db.MaxValueBytes = std::clamp(file.ReadInteger("AppServer", "MaxValueKB", 1024), 1, 1 << 20) << 10;
  // The value is widened to 64 bits before the shift, so 1024 MB gives 1 << 30 bytes.
  db.MaxAnswerBytes = static_cast<int64_t>(std::clamp(file.ReadInteger("AppServer", "MaxAnswerMB", 48), 1, 1024)) << 20;
  db.ReaderRole = file.ReadString("AppServer", "ReaderRole", "velmora_reader");
  if (strcasecmp(type.c_str(), "SQLITE") == 0) {
    db.Kind = TDbKind::SQLite;
    // A name that does not start with '/' is appended directly to serverPath.
    db.Path = name[0] == '/' ? name : serverPath + name;
    return {};
  }
  if (strcasecmp(type.c_str(), "POSTGRESQL") != 0) return "MainDBType " + type + " is not served; use SQLITE or POSTGRESQL";
  db.Kind = TDbKind::PostgreSQL;
  db.Database = name;
  db.User = VarToStr(cells.At({0, 1}));
  db.Password = VarToStr(cells.At({0, 2}));
  // A password equal to this marker text is refused.
  if (db.Password == "QM_Say_Password_Error") return "The main database password of VelmoraS.ini cannot be decoded";
  std::string server = VarToStr(cells.At({0, 5}));
  size_t colon = server.rfind(':');
  // Only a single colon splits off a port: "db:5433" gives host db and port 5433, while "::1" has
  // two colons and stays whole as the host.
  if (colon != std::string::npos && server.find(':') == colon) {
    // "db:" or "db:x" parses as 0 and is refused.
    int port = std::atoi(server.c_str() + colon + 1);
    if (port <= 0 || port > 65535) return "MainServerName " + server + " names no port";
    db.Port = port;
    server.erase(colon);
  }
  db.Host = server.empty() ? "127.0.0.1" : server;
  return {};
}

}  // namespace

TServerSettings ReadServerSettings() {
  TServerSettings settings;
  TVelmoraIniS ini;
  if (!ini.FError.empty()) {
    settings.Error = "The installation cannot be read (" + ini.FError + "): check the registry key's ServerPath";
    return settings;
  }
  if (ini.FServerPath.empty()) {
    settings.Error = "The registry key names no ServerPath";
    return settings;
  }
  const Variant& c = ini.FConnections;
  TIniFile file(ini.FIniFileName);
  std::string error = DatabaseSettings(c, ini.FServerPath, file, settings.Server.Database.Db);
  if (!error.empty()) {
    settings.Error = error;
    return settings;
  }
  settings.DatabaseConfigured = true;
  settings.Server.Database.DbCodePage = static_cast<unsigned>(std::atoi(ini.FDBCodePage.c_str()));
  // atoi gives 0 for an empty or non-numeric value, which falls back to 936.
  if (settings.Server.Database.DbCodePage == 0) settings.Server.Database.DbCodePage = 936;
  std::string address = VarToStr(c.At({2, 0}));
  settings.Server.Network.Address = address.empty() ? "127.0.0.1" : address;
  // An empty port cell means 211.
  int port = c.At({2, 1}).IsEmptyOrNull() ? 211 : c.At({2, 1}).AsInteger();
  if (port <= 0 || port > 65535) {
    settings.Error = "ServerPort " + std::to_string(port) + " is not a port";
    return settings;
  }
  settings.Server.Network.Port = static_cast<uint16_t>(port);

  settings.Server.Secret = file.ReadString("AppServer", "SharedSecret", "");
  settings.Server.TicketKey = file.ReadString("AppServer", "TicketKey", "");
  settings.Server.TicketLifetimeSeconds =
      static_cast<int64_t>(std::clamp(file.ReadInteger("AppServer", "TicketLifetimeHours", 12), 1, 24 * 7)) * 3600;
  settings.Server.Network.Workers = std::max(1, file.ReadInteger("AppServer", "Workers", 4));
  settings.Server.Network.MaxConnections = std::max(1, file.ReadInteger("AppServer", "MaxConnections", 256));
  // IdleTimeout is read in seconds and stored in milliseconds: the default 1800 gives 1800000.
  settings.Server.Network.IdleTimeoutMs = std::max(1, file.ReadInteger("AppServer", "IdleTimeout", 1800)) * 1000;
  int frameMb = std::clamp(file.ReadInteger("AppServer", "MaxFrameMB", 64), 1, 1024);
  // The value is cast to 32 bits before the shift, so the cap of 1024 MB gives 1 << 30 bytes.
  settings.Server.Network.MaxFrame = static_cast<uint32_t>(frameMb) << 20;
  int bufferedMb = std::clamp(file.ReadInteger("AppServer", "MaxBufferedMB", 256), 1, 65536);
  settings.Server.Network.MaxBufferedBytes = static_cast<size_t>(bufferedMb) << 20;
  settings.Server.Network.GreetingTimeoutMs = std::clamp(file.ReadInteger("AppServer", "GreetingTimeout", 10), 1, 3600) * 1000;
  settings.Server.Network.FrameTimeoutMs = std::clamp(file.ReadInteger("AppServer", "FrameTimeout", 60), 1, 3600) * 1000;
  // The settings are still returned fully filled; only Error marks them as refused.
  if (!IsLoopbackAddress(settings.Server.Network.Address) && settings.Server.Secret.empty())
    settings.Error = "Listening on " + settings.Server.Network.Address + " needs [AppServer] SharedSecret";
  return settings;
}
