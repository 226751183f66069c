// Two velmora-appserver daemons in front of one PostgreSQL database: a
// session on either sees the other's saves, a concurrent edit through the
// other daemon is refused by the record version, and when one daemon dies a
// client with the list of both servers connects through the other.
#include <gtest/gtest.h>

#include "../server/DeltaBuilder.h"
#include "DaemonProcess.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"
#include "platform/net/SocketConnection.h"
#include "platform/sys/Exceptions.h"

namespace {

class TwoDaemons : public ::testing::Test {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(TDbKind::PostgreSQL, 20);
    SKIP_WITHOUT(*FDatabase);
    const TDbSettings& db = FDatabase->Settings();
    std::map<std::string, std::string> lines = {
        {"MainDBType=SQLITE", "MainDBType=POSTGRESQL"},
        {"MainDBName=demo.db", "MainDBName=" + db.Database + "\nMainUserName=" + db.User},
        {"MainServerName=127.0.0.1", "MainServerName=" + db.Host + ":" + std::to_string(db.Port)}};
    for (int i = 0; i < 2; ++i) {
      FInstallations[i].Install("127.0.0.1", lines);
      FPids[i] = FInstallations[i].Serve(FOutputs[i], FSeen[i]);
    }
  }
  void TearDown() override {
    for (int i = 0; i < 2; ++i)
      if (FPids[i] > 0) {
        kill(FPids[i], SIGKILL);
        TInstallation::Wait(FPids[i]);
        close(FOutputs[i]);
      }
  }

  TServerAddress Address(int i) const { return {"127.0.0.1", FInstallations[i].FPort}; }
  Variant Login(const std::vector<TServerAddress>& servers, const char* user) {
    Variant app = CreateRemoteObject(servers, "AppSv01S.Class1", TicketFor(user));
    EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", user, "DEMO", "DEMO", true, false})).AsInteger(), 0);
    return app;
  }
  static TDataPacket Item(const Variant& app, const char* code) {
    TDispatchProviderServer providers(app);
    providers.DataRequest("pvdMain", VarArrayOf({std::string("INVMB.MB001='") + code + "'", ""}));
    int32_t recs = 0;
    return DecodePacket(providers.GetRecords("pvdMain", 40, recs, kGetRecordsReset));
  }
  // Saves a new MH006 into the first line of the item as read.
  static TErrorPacket Save(const Variant& app, const TDataPacket& item, const char* value, int32_t& errors) {
    int nested = item.Metadata.IndexOf("qryBody");
    TDeltaBuilder delta(item.Metadata);
    delta.EditHead(item.Rows.Rows.at(0)).EditLine(item.Rows.Rows[0].Nested[nested].Rows.at(0), {{"MH006", Variant(value)}});
    TDispatchProviderServer providers(app);
    return DecodeErrorPacket(providers.ApplyUpdates("pvdMain", delta.Encode(), 0, errors));
  }
  static std::string FirstLine(const TDataPacket& item, const char* column) {
    int nested = item.Metadata.IndexOf("qryBody");
    const TPacketMetadata& lines = *item.Metadata.Columns[nested].Nested;
    return VarToStr(item.Rows.Rows.at(0).Nested[nested].Rows.at(0).Values[lines.IndexOf(column)]);
  }

  std::unique_ptr<TTestDatabase> FDatabase;
  TInstallation FInstallations[2];
  pid_t FPids[2] = {0, 0};
  int FOutputs[2] = {-1, -1};
  std::string FSeen[2];
};

TEST_F(TwoDaemons, ShareOneDatabaseAndStandInForEachOther) {
  Variant first = Login({Address(0)}, "QM"), second = Login({Address(1)}, "BUYER");
  TDataPacket readByFirst = Item(first, "A0000003"), readBySecond = Item(second, "A0000003");

  int32_t errors = -1;
  Save(first, readByFirst, "THROUGH-FIRST", errors);
  ASSERT_EQ(errors, 0);
  EXPECT_EQ(FirstLine(Item(second, "A0000003"), "MH006"), "THROUGH-FIRST");

  // The second daemon's session still holds the version it read before.
  TErrorPacket refused = Save(second, readBySecond, "THROUGH-SECOND", errors);
  ASSERT_EQ(errors, 1);
  EXPECT_FALSE(refused.Committed);
  EXPECT_NE(refused.Errors.at(0).Message.find("changed by another user"), std::string::npos) << refused.Errors[0].Message;
  EXPECT_EQ(FirstLine(Item(first, "A0000003"), "MH006"), "THROUGH-FIRST");

  kill(FPids[0], SIGKILL);
  TInstallation::Wait(FPids[0]);
  FPids[0] = 0;
  close(FOutputs[0]);
  EXPECT_THROW(Login({Address(0)}, "QM"), EOleError);
  Variant again = Login({Address(0), Address(1)}, "QM");
  EXPECT_EQ(FirstLine(Item(again, "A0000003"), "MH006"), "THROUGH-FIRST");

  // A data module's connection names the first server and keeps the others
  // as stand-ins.
  TSocketConnection connection;
  connection.SetAddress("127.0.0.1");
  connection.SetPort(Address(0).Port);
  connection.SetServerName("AppSv01S.Class1");
  connection.SetAlternateServers({Address(1)});
  // It presents the ticket of its process's login.
  SetProcessLoginTicket(TicketFor("QM").Ticket);
  connection.Open();
  SetProcessLoginTicket("");
  ASSERT_TRUE(connection.Connected());
  EXPECT_EQ(connection.AppServer().Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
}

TEST(ServerList, TheSettingsArrayGivesTheServersInOrder) {
  Variant servers = VarArrayCreate({0, 1, 0, 2});
  const char* addresses[] = {"10.0.0.1", "", "10.0.0.3"};
  for (int i = 0; i < 3; ++i) {
    servers.At({0, i}) = addresses[i];
    servers.At({1, i}) = 21100 + i;
  }
  std::vector<TServerAddress> list = ServerAddresses(servers);
  ASSERT_EQ(list.size(), 2u);  // an empty entry names no server
  EXPECT_EQ(list[0].Address, "10.0.0.1");
  EXPECT_EQ(list[1].Port, 21102);
  EXPECT_TRUE(ServerAddresses(Variant()).empty());
  EXPECT_THROW(CreateRemoteObject(std::vector<TServerAddress>{}, "AppSv01S.Class1"), EOleError);
}

}  // namespace
