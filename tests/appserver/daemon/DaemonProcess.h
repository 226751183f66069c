// An installation of the demo in a temporary folder and velmora-appserver
// processes started on it, as the daemon tests drive them.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../server/TestDatabase.h"
#include "appserver/LoginTicket.h"
#include "platform/net/ObjectClient.h"

extern char** environ;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline uint16_t FreePort() {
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

// The ticket key of the test installations; a client of their daemons
// presents a ticket signed with it, as a password login would have handed out.
inline constexpr const char* kTicketKey = "daemon test ticket key";

inline TClientOptions TicketFor(const char* user) {
  TClientOptions options;
  options.Ticket = SignLoginTicket({user, "DEMO", static_cast<int64_t>(time(nullptr)) + 3600}, kTicketKey);
  return options;
}

class TInstallation {
 public:
  // The shipped settings with the port (and address) this test uses, and
  // other lines replaced as given.
  void Install(const std::string& address = "127.0.0.1", const std::map<std::string, std::string>& lines = {}) {
    FPort = FreePort();
    std::string settings = ReadFile(std::string(VELMORA_DEPLOY_DIR) + "/VelmoraS.ini");
    settings = Replace(settings, "ServerPort=21100", "ServerPort=" + std::to_string(FPort));
    settings = Replace(settings, "ComputerName=127.0.0.1", "ComputerName=" + address);
    settings = Replace(settings, "TicketKey=", std::string("TicketKey=") + kTicketKey);
    for (const auto& [from, to] : lines) settings = Replace(settings, from, to);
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

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Starts the daemon and waits until it listens; answers its pid.
  pid_t Serve(int& output, std::string& seen) {
    pid_t pid = Start({}, output);
    EXPECT_NE(ReadUntil(output, "listening", seen).find("listening on"), std::string::npos) << seen;
    return pid;
  }

  TTempFolder FFolder;
  uint16_t FPort = 0;
};
