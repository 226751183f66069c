// The demo installation served for real: velmora-appserver started on the
// shipped settings answers a loopback client and stops cleanly on SIGTERM;
// the class library serves the same objects in process.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "../server/TestDatabase.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Provider.h"
#include "platform/net/ObjectClient.h"
#include "platform/sys/Exceptions.h"

extern char** environ;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

uint16_t FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

class Daemon : public ::testing::Test {
 protected:
  // The shipped settings with the port (and address) this test uses.
  void Install(const std::string& address = "127.0.0.1") {
    FPort = FreePort();
    std::string settings = ReadFile(std::string(VELMORA_DEPLOY_DIR) + "/VelmoraS.ini");
    settings = Replace(settings, "ServerPort=21100", "ServerPort=" + std::to_string(FPort));
    settings = Replace(settings, "ComputerName=127.0.0.1", "ComputerName=" + address);
    WriteFile(FFolder.File("VelmoraS.ini"), settings);
    WriteFile(FFolder.File("registry.ini"),
              Replace(ReadFile(std::string(VELMORA_DEPLOY_DIR) + "/registry.ini.in"), "@DEMO@", FFolder.Path()));
    // Both paths of the key name the folder.
    WriteFile(FFolder.File("registry.ini"),
              Replace(ReadFile(FFolder.File("registry.ini")), "@DEMO@", FFolder.Path()));
  }

  // Starts the daemon with the installation's registry; its output goes to a
  // pipe.
  pid_t Start(std::vector<std::string> args, int& output) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> env = {"QMR_REGISTRY=" + FFolder.File("registry.ini")};
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("QMR_", 0) != 0) env.push_back(*e);
    std::vector<char*> envp, argv;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = VELMORA_APPSERVER_EXE;
    argv.push_back(exe.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    output = pipeFds[0];
    return pid;
  }

  // Reads output until it holds text or the daemon closes it.
  static std::string ReadUntil(int fd, const std::string& text, std::string& seen) {
    char buffer[512];
    while (seen.find(text) == std::string::npos) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
    }
    return seen;
  }

  // velmora-appserver --check: its exit code; what it printed must fit it.
  int Check() {
    int out = -1;
    std::string seen;
    int code = Wait(Start({"--check"}, out));
    ReadUntil(out, "\n", seen);
    close(out);
    EXPECT_EQ(seen.find("20 items in the first packet") != std::string::npos, code == 0) << seen;
    return code;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TTempFolder FFolder;
  uint16_t FPort = 0;
};

TEST_F(Daemon, ServesTheDemoInstallationAndStopsOnSigterm) {
  Install();
  int out = -1;
  std::string seen;
  ASSERT_EQ(Wait(Start({"--create-demo-database", "20"}, out)), 0);
  close(out);
  pid_t daemon = Start({}, out);
  ASSERT_NE(ReadUntil(out, "listening", seen).find("listening on 127.0.0.1:" + std::to_string(FPort)), std::string::npos) << seen;

  {
    Variant app = CreateRemoteObject("127.0.0.1", FPort, "AppSv01S.Class1");
    EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
    EXPECT_NE(VarToStr(app.Invoke("SvrData")).find("M11_TABLE=INVMB"), std::string::npos);
    TDispatchProviderServer providers(app);
    int32_t recs = 0;
    TDataPacket packet = DecodePacket(providers.GetRecords("pvdMain", 40, recs, kGetRecordsReset));
    EXPECT_EQ(packet.Rows.Rows.size(), 20u);
    Variant services = CreateRemoteObject("127.0.0.1", FPort, "ServicesS.Class1");
    EXPECT_EQ(services.Invoke("Connect", VarArrayOf({"QM", "DEMO", "DEMO"})).AsInteger(), 0);
  }
  EXPECT_EQ(Check(), 0);
  kill(daemon, SIGTERM);
  EXPECT_NE(ReadUntil(out, "stopped", seen).find("stopped"), std::string::npos) << seen;
  EXPECT_EQ(Wait(daemon), 0);
  close(out);
  EXPECT_THROW(CreateRemoteObject("127.0.0.1", FPort, "AppSv01S.Class1"), EOleError);
  EXPECT_EQ(Check(), 1);
}

TEST_F(Daemon, RefusesToListenBeyondLoopbackWithoutASecret) {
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
  WriteFile(FFolder.File("classes.conf"), "AppSv01S.Class1 = " VELMORA_APPSERVER_LIBRARY "\n");
  ASSERT_TRUE(TClassRegistry::Instance().LoadFile(FFolder.File("classes.conf")));
  setenv("QMR_REGISTRY", FFolder.File("registry.ini").c_str(), 1);
  Variant app = CreateOleObject("AppSv01S.Class1");
  EXPECT_EQ(app.Invoke("Connect", VarArrayOf({"AMLM01", "QM", "DEMO", "DEMO", true, false})).AsInteger(), 0);
  EXPECT_EQ(app.Invoke("WhatIs", "SQLTYPE").AsInteger(), 0);
  app.Clear();
  unsetenv("QMR_REGISTRY");
  TClassRegistry::Instance().Unregister("AppSv01S.Class1");
}

}  // namespace
