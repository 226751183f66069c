#include "appserver/ServerSettings.h"

#include <strings.h>

#include <cstdlib>

#include "module/environment/VelmoraINI.h"
#include "platform/sys/IniFiles.h"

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
  std::string type = VarToStr(c.At({0, 3}));
  if (strcasecmp(type.c_str(), "SQLITE") != 0) {
    settings.Error = "MainDBType " + type + " is not served yet; use SQLITE";
    return settings;
  }
  std::string database = VarToStr(c.At({0, 4}));
  if (database.empty()) {
    settings.Error = "VelmoraS.ini names no MainDBName";
    return settings;
  }
  settings.Server.Database.DatabasePath = database[0] == '/' ? database : ini.FServerPath + database;
  settings.Server.Database.DbCodePage = static_cast<unsigned>(std::atoi(ini.FDBCodePage.c_str()));
  if (settings.Server.Database.DbCodePage == 0) settings.Server.Database.DbCodePage = 936;
  std::string address = VarToStr(c.At({2, 0}));
  settings.Server.Network.Address = address.empty() ? "127.0.0.1" : address;
  int port = c.At({2, 1}).IsEmptyOrNull() ? 211 : c.At({2, 1}).AsInteger();
  if (port <= 0 || port > 65535) {
    settings.Error = "ServerPort " + std::to_string(port) + " is not a port";
    return settings;
  }
  settings.Server.Network.Port = static_cast<uint16_t>(port);

  TIniFile file(ini.FIniFileName);
  settings.Server.Secret = file.ReadString("AppServer", "SharedSecret", "");
  settings.Server.Network.Workers = std::max(1, file.ReadInteger("AppServer", "Workers", 4));
  settings.Server.Network.MaxConnections = std::max(1, file.ReadInteger("AppServer", "MaxConnections", 256));
  settings.Server.Network.IdleTimeoutMs = std::max(1, file.ReadInteger("AppServer", "IdleTimeout", 1800)) * 1000;
  int frameMb = std::clamp(file.ReadInteger("AppServer", "MaxFrameMB", 64), 1, 1024);
  settings.Server.Network.MaxFrame = static_cast<uint32_t>(frameMb) << 20;
  if (!IsLoopbackAddress(settings.Server.Network.Address) && settings.Server.Secret.empty())
    settings.Error = "Listening on " + settings.Server.Network.Address + " needs [AppServer] SharedSecret";
  return settings;
}
