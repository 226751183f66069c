// The in-process class library: the class registry loads it for
// "AppSv01S.Class1", "F2WindowS.Class1" and "ServicesS.Class1" (classes file
// lines "ProgID = .../libAppSv01S.so") and creates the objects over the
// installation's database, as VelmoraS.ini names it.
#include "appserver/AppServer.h"
#include "appserver/ServerSettings.h"
#include "platform/sys/Exceptions.h"

extern "C" __attribute__((visibility("default"))) TAutoObject* VelmoraCreateObject(const char* progId) {
  TServerSettings settings = ReadServerSettings();
  // An in-process server is reached through the creating process only, so
  // the network settings do not matter; a settings error does.
  if (!settings.Error.empty() && !settings.DatabaseConfigured) throw EOleError(settings.Error);
  return CreateServerObject(progId ? progId : "", settings.Server.Database);
}
