// The registry stand-in: keys as sections of an INI-format file, value kinds,
// and missing files and keys.
#include <gtest/gtest.h>

#include "platform/sys/Registry.h"
#include "platform/sys/SysErrors.h"
#include "tests/platform/sys/TestFiles.h"

namespace {

// The key sections spell out the root key and the path. The values cover a plain string, a quoted
// string with inner spaces, a hex dword, two hex byte lists and a dword whose digits are not hex.
// The last section is a key with no values.
const char kRegistry[] =
    "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\n"
    "ClientPath=/opt/qmr/client/\n"
    "Padded=\"  x  \"\n"
    "Count=dword:0000001f\n"
    "Blob=hex:01,02\n"
    "Typed=hex(2):41,00\n"
    "BadCount=dword:xyz\n"
    "[HKEY_CURRENT_USER\\Software\\Other]\n";

// Key paths match sections without regard to case, and leading or trailing backslashes are
// ignored. A mere prefix of a section's path is not a key.
TEST(Registry, OpensKeysByPathWithoutRegardToCase) {
  TRegistryFile file(kRegistry);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  EXPECT_TRUE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  EXPECT_TRUE(registry.OpenKeyReadOnly("\\software\\qmr\\velmora\\"));
  EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\QMR"));
  // A failed open clears the key opened before it, so no key stays open.
  EXPECT_FALSE(registry.HasOpenKey());
  // The root key picks which section names can match, so the same path fails under another root.
  registry.SetRootKey(HKEY_CURRENT_USER);
  EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  EXPECT_TRUE(registry.OpenKeyReadOnly("Software\\Other"));
}

TEST(Registry, ReadsValuesOfEachKind) {
  TRegistryFile file(kRegistry);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  // Value names match without regard to case.
  EXPECT_EQ(registry.ReadString("clientpath"), "/opt/qmr/client/");
  // The quotes are stripped and the spaces inside them are kept.
  EXPECT_EQ(registry.ReadString("Padded"), "  x  ");
  // A missing value reads as an empty string here, while ReadInteger throws for it.
  EXPECT_EQ(registry.ReadString("Missing"), "");
  EXPECT_FALSE(registry.ValueExists("Missing"));
  EXPECT_TRUE(registry.ValueExists("Count"));
  // The dword digits are hex: 1f gives 31.
  EXPECT_EQ(registry.ReadInteger("Count"), 31);

  // A hex(2) value reports the same binary kind as a plain hex list.
  const struct {
    const char* Name;
    TRegDataType Type;
  } kinds[] = {{"ClientPath", rdString}, {"Count", rdInteger}, {"Blob", rdBinary},
               {"Typed", rdBinary},      {"Missing", rdUnknown}};
  for (const auto& k : kinds) EXPECT_EQ(registry.GetDataType(k.Name), k.Type) << k.Name;

  // A value read as a kind it does not have is an error, never a guess.
  EXPECT_THROW(registry.ReadString("Count"), ERegistryException);
  EXPECT_THROW(registry.ReadString("Blob"), ERegistryException);
  EXPECT_THROW(registry.ReadInteger("ClientPath"), ERegistryException);
  EXPECT_THROW(registry.ReadInteger("BadCount"), ERegistryException);
  EXPECT_THROW(registry.ReadInteger("Missing"), ERegistryException);
}

TEST(Registry, AMissingFileIsAMissingKey) {
  TRegistryFile file(kRegistry);
  ::setenv("QMR_REGISTRY", "/nonexistent/registry.ini", 1);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  // With no key open, reads give an empty string and an unknown kind instead of throwing.
  EXPECT_EQ(registry.ReadString("ClientPath"), "");
  EXPECT_EQ(registry.GetDataType("ClientPath"), rdUnknown);
}

TEST(Registry, TheFileComesFromTheEnvironment) {
  {
    TRegistryFile file(kRegistry);
    EXPECT_EQ(TRegistry::FileName(), file.FileName());
    ::unsetenv("QMR_REGISTRY");
    // With the variable unset, the built-in default path is used.
    EXPECT_EQ(TRegistry::FileName(), "/etc/qmr/registry.ini");
  }
}

TEST(Registry, ReadsTheFileAgainForEveryKey) {
  TRegistryFile file(kRegistry);
  TRegistry registry(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  // The file is rewritten behind the open registry. The reopen below sees the new value because
  // each open reads the file again.
  WriteTextFile(file.FileName(), "[HKEY_LOCAL_MACHINE\\Software\\QMR\\Velmora]\nClientPath=/srv/other/\n");
  ASSERT_TRUE(registry.OpenKeyReadOnly("Software\\QMR\\Velmora"));
  EXPECT_EQ(registry.ReadString("ClientPath"), "/srv/other/");
}

}  // namespace
