// The shipped binary's fixed paths and the exact command lines it gives the manager console.
#include <gtest/gtest.h>

#include <string>

#include "KeyStorePaths.h"
#include "ManagerConsole.h"
#include "ProductPaths.h"
#include "Settings.h"

namespace {

// Pins each fixed location and name by its exact text, so any change to one of these constants
// shows up here; kLockOwner is compared as unsigned zero.
TEST(InstalledPathsTest, FixedPathsAreTheProducts) {
  EXPECT_EQ(customerpath, "/opt/tarn/tarn-korvel/etc/korvel-data/");
  EXPECT_EQ(customerfile, "userinfo.xml");
  EXPECT_EQ(gDefaultLinuxDataPath, "/opt/tarn/tarn-korvel/etc");
  EXPECT_EQ(gDefaultLinuxKeysFile, "/korvel-keys/keys.xml");
  EXPECT_STREQ(kManagerConsolePath, "/opt/tarn/tarn-korvel/bin/KorvelManagerConsole");
  EXPECT_STREQ(kImportReportPath, "/tmp/reportImportKeys.json");
  EXPECT_STREQ(kExportFolder, "/home/valdro/Desktop");
  EXPECT_STREQ(kLockPath, "/run/korvel-display-data/lock");
  EXPECT_EQ(kLockOwner, 0u);
  EXPECT_STREQ(kLockGroup, "korvel");
}

// None of these values needs quoting, so each expected command is the console path and its options
// as they stand; value() is taken without a check, so these inputs must yield a command.
TEST(InstalledPathsTest, CommandLinesForPlainValuesAreExactlyThePieces) {
  customerData data;
  data.company_name = "Acme";
  data.first_name = "Anna";
  data.last_name = "Berg";
  data.email = "anna@acme.example";
  data.phone = "+46-8-555";
  EXPECT_EQ(SetUserInfoCommand(data).value(),
            "sudo /opt/tarn/tarn-korvel/bin/KorvelManagerConsole --setUserInfo -c Acme -fAnna "
            "-l Berg -e anna@acme.example -p +46-8-555");
  EXPECT_EQ(ExportCommand(),
            "sudo /opt/tarn/tarn-korvel/bin/KorvelManagerConsole --export --exportFolder  "
            "/home/valdro/Desktop");
  // Application and module go into the command as numbers, so a negative module keeps its sign.
  EXPECT_EQ(DeleteKeyCommand(71, -10, "7F3A-22C1").value(),
            "sudo /opt/tarn/tarn-korvel/bin/KorvelManagerConsole --delete -a 71 -m -10 -k "
            "7F3A-22C1");
}

}  // namespace
