// The record of Oxbrin.ini: the file Save writes, the reading rules of Load
// and of the pool's reader, and the trimming rule.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "settings/OxbrinSettings.h"

namespace {

// A record whose every text differs, with blanks and control characters
// around each value.
TOxbrinSettings FullRecord() {
  TOxbrinSettings s;
  s.HTTPServer = {" 0.0.0.0", "888 ", "\tG-1", false, true, " ext.example", "8443\x01"};
  s.StdAgent = {"127.0.0.1 ", " 83"};
  s.DBConnection = {" /db/main.fdb", "TCPIP",  "10.0.0.7", "3050",      "WIN1251",
                    "8192",          "sysdba", " pass ",   "/lib/a.so", "/lib/b.so\x7f"};
  s.Service = {"shop_1 ", "Склад ", " Описание"};
  return s;
}

TEST(OxbrinSettings, SaveWritesEveryKeyInOrderTrimmed) {
  TempDir dir;
  const std::string path = dir / "Oxbrin.ini";
  FullRecord().Save(path);
  EXPECT_EQ(ReadFileBytes(path),
            "[HTTPServer]\r\nServerAddr=0.0.0.0\r\nServerPort=888\r\nGUID=G-1\r\n"
            "UseCorvenaSSH=0\r\nDebuglog=1\r\nOxDifAddr=ext.example\r\nOxDifPort=8443\r\n"
            "[StdAgent]\r\nHost=127.0.0.1\r\nPort=83\r\n"
            "[DBConnection]\r\nDatabase=/db/main.fdb\r\nProtocol=TCPIP\r\nServer=10.0.0.7\r\n"
            "Port=3050\r\nCharacterSet=WIN1251\r\nPageSize=8192\r\nUserName=sysdba\r\n"
            "Password=pass\r\nVendorLib32=/lib/a.so\r\nVendorLib64=/lib/b.so\r\n"
            "[Service]\r\nServiceName=shop_1\r\nServiceDisplayName=Склад\r\n"
            "ServiceDescription=Описание\r\n");
  // What was saved reads back as the trimmed record.
  EXPECT_EQ(TOxbrinSettings::Load(path), FullRecord().Trimmed());
}

// In the tunnel mode the own external address is written empty, whatever
// the record holds; keys and sections the record does not know stay.
TEST(OxbrinSettings, SaveInTunnelModeAndBesideForeignKeys) {
  TempDir dir;
  const std::string path = dir / "Oxbrin.ini";
  WriteFileBytes(path, "; by hand\n[Foreign]\nKeep=me\n[HTTPServer]\nOxDifAddr=old\nExtra=1\n");
  TOxbrinSettings s = FullRecord();
  s.HTTPServer.UseCorvenaSSH = true;
  s.Save(path);
  const TOxbrinSettings read = TOxbrinSettings::Load(path);
  EXPECT_EQ(read.HTTPServer.OxDifAddr, "");
  EXPECT_EQ(read.HTTPServer.OxDifPort, "");
  EXPECT_TRUE(read.HTTPServer.UseCorvenaSSH);
  const std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes.rfind("; by hand\n[Foreign]\nKeep=me\n[HTTPServer]\nOxDifAddr=\nExtra=1\n", 0),
            0u)
      << bytes;
}

// A missing key reads as the default, a present empty one as empty; a
// Boolean that is no whole number counts as missing.
TEST(OxbrinSettings, LoadMissingVersusEmpty) {
  TempDir dir;
  const std::string path = dir / "Oxbrin.ini";
  EXPECT_EQ(TOxbrinSettings::Load(path), TOxbrinSettings{});

  WriteFileBytes(path,
                 "[HTTPServer]\nGUID=\nUseCorvenaSSH=true\nDebuglog=-1\n"
                 "[DBConnection]\nCharacterSet=\nPort= \x02 3050 \x7f\n");
  TOxbrinSettings expected;
  expected.HTTPServer.Debuglog = true;
  expected.DBConnection.Port = "3050";
  EXPECT_EQ(TOxbrinSettings::Load(path), expected);
}

// The pool's reader: pool defaults for missing keys, an empty value stays
// empty, and values come as the profile reader gives them.
TEST(OxbrinSettings, PoolConnectionDefaultsAndRawValues) {
  TempDir dir;
  const std::string path = dir / "Oxbrin.ini";
  const TDBConnectionSettings defaults{"",      "TCPIP",  "127.0.0.1", "3050", "UTF8",
                                       "16384", "SYSDBA", "quintavel", "",     ""};
  EXPECT_EQ(PoolConnectionDefaults(), defaults);
  EXPECT_EQ(LoadPoolConnection(path), defaults);

  WriteFileBytes(path, "[DBConnection]\nDatabase=d.fdb\x01\nCharacterSet=\nVendorLib64=x\n");
  TDBConnectionSettings expected = defaults;
  expected.Database = "d.fdb\x01";
  expected.CharacterSet = "";
  expected.VendorLib64 = "x";
  EXPECT_EQ(LoadPoolConnection(path), expected);
}

TEST(OxbrinSettings, TrimText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},           {" \t\r\n", ""},    {"a", "a"},
      {" a b ", "a b"},   {"\x01x\x7f", "x"}, {"\x7f\x20Склад\t", "Склад"},
      {"x\x80", "x\x80"},  // a byte above DEL is text
  };
  for (const auto& c : cases) EXPECT_EQ(TrimText(c.in), c.out) << c.in;
}

}  // namespace
