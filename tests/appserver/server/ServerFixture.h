// A demo database of either kind and the server objects over it, reached in
// process or through the TCP daemon's object server on loopback.
#pragma once

#include <gtest/gtest.h>

#include "TestDatabase.h"
#include <ctime>

#include "appserver/AppServer.h"
#include "appserver/LoginTicket.h"
#include "appserver/ObjectServer.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"

enum class TTransport { InProcess, Tcp };

struct TServerCase {
  TDbKind Db;
  TTransport Transport;
  int Attack = 0;  // the attack of the transport attack table, for its cases
};

inline std::string ServerCaseName(const ::testing::TestParamInfo<TServerCase>& info) {
  return std::string(DbKindName(info.param.Db)) + (info.param.Transport == TTransport::InProcess ? "InProcess" : "Tcp");
}

// Every database with every transport.
inline auto AllServerCases() {
  return ::testing::Values(TServerCase{TDbKind::SQLite, TTransport::InProcess}, TServerCase{TDbKind::SQLite, TTransport::Tcp},
                           TServerCase{TDbKind::PostgreSQL, TTransport::InProcess},
                           TServerCase{TDbKind::PostgreSQL, TTransport::Tcp});
}

class TServerFixture : public ::testing::TestWithParam<TServerCase> {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(GetParam().Db, ItemCount());
    SKIP_WITHOUT(*FDatabase);
    FConfig.Db = FDatabase->Settings();
    Configure(FConfig);
    if (GetParam().Transport == TTransport::Tcp) {
      TObjectServerOptions options;
      options.Database = FConfig;
      options.TicketKey = kTicketKey;
      Configure(options.Network);
      FServer = MakeObjectServer(options);
      FServer->Start();
    }
  }
  virtual int ItemCount() const { return 100; }
  // Settings of the server under test beyond the database.
  virtual void Configure(TServerConfig&) {}
  virtual void Configure(TServerOptions&) {}

  // The signing key of the TCP server under test.
  static constexpr const char* kTicketKey = "test ticket key";
  // The ticket a password login of user would have handed out.
  static std::string Ticket(const char* user) {
    return SignLoginTicket({user, "DEMO", static_cast<int64_t>(std::time(nullptr)) + 3600}, kTicketKey);
  }
  // A server object; over TCP its connection presents user's ticket.
  Variant Create(const char* progId, const char* user = "QM") {
    if (GetParam().Transport == TTransport::InProcess) return Variant(CreateServerObject(progId, FConfig));
    TClientOptions options;
    options.Ticket = Ticket(user);
    return CreateRemoteObject("127.0.0.1", FServer->Port(), progId, options);
  }
  // An application server logged in as user for AMLM01.
  Variant Login(const char* user = "QM") {
    Variant server = Create("AppSv01S.Class1", user);
    EXPECT_EQ(server.Invoke("Connect", VarArrayOf({"AMLM01", user, "DEMO", "DEMO", true, false})).AsInteger(), 0);
    return server;
  }
  std::unique_ptr<TDbConnection> Db() { return FDatabase->Open(); }
  std::string ListAgg(const std::string& expression) const { return FDatabase->ListAgg(expression); }

  std::unique_ptr<TTestDatabase> FDatabase;
  TServerConfig FConfig;
  std::unique_ptr<TFrameServer> FServer;
};

// The providers of a server object, as a client dataset reaches them.
inline TDataPacket Fetch(const Variant& server, const char* provider, int count, uint32_t options = 0) {
  TDispatchProviderServer providers(server);
  int32_t recs = 0;
  return DecodePacket(providers.GetRecords(provider, count, recs, options));
}

inline void Request(const Variant& server, const char* provider, const char* condition, const char* order) {
  TDispatchProviderServer providers(server);
  providers.DataRequest(provider, VarArrayOf({condition, order}));
}

inline std::string Cell(const TDataPacket& p, const TPacketRow& row, const char* column) {
  return VarToStr(row.Values.at(p.Metadata.IndexOf(column)));
}
