// The demo installation served for real: velmora-appserver started on the
// shipped settings answers a loopback client and stops cleanly on SIGTERM;
// the class library serves the same objects in process.
#include <gtest/gtest.h>

#include "DaemonProcess.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"
#include "platform/sys/Exceptions.h"

namespace {

// Each test gets a fresh fixture, and so its own temporary folder through TInstallation; Install
// must run before Start or Serve, because it writes the settings and registry the daemon is
// started on and picks the port that Serve and the clients use.
class Daemon : public ::testing::Test, public TInstallation {
 protected:
  // velmora-appserver --check: its exit code; what it printed must fit it.
  int Check() {
    int out = -1;
    std::string seen;
    // Waits for --check to exit before reading, since the pipe keeps what it printed; only the
    // output up to the first newline is compared.
    int code = Wait(Start({"--check"}, out));
    ReadUntil(out, "\n", seen);
    close(out);
    // Ties the text to the code both ways: exit 0 must print the 20-item line, and any other code
    // must not. The 20 matches the demo database the first test creates, and the stopped daemon at
    // the end must give 1 without it.
    EXPECT_EQ(seen.find("20 items in the first packet") != std::string::npos, code == 0) << seen;
    return code;
  }
};

TEST_F(Daemon, ServesTheDemoInstallationAndStopsOnSigterm) {
  Install();
  int out = -1;
  std::string seen;
  // The database is created with 20 items by a separate run that must exit 0 before the daemon
  // starts on it.
  ASSERT_EQ(Wait(Start({"--create-demo-database", "20"}, out)), 0);
  close(out);
  pid_t daemon = Start({}, out);
  ASSERT_NE(ReadUntil(out, "listening", seen).find("listening on 127.0.0.1:" + std::to_string(FPort)), std::string::npos) << seen;

  {
    Variant app = CreateRemoteObject("127.0.0.1", FPort, "AppSv01S.Class1", TicketFor("QM"));
    EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
    EXPECT_NE(VarToStr(app.Invoke("SvrData")).find("M11_TABLE=INVMB"), std::string::npos);
    TDispatchProviderServer providers(app);
    int32_t recs = 0;
    // Asks for 40 rows from a database of 20 items, so the first packet must hold all 20.
    TDataPacket packet = DecodePacket(providers.GetRecords("pvdMain", 40, recs, kGetRecordsReset));
    EXPECT_EQ(packet.Rows.Rows.size(), 20u);
    Variant services = CreateRemoteObject("127.0.0.1", FPort, "ServicesS.Class1", TicketFor("QM"));
    EXPECT_EQ(services.Invoke("Connect", VarArrayOf({"QM", "DEMO", "DEMO"})).AsInteger(), 0);
  }
  EXPECT_EQ(Check(), 0);
  // After SIGTERM the daemon must print "stopped" and exit 0; then a new client must fail to
  // connect, and --check must answer 1.
  kill(daemon, SIGTERM);
  EXPECT_NE(ReadUntil(out, "stopped", seen).find("stopped"), std::string::npos) << seen;
  EXPECT_EQ(Wait(daemon), 0);
  close(out);
  EXPECT_THROW(CreateRemoteObject("127.0.0.1", FPort, "AppSv01S.Class1"), EOleError);
  EXPECT_EQ(Check(), 1);
}

TEST_F(Daemon, RefusesToListenBeyondLoopbackWithoutASecret) {
  // A non-loopback address with no SharedSecret setting must make the daemon exit with code 2 and
  // name SharedSecret in its output.
  Install("0.0.0.0");
  int out = -1;
  std::string seen;
  pid_t daemon = Start({}, out);
  EXPECT_EQ(Wait(daemon), 2);
  EXPECT_NE(ReadUntil(out, "SharedSecret", seen).find("SharedSecret"), std::string::npos) << seen;
  close(out);
}

TEST_F(Daemon, TheClassLibraryServesTheObjectsInProcess) {
  Install();
  int out = -1;
  ASSERT_EQ(Wait(Start({"--create-demo-database", "5"}, out)), 0);
  close(out);
  // Maps the class name to the server library so CreateOleObject builds the object in this process
  // instead of in a daemon.
  WriteFile(FFolder.File("classes.conf"), "AppSv01S.Class1 = " VELMORA_APPSERVER_LIBRARY "\n");
  ASSERT_TRUE(TClassRegistry::Instance().LoadFile(FFolder.File("classes.conf")));
  // Start sets QMR_REGISTRY only for child processes, so the in-process object needs it set here
  // to find the installation's registry.
  setenv("QMR_REGISTRY", FFolder.File("registry.ini").c_str(), 1);
  Variant app = CreateOleObject("AppSv01S.Class1");
  EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
  EXPECT_EQ(app.Invoke("WhatIs", "SQLTYPE").AsInteger(), 0);
  // Releases the object, then removes the variable and the class registration, so later tests in
  // this process see neither.
  app.Clear();
  unsetenv("QMR_REGISTRY");
  TClassRegistry::Instance().Unregister("AppSv01S.Class1");
}

}  // namespace
