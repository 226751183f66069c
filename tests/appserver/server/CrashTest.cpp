// A server killed with SIGKILL in the middle of a save: after the restart the
// document is entirely as before or entirely as saved, never half of each.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "DeltaBuilder.h"
#include "ServerFixture.h"

namespace {

class Crash : public ::testing::TestWithParam<TDbKind> {
 protected:
  void SetUp() override {
    FDatabase = std::make_unique<TTestDatabase>(GetParam(), 10);
    SKIP_WITHOUT(*FDatabase);
    FConfig.Db = FDatabase->Settings();
  }

  // A save of item 5 that changes each of its lines and adds 200 more.
  std::string BigDelta() {
    Variant server(new TAppServer(FConfig));
    server.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false}));
    Request(server, "pvdMain", "INVMB.MB001='A0000005'", "");
    TDataPacket p = Fetch(server, "pvdMain", 40);
    int nested = p.Metadata.IndexOf("qryBody");
    TDeltaBuilder delta(p.Metadata);
    delta.EditHead(p.Rows.Rows.at(0));
    for (const TPacketRow& line : p.Rows.Rows[0].Nested[nested].Rows) delta.EditLine(line, {{"MH006", Variant("SAVED")}});
    for (int i = 0; i < 200; ++i)
      delta.InsertLine({{"MH001", Variant("A0000005")}, {"MH002", Variant("V0002")},
                        {"MH003", Variant("CRASH-" + std::to_string(i))}, {"MH004", Variant("Y")}, {"MH005", Variant("N")},
                        {"MH006", Variant("SAVED")}, {"MH007", Variant("20240601")}, {"MH008", Variant("20240601")}});
    return delta.Encode();
  }

  // Runs the save in a child process that reports after statement stopAt
  // (0: after the save returned) and is then killed.
  void SaveAndKill(const std::string& delta, int stopAt) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(report[0]);
      TServerConfig config = FConfig;
      TAppServer* server = new TAppServer(config);
      server->Session().Login("AMLM01", "QM", "DEMO", "DEMO");
      auto signalParent = [&] {
        char b = 1;
        (void)!write(report[1], &b, 1);
        for (;;) pause();
      };
      if (stopAt > 0)
        server->Items().Resolver().AfterStatement = [&](int statement) {
          if (statement == stopAt) signalParent();
        };
      int32_t errors = 0;
      server->Items().ApplyUpdates(delta, 0, errors);
      signalParent();
    }
    close(report[1]);
    char b = 0;
    ASSERT_EQ(read(report[0], &b, 1), 1);
    close(report[0]);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
  }

  std::string Document() {
    auto db = FDatabase->Open();
    return Scalar(*db, "SELECT count(*) || '/' || sum(CASE WHEN MH006='SAVED' THEN 1 ELSE 0 END) || '/' || "
                       "(SELECT CAST(FLAG AS INTEGER) FROM INVMB WHERE MB001='A0000005') FROM INVMH WHERE MH001='A0000005'");
  }

  std::unique_ptr<TTestDatabase> FDatabase;
  TServerConfig FConfig;
};

TEST_P(Crash, AKillMidSaveLeavesTheOldDocumentAndAKillAfterItTheNewOne) {
  std::string delta = BigDelta();
  std::string before = Document();
  ASSERT_EQ(before, "1/0/5");  // item 5: one line, version 5
  SaveAndKill(delta, 100);
  EXPECT_EQ(Document(), before);
  SaveAndKill(delta, 0);
  EXPECT_EQ(Document(), "201/201/6");
}

INSTANTIATE_TEST_SUITE_P(Databases, Crash, ::testing::Values(TDbKind::SQLite, TDbKind::PostgreSQL),
                         [](const auto& info) { return std::string(DbKindName(info.param)); });

}  // namespace
