// The settings file reader shared by Scoutra, Setupra and addp.
#include "addp_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using addpsettings::LoadResult;
using addpsettings::Settings;

namespace {

// One row of the parser table. Which of the last two fields counts depends on ok: an accepted text
// is compared by password, a refused one by a piece of its error message.
struct ParseCase {
  // Becomes the last part of the GoogleTest name, so it must be unique within this table and use
  // only letters and digits.
  const char* name;
  std::string text;
  bool ok;
  // An unset key and an empty value are different results: the Empty row expects nullopt, while
  // "default-password =" expects a password that is set to "".
  std::optional<std::string> password;  // when ok
  std::string errorPart;                // when not ok
};

class ParseSettingsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsTest, Parses) {
  const ParseCase& c = GetParam();
  Settings settings;
  std::string error;
  // Stops the test on a mismatch, since the branch below is picked by the expected result and
  // would otherwise check a password or message that was never produced.
  ASSERT_EQ(addpsettings::ParseSettings(c.text, &settings, &error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(settings.defaultPassword, c.password);
  } else {
    // This only bites in rows whose text contains the word s3cret, so a new error row should use
    // it as its value.
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    // The message names the line, never the value.
    EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  }
}

// One byte over the limit of 255; the LongestPassword row holds the accepted side of that
// boundary.
const std::string kLong(256, 'x');

// The byte rows each break UTF-8 in their own way: C0 AF spells "/" in two bytes instead of one,
// E2 82 lacks its third byte, and ED A0 80 encodes the surrogate U+D800. NulByte needs its
// explicit length, because a plain literal would end at "s3"; 26 counts up to the end of "cret"
// and leaves the newline out. In new rows, a character following a \x escape must not be a hex
// digit, or it joins the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSettingsTest,
    testing::Values(
        ParseCase{"Empty", "", true, std::nullopt, ""},
        ParseCase{"CommentsAndBlanksOnly", "# a comment\n\n   \n\t# indented comment\n", true, std::nullopt, ""},
        ParseCase{"Shipped", "# comment\ndefault-password = mxqe\n", true, "mxqe", ""},
        ParseCase{"NoSpacesNoNewline", "default-password=abc", true, "abc", ""},
        ParseCase{"BlanksAroundDropped", "  default-password \t=  two words \t\n", true, "two words", ""},
        ParseCase{"HashAndEqualsInValue", "default-password = #a=b#\n", true, "#a=b#", ""},
        ParseCase{"WindowsEditor", "\xEF\xBB\xBF# c\r\ndefault-password = P\xC3\xB3\xC5\x82ko\r\n", true,
                  "P\xC3\xB3\xC5\x82ko", ""},
        ParseCase{"EmptyValueOffersNone", "default-password =\n", true, "", ""},
        ParseCase{"UnknownKeysIgnored", "colour = blue\nfuture-key=\ndefault-password = x\n", true, "x", ""},
        ParseCase{"LongestPassword", "default-password = " + std::string(255, 'y'), true, std::string(255, 'y'), ""},
        ParseCase{"NotKeyValue", "# ok\ndefault-password s3cret\n", false, std::nullopt, "line 2:"},
        ParseCase{"NoKey", "= s3cret\n", false, std::nullopt, "line 1: no key"},
        ParseCase{"SetTwice", "default-password = a\n\ndefault-password = s3cret\n", false, std::nullopt,
                  "line 3: default-password is already set on line 1"},
        ParseCase{"TooLong", "default-password = " + kLong, false, std::nullopt, "longer than 255"},
        ParseCase{"NotUtf8", "default-password = s3cret\xFF\n", false, std::nullopt, "line 1: not UTF-8"},
        ParseCase{"Overlong", "default-password = \xC0\xAF\n", false, std::nullopt, "not UTF-8"},
        ParseCase{"Truncated", "default-password = ab\xE2\x82", false, std::nullopt, "not UTF-8"},
        ParseCase{"Surrogate", "default-password = \xED\xA0\x80\n", false, std::nullopt, "not UTF-8"},
        ParseCase{"ControlCharacter", "default-password = s3cret\x1B[2J\n", false, std::nullopt, "not UTF-8"},
        ParseCase{"NulByte", std::string("default-password = s3\0cret\n", 26), false, std::nullopt, "not UTF-8"}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// receive-ports: the range the firewall rules name; a value that is no
// such range is an error of the file, not a silent default.
struct PortsCase {
  const char* name;
  std::string text;
  bool ok;
  // Zero can stand for "not set" because accepted ranges start at 1024 or above, so no valid row
  // needs it as a port.
  uint16_t first, last;   // when ok and set (0, 0: not set)
  std::string errorPart;  // when not ok
};

// A separate empty fixture, because a parameterized suite is bound to one row type.
class ReceivePortsTest : public testing::TestWithParam<PortsCase> {};

TEST_P(ReceivePortsTest, Parses) {
  const PortsCase& c = GetParam();
  Settings settings;
  std::string error;
  ASSERT_EQ(addpsettings::ParseSettings(c.text, &settings, &error), c.ok) << error;
  if (!c.ok) {
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  } else if (c.first == 0) {
    EXPECT_FALSE(settings.receivePorts);
  } else {
    // Must be an ASSERT: the next lines dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(settings.receivePorts);
    EXPECT_EQ(settings.receivePorts->first, c.first);
    EXPECT_EQ(settings.receivePorts->last, c.last);
  }
}

// Several refused rows would slip through a lenient number parser: 0x5c44 is 23620 in hexadecimal,
// +23620 is the same port with a sign, and 65536 cut to 16 bits becomes 0. Both ends belong to the
// range, so 50000-50000 is one port. Unlike default-password, an empty value here is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceivePortsTest,
    testing::Values(PortsCase{"NotSet", "default-password = x\n", true, 0, 0, ""},
                    PortsCase{"Range", "receive-ports = 23620-23651\n", true, 23620, 23651, ""},
                    PortsCase{"BlanksAroundTheDash", "receive-ports=40000 - 40001", true, 40000, 40001, ""},
                    PortsCase{"OnePort", "receive-ports = 50000-50000\n", true, 50000, 50000, ""},
                    PortsCase{"Widest", "receive-ports = 1024-65535\n", true, 1024, 65535, ""},
                    PortsCase{"Reversed", "receive-ports = 23651-23620\n", false, 0, 0, "line 1: receive-ports"},
                    PortsCase{"PrivilegedPort", "receive-ports = 161-200\n", false, 0, 0, "receive-ports"},
                    PortsCase{"PastTheLast", "receive-ports = 65000-65536\n", false, 0, 0, "receive-ports"},
                    PortsCase{"NoDash", "receive-ports = 23620\n", false, 0, 0, "receive-ports"},
                    PortsCase{"NotANumber", "receive-ports = 0x5c44-23651\n", false, 0, 0, "receive-ports"},
                    PortsCase{"Signed", "receive-ports = +23620-23651\n", false, 0, 0, "receive-ports"},
                    PortsCase{"Empty", "receive-ports =\n", false, 0, 0, "receive-ports"},
                    PortsCase{"SetTwice", "receive-ports = 30000-30001\nreceive-ports = 30002-30003\n", false, 0, 0,
                              "line 2: receive-ports is already set on line 1"}),
    [](const testing::TestParamInfo<PortsCase>& info) { return std::string(info.param.name); });

// A scratch directory for settings files.
class SettingsFileTest : public testing::Test {
 protected:
  // mkdtemp replaces the X's in place, so the pattern has to be a writable array. If it fails,
  // GoogleTest skips the test body but still runs TearDown, with dir_ empty.
  void SetUp() override {
    char pattern[] = "/tmp/addp-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The variable is cleared here and not at the end of a test, so that a failed ASSERT cannot
  // leave it set for later tests in the same process.
  void TearDown() override {
    unsetenv("ADDP_SETTINGS");
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  // Binary mode keeps the bytes as given. The temporary stream is destroyed at the end of its
  // statement, so the file is flushed and closed before the caller gets the path.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(SettingsFileTest, ReadsAFile) {
  const LoadResult r = addpsettings::LoadSettingsFile(Write("addp.conf", "default-password = abc\n"), false);
  EXPECT_EQ(r.state, LoadResult::State::kRead);
  EXPECT_EQ(r.settings.defaultPassword, "abc");
}

// The same missing path gives two results, decided by the second argument alone: false makes it
// kAbsent, true makes it kError.
TEST_F(SettingsFileTest, AMissingFileIsAbsentUnlessNamed) {
  EXPECT_EQ(addpsettings::LoadSettingsFile(dir_ + "/none.conf", false).state, LoadResult::State::kAbsent);
  const LoadResult named = addpsettings::LoadSettingsFile(dir_ + "/none.conf", true);
  EXPECT_EQ(named.state, LoadResult::State::kError);
  EXPECT_NE(named.error.find(dir_ + "/none.conf: no such file"), std::string::npos) << named.error;
}

TEST_F(SettingsFileTest, AFileThatCannotBeReadIsAnError) {
  // A folder where the file should be, a file larger than a settings file.
  const LoadResult folder = addpsettings::LoadSettingsFile(dir_, false);
  // The path exists, so this is an error even with false as the second argument; only a missing
  // file counts as absent.
  EXPECT_EQ(folder.state, LoadResult::State::kError);
  EXPECT_NE(folder.error.find(dir_), std::string::npos) << folder.error;
  // One byte over the limit, and all of it "#": the content would parse as a comment, so only the
  // size can cause the error.
  const LoadResult big =
      addpsettings::LoadSettingsFile(Write("big.conf", std::string(addpsettings::kMaxFileSize + 1, '#')), false);
  EXPECT_EQ(big.state, LoadResult::State::kError);
  EXPECT_NE(big.error.find("larger than"), std::string::npos) << big.error;
  if (geteuid() != 0) {  // root reads any file
    const std::string locked = Write("locked.conf", "default-password = s3cret\n");
    // Mode 0 takes away even the owner's read permission. TearDown can still delete the file, as
    // that depends on the directory's permissions.
    chmod(locked.c_str(), 0);
    const LoadResult r = addpsettings::LoadSettingsFile(locked, false);
    EXPECT_EQ(r.state, LoadResult::State::kError);
    EXPECT_NE(r.error.find("Permission denied"), std::string::npos) << r.error;
  }
}

TEST_F(SettingsFileTest, AParseErrorNamesFileAndLine) {
  const std::string path = Write("bad.conf", "# c\ndefault-password: s3cret\n");
  const LoadResult r = addpsettings::LoadSettingsFile(path, false);
  EXPECT_EQ(r.state, LoadResult::State::kError);
  // Compares the whole message, so the file prefix, the line number (the comment line counts) and
  // the absence of the value are checked together.
  EXPECT_EQ(r.error, "settings file " + path + ": line 2: not a \"key = value\" line");
  EXPECT_FALSE(r.settings.defaultPassword);
}

TEST_F(SettingsFileTest, TheEnvironmentNamesAnotherFile) {
  // The shell that runs the tests may have the variable set already, which would hide the
  // installed path.
  unsetenv("ADDP_SETTINGS");
  const addpsettings::SettingsPath installed = addpsettings::SettingsFilePath();
  EXPECT_FALSE(installed.fromEnvironment);
  EXPECT_EQ(installed.path, ADDP_EXPECTED_INSTALLED_PATH);

  const std::string path = Write("other.conf", "default-password = from-env\n");
  setenv("ADDP_SETTINGS", path.c_str(), 1);
  EXPECT_EQ(addpsettings::SettingsFilePath().path, path);
  const LoadResult r = addpsettings::LoadSettings();
  EXPECT_EQ(r.state, LoadResult::State::kRead);
  EXPECT_EQ(r.settings.defaultPassword, "from-env");

  // Named there but missing: an error, not a silent fallback.
  setenv("ADDP_SETTINGS", (dir_ + "/typo.conf").c_str(), 1);
  // A path from the environment is treated like a named file, so its absence gives kError where an
  // unnamed one would give kAbsent.
  EXPECT_EQ(addpsettings::LoadSettings().state, LoadResult::State::kError);
  // Set but empty: the installed place.
  setenv("ADDP_SETTINGS", "", 1);
  EXPECT_EQ(addpsettings::SettingsFilePath().path, ADDP_EXPECTED_INSTALLED_PATH);
}

TEST(ShippedSettings, TheRepositoryFileSetsTheFactoryPassword) {
  // Passing true turns a wrong path into kError, whose message the next line prints.
  const LoadResult r = addpsettings::LoadSettingsFile(ADDP_SHIPPED_SETTINGS, true);
  ASSERT_EQ(r.state, LoadResult::State::kRead) << r.error;
  EXPECT_EQ(r.settings.defaultPassword, "mxqe");
  // The range the shipped firewall rules name.
  ASSERT_TRUE(r.settings.receivePorts);
  // Both ends are pinned, 32 ports in all; changing the shipped range means changing this test and
  // the firewall rules with it.
  EXPECT_EQ(r.settings.receivePorts->first, 23620);
  EXPECT_EQ(r.settings.receivePorts->last, 23651);
}

}  // namespace
