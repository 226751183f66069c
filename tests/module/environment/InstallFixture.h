// A temporary installation: client and server folders below a temporary
// folder, named through a registry stand-in file, with settings files
// written by the test. The clock, the system code page and the extension
// switch are restored afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/sys/DateUtils.h"
#include "tests/platform/sys/CodePageScope.h"
#include "tests/platform/sys/TestFiles.h"

class InstallTest : public ::testing::Test {
 protected:
  ~InstallTest() override { SetClockOverride(std::nullopt); }

  std::string Root() const { return FFolder.Path(); }
  std::string ClientPath() const { return Root() + "client/"; }
  std::string ServerPath() const { return Root() + "server/"; }

  // The installation key with the given value lines ("ClientPath=...").
  void SetRegistry(const std::string& valueLines) {
    FRegistry.reset();
    FRegistry = std::make_unique<TRegistryFile>(
        "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\n" + valueLines);
  }
  // The usual key: both folders, one settings folder for all users.
  void SetStandardRegistry(const std::string& extraLines = "") {
    SetRegistry("ClientPath=" + ClientPath() + "\nServerPath=" + ServerPath() + "\n" + extraLines);
  }
  void RemoveRegistry() {
    FRegistry.reset();
    FRegistry = std::make_unique<TRegistryFile>("");
  }
  void WriteClientSettings(const std::string& contents) {
    WriteTextFile(ClientPath() + "VelmoraC.ini", contents);
  }
  void WriteServerSettings(const std::string& contents) {
    WriteTextFile(ServerPath() + "VelmoraS.ini", contents);
  }

  TTempFolder FFolder;
  TCodePageScope FCodePage{936};
  std::unique_ptr<TRegistryFile> FRegistry;
};
