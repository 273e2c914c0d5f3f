// The Windows bridge script cannot run here; these checks hold it to what
// the host and Windows PowerShell 5.1 need of it.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "scanner/bridge.h"
#include "scanner/scripts.h"
#include "scanner/testing/fake_programs.h"

namespace {

using namespace gw::scanner;

TEST(WiaScript, IsPureAsciiWithCrLfAndNoByteOrderMarkAndEmbeddedExactly) {
  const std::string file = gw::scanner::testing::read_file(GW_WIA_SCRIPT);
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(file, std::string(kWiaBridgeScript));
  EXPECT_FALSE(file.starts_with("\xEF\xBB\xBF"));
  for (std::size_t i = 0; i < file.size(); ++i) {
    ASSERT_LT(static_cast<unsigned char>(file[i]), 0x80u) << "non-ASCII byte at " << i;
    if (file[i] == '\n') {
      ASSERT_TRUE(i > 0 && file[i - 1] == '\r') << "bare line feed at " << i;
    }
    if (file[i] == '\r') {
      ASSERT_TRUE(i + 1 < file.size() && file[i + 1] == '\n') << "bare carriage return at " << i;
    }
  }
}

TEST(WiaScript, ParametersMatchWhatTheHostPasses) {
  const std::string text(kWiaBridgeScript);
  const char* parameters[] = {
      R"([ValidateSet('list', 'scan')][string]$Action = 'list')",
      R"([string]$DeviceId = '')",
      R"([int]$Dpi = 300)",
      R"([ValidateSet('color', 'gray', 'bw')][string]$Color = 'color')",
      R"([ValidateSet('A4', 'A5', 'A3', 'Letter', 'Legal')][string]$Paper = 'A4')",
      R"([ValidateSet('true', 'false')][string]$Duplex = 'false')",
      R"([string]$OutDir = '')",
  };
  for (const char* parameter : parameters) EXPECT_NE(text.find(parameter), std::string::npos) << parameter;
  auto script = wia_bridge_script();
  EXPECT_EQ(script.file_name, "gradewise-wia-scan.ps1");
  EXPECT_EQ(script.command, (std::vector<std::string>{"powershell", "-NoProfile", "-NonInteractive", "-ExecutionPolicy",
                                                      "Bypass", "-File"}));
  EXPECT_EQ(script.label, "PowerShell");
}

TEST(WiaScript, CarriesTheProtocolMessagesModesAndProperties) {
  const std::string text(kWiaBridgeScript);
  const char* needles[] = {
      "'DEVICE:' + $info.DeviceID + '|' + $name",
      "\"ERROR:That scanner isn't connected any more.\"",
      "'INFO:Connected to the scanner'",
      "'INFO:Scanning from the feeder...'",
      "'INFO:Scanning from the glass...'",
      "'INFO:Feeder empty - scanning from the glass...'",
      "'INFO:Feeder empty after ' + ($page - 1) + ' page(s)'",
      "'SUCCESS:' + $path",
      "'ERROR:' + $_.Exception.Message",
      "'The scanner could not select a full ' + $Paper + ' page. Check its paper guides and driver paper size.'",
      "@(5, 4, 257, 261, 1, 2)",
      "@(1, 4, 257, 261, 2)",
      "{B96B3CAE-0728-11D3-9D7B-0000F81EF32E}",
      "'page_' + $page.ToString('0000') + '.jpg'",
      "$page -le 500",
      "[long]95",
      "[MidpointRounding]::ToEven",
      "'A4' = @(210, 297); 'A5' = @(148, 210); 'A3' = @(297, 420); 'Letter' = @(216, 279); 'Legal' = @(216, 356)",
      "$ErrorActionPreference = 'Stop'",
  };
  for (const char* needle : needles) EXPECT_NE(text.find(needle), std::string::npos) << needle;
  // Item settings in dependency order.
  std::regex order(
      R"(6146[\s\S]*6147[\s\S]*6148[\s\S]*6157[\s\S]*6160[\s\S]*3097[\s\S]*6156[\s\S]*6149[\s\S]*6150[\s\S]*6151[\s\S]*6152)");
  auto body = text.substr(text.find("function Set-ItemSettings"));
  EXPECT_TRUE(std::regex_search(body, order));
  // Feeder-ready (3087) is named only in comments: it is never read.
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("3087") == std::string::npos) continue;
    EXPECT_EQ(line.substr(line.find_first_not_of(' '), 1), "#") << line;
  }
}

}  // namespace
