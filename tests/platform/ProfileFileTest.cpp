/*
 * Tests a settings-file reader and writer of sections and keys. Reads fall back to a default when
 * the file, section or key is missing, and names match regardless of letter case. Writes change
 * one key in place while keeping the other lines, the file's line ends and its encoding (8-bit, or
 * UTF-16 with a byte-order mark). A write that cannot be done throws EProfileWrite naming the full
 * normalised path, and in the cases checked it leaves the file as it was. A TProfileFile reads the
 * disk at each call, so tests rewrite the file under an existing object.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TempDir.h"
#include "platform/Utf16.h"
#include "platform/Utf8Path.h"

using platform::TProfileFile;

namespace {

// Each test gets a fresh folder and the path of a file in it that does not exist yet.
class ProfileFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir / "Oxbrin.ini";
};

TEST_F(ProfileFileTest, MissingFileSectionOrKeyGivesTheDefault) {
  TProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("HTTPServer", "ServerAddr", "dflt"), "dflt");
  // The section exists but lacks ServerAddr, and ServerPort exists only under another section, so
  // both reads still give the default.
  WriteFileBytes(path, "[HTTPServer]\r\nServerPort=80\r\n");
  EXPECT_EQ(ini.ReadString("HTTPServer", "ServerAddr", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Other", "ServerPort", "dflt"), "dflt");
  // Reading must leave no temporary file beside the settings file.
  EXPECT_FALSE(std::filesystem::exists(dir / "Oxbrin.ini.tmp"));
}

TEST_F(ProfileFileTest, PresentButEmptyGivesEmptyText) {
  WriteFileBytes(path, "[DBConnection]\r\nCharacterSet=\r\n");
  TProfileFile ini(path);
  // An empty value is found, so it gives empty text rather than the default "UTF8", and
  // ValueExists counts it as present.
  EXPECT_EQ(ini.ReadString("DBConnection", "CharacterSet", "UTF8"), "");
  EXPECT_TRUE(ini.ValueExists("DBConnection", "CharacterSet"));
}

TEST_F(ProfileFileTest, NamesCompareWithoutLetterCaseAndValuesAreTrimmed) {
  // The comment line is skipped, the lower-case section and upper-case key still match, and the
  // blanks around key and value are dropped.
  WriteFileBytes(path, "; comment\r\n[httpserver]\r\n  SERVERADDR =  10.0.0.1  \r\n");
  TProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("HTTPServer", "ServerAddr", ""), "10.0.0.1");
}

// Only text that is a whole decimal number, with blanks around it allowed, is read: nonzero is
// true and zero is false. Anything else gives the default. For example, "1x" and "0x1" fall back
// to def, and "true" gives true only when def is true.
TEST_F(ProfileFileTest, BooleansReadAsWholeNumbers) {
  struct Case {
    const char* stored;
    bool def;
    bool expected;
  } cases[] = {
      {"1", false, true},   {"0", true, false},   {"2", false, true},     {"-1", false, true},
      {" 7 ", false, true}, {"true", true, true}, {"true", false, false}, {"", true, true},
      {"", false, false},   {"1x", false, false}, {"0x1", true, true},
  };
  // One object serves every case while the file is rewritten under it, so each ReadBool must see
  // the current file.
  TProfileFile ini(path);
  for (const Case& c : cases) {
    WriteFileBytes(path, std::string("[S]\nB=") + c.stored + "\n");
    EXPECT_EQ(ini.ReadBool("S", "B", c.def), c.expected) << "stored '" << c.stored << "'";
  }
}

TEST_F(ProfileFileTest, FirstWriteCreatesAnEightBitFile) {
  TProfileFile ini(path);
  // The first write creates the file with CRLF line ends, no byte-order mark and the UTF-8 bytes
  // as given. Sections appear in the order they are first written, and booleans are stored as 1 or
  // 0.
  ini.WriteString("Service", "ServiceDisplayName", "Служба");
  ini.WriteBool("HTTPServer", "UseCorvenaSSH", true);
  ini.WriteBool("HTTPServer", "Debuglog", false);
  std::string bytes = ReadFileBytes(path);
  EXPECT_EQ(bytes,
            "[Service]\r\nServiceDisplayName=Служба\r\n[HTTPServer]\r\nUseCorvenaSSH=1\r\n"
            "Debuglog=0\r\n");
  EXPECT_EQ(ini.ReadString("service", "servicedisplayname", ""), "Служба");
}

TEST_F(ProfileFileTest, WritingReplacesOnlyThatKeyAndKeepsForeignLines) {
  WriteFileBytes(path,
                 "; written by hand\n[HTTPServer]\nServerAddr=1.1.1.1\nForeign=keep me\n\n"
                 "[Other]\nX=1\n");
  TProfileFile ini(path);
  // The replaced key keeps the file's spelling, ServerAddr, though the call names it in other
  // case. A new key goes after the section's last key and before the blank line, a new section
  // goes at the end, and added lines take the file's LF ends.
  ini.WriteString("httpserver", "SERVERADDR", "2.2.2.2");
  ini.WriteString("HTTPServer", "ServerPort", "8080");
  ini.WriteString("NewSection", "K", "v");
  EXPECT_EQ(ReadFileBytes(path),
            "; written by hand\n[HTTPServer]\nServerAddr=2.2.2.2\nForeign=keep me\n"
            "ServerPort=8080\n\n[Other]\nX=1\n[NewSection]\nK=v\n");
}

TEST_F(ProfileFileTest, Utf16FileStaysUtf16AndKeepsItsKeys) {
  std::string text = "[Service]\r\nServiceName=Старое\r\nForeign=ключ\r\n";
  // FF FE marks the file as UTF-16 little-endian. The write must keep that mark and encoding and
  // change only the one value.
  WriteFileBytes(path, "\xFF\xFE" + platform::Utf8ToUtf16Le(text));
  TProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("Service", "ServiceName", ""), "Старое");
  ini.WriteString("Service", "ServiceName", "Новое");
  std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(platform::Utf16LeToUtf8(bytes.substr(2)),
            "[Service]\r\nServiceName=Новое\r\nForeign=ключ\r\n");
}

TEST_F(ProfileFileTest, LineBreaksInAValueCannotAddKeys) {
  TProfileFile ini(path);
  // The write succeeds, but the value's CR and LF must not become lines of their own: afterwards
  // no Service key can be read, and DBConnection holds just the one key.
  ini.WriteString("DBConnection", "Password", "secret\r\n[Service]\r\nServiceName=evil");
  EXPECT_EQ(ini.ReadString("Service", "ServiceName", "none"), "none");
  EXPECT_EQ(ini.ReadSection("DBConnection"), std::vector<std::string>{"Password"});
}

TEST_F(ProfileFileTest, FailedWriteNamesTheFullPathAndKeepsEarlierKeys) {
  TProfileFile ok(path);
  ok.WriteString("S", "First", "1");
  // A folder that cannot exist: its parent is a file.
  std::string bad = path + "/Oxbrin.ini";
  TProfileFile ini(bad);
  try {
    ini.WriteString("S", "Second", "2");
    FAIL() << "write should fail";
  } catch (const EProfileWrite& e) {
    // The system's own spelling of the full path (backslashes on Windows).
    const std::string full = std::filesystem::path(bad).lexically_normal().string();
    EXPECT_STREQ(e.what(), ("Unable to write to " + full).c_str());
  }
  // The failure at the other path leaves the file written earlier intact.
  EXPECT_EQ(ok.ReadString("S", "First", ""), "1");
}

TEST_F(ProfileFileTest, RelativePathIsReportedInFull) {
  // For a relative path, the error must name it joined to the current folder and normalised.
  TProfileFile ini("no-such-folder-oxbrin/Oxbrin.ini");
  try {
    ini.WriteString("S", "K", "v");
    FAIL() << "write should fail";
  } catch (const EProfileWrite& e) {
    std::string expected = "Unable to write to " +
                           (std::filesystem::current_path() / "no-such-folder-oxbrin/Oxbrin.ini")
                               .lexically_normal()
                               .string();
    EXPECT_EQ(e.what(), expected);
  }
}

TEST_F(ProfileFileTest, CorruptOrBinaryFilesDoNotBreakTheReader) {
  std::string binary;
  // 4096 bytes computed from the index give arbitrary binary content.
  for (int i = 0; i < 4096; ++i) binary.push_back(static_cast<char>((i * 7919) & 0xFF));
  // Each input only has to be read without an exception; the values read are not checked. The
  // 100001 bytes after the mark are an odd count, leaving half a unit at the end, and 1 << 20
  // gives one mebibyte of open brackets.
  const std::string cases[] = {
      binary,
      std::string("\xFF\xFE\x5B", 3),            // UTF-16 mark and half a unit
      std::string("[S\0]\nK=\0v\n", 10),         // NUL bytes
      "[S\nK=v\n]]]\n=\n==\n[",                  // broken brackets
      "\xFF\xFE" + std::string(100001, '\xD8'),  // lone surrogates
      std::string(1 << 20, '['),
  };
  TProfileFile ini(path);
  for (const std::string& bytes : cases) {
    WriteFileBytes(path, bytes);
    EXPECT_NO_THROW({
      ini.ReadString("S", "K", "d");
      ini.ReadBool("S", "K", true);
      ini.ReadSection("S");
    });
  }
  // With no closing bracket, "[S" does not start a section, so K is not found under S.
  WriteFileBytes(path, "[S\nK=v\n");  // an unclosed section name is no section
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
}

TEST_F(ProfileFileTest, AFolderInPlaceOfTheFileReadsAsMissingAndRefusesWrites) {
  // A folder stands where the file should be.
  std::filesystem::create_directory(path);
  TProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "K", "d"), "d");
  EXPECT_FALSE(ini.SectionExists("S"));
  EXPECT_THROW(ini.WriteString("S", "K", "v"), EProfileWrite);
}

TEST_F(ProfileFileTest, LineEndingsOfTheFileAreKept) {
  WriteFileBytes(path, "[S]\nA=1\n");
  // In a file with LF ends, the new key is added on an LF line.
  TProfileFile(path).WriteString("S", "B", "2");
  EXPECT_EQ(ReadFileBytes(path), "[S]\nA=1\nB=2\n");
  // Without a final line end, replacing the last value keeps it without one, and the CRLF of the
  // line before stays.
  WriteFileBytes(path, "[S]\r\nA=1");  // no final line end
  TProfileFile(path).WriteString("S", "A", "3");
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nA=3");
}

}  // namespace

namespace {

// Names that would be written as lines that read back under another name (or
// not at all) are refused with the write error, and the file stays as it was.
TEST_F(ProfileFileTest, NamesThatCannotBeReadBackAreRefused) {
  // Each case starts again from this content, and the file must match it after the refused write.
  const std::string before = "; kept\r\n[S]\r\nA=1\r\n";
  struct Case {
    const char* what;
    std::string section;
    std::string key;
  } cases[] = {
      {"key holding =", "S", "a=b"},
      {"key read as a comment", "S", ";Key"},
      {"key read as a section", "S", "[Evil]"},
      {"section holding ]", "a]b", "K"},
      {"key with a line break", "S", "K\nX"},
      {"section with a CR", "S\rT", "K"},
      {"key with NUL", "S", std::string("K\0", 2)},
      {"key with a blank at its end", "S", "K "},
      {"section with a blank at its start", " S", "K"},
  };
  // Each case uses a fresh object on a fresh copy, so one case's result cannot affect the next.
  for (const Case& c : cases) {
    WriteFileBytes(path, before);
    TProfileFile ini(path);
    try {
      ini.WriteString(c.section, c.key, "v");
      // ADD_FAILURE, unlike FAIL, does not leave the loop, so the file check below and the
      // remaining cases still run.
      ADD_FAILURE() << c.what << ": write should fail";
    } catch (const EProfileWrite& e) {
      EXPECT_EQ(std::string(e.what()),
                "Unable to write to " + std::filesystem::path(path).lexically_normal().string())
          << c.what;
    }
    EXPECT_EQ(ReadFileBytes(path), before) << c.what;
  }
  // Names that look odd but read back are written.
  TProfileFile ini(path);
  // Brackets inside names, a semicolon inside a key, Cyrillic names and an inner blank all survive
  // a write and read back unchanged.
  for (const auto& [section, key] : std::vector<std::pair<std::string, std::string>>{
           {"a[b", "k]"}, {"S", "x;y"}, {"Имя", "Ключ"}, {"S", "a b"}}) {
    ini.WriteString(section, key, "ok");
    EXPECT_EQ(ini.ReadString(section, key, ""), "ok") << section << "/" << key;
  }
}

// A file with lone CRs as line ends reads line by line, and a write keeps
// its line ends instead of adding another copy of the section.
TEST_F(ProfileFileTest, LoneCarriageReturnsEndLines) {
  // Every line ends in a lone CR. A is replaced in place, and the added key C gets the same
  // ending.
  WriteFileBytes(path, "; note\r[S]\rA=1\rB=2\r");
  TProfileFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "B", ""), "2");
  ini.WriteString("S", "A", "3");
  ini.WriteString("S", "C", "4");
  EXPECT_EQ(ReadFileBytes(path), "; note\r[S]\rA=3\rB=2\rC=4\r");
  // CRLF, CR, LF and a last line with no ending each end a line, giving three keys in file order.
  WriteFileBytes(path, "[S]\r\nA=1\rB=2\nC=3");  // mixed: every kind ends a line
  EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"A", "B", "C"}));
}

// A UTF-16 file whose bytes are no UTF-16 text keeps them: a stray last
// byte or a lone surrogate reads as U+FFFD and no write touches the file.
// Text UTF-16 cannot hold is refused.
TEST_F(ProfileFileTest, Utf16FileThatIsNoTextIsNeverRewritten) {
  // The text ends with B=x and no line end, so whatever bytes follow extend B's value.
  const std::string head = "\xFF\xFE" + platform::Utf8ToUtf16Le("[S]\r\nA=1\r\nB=x");
  for (const std::string& bytes :
       {head + "y", head + std::string("\x00\xD8", 2) + platform::Utf8ToUtf16Le("\r\nC=3\r\n")}) {
    SCOPED_TRACE(bytes.size());
    WriteFileBytes(path, bytes);
    TProfileFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "A", ""), "1");
    // B reads as x followed by the UTF-8 bytes of the replacement character.
    EXPECT_EQ(ini.ReadString("S", "B", ""), "x\xEF\xBF\xBD");
    // Even a change to A, whose own bytes are intact, is refused, and the file's bytes stay
    // identical.
    EXPECT_THROW(ini.WriteString("S", "A", "2"), EProfileWrite);
    EXPECT_EQ(ReadFileBytes(path), bytes);
  }
  // This object is made before the file below is written; it reads and writes whatever is on disk
  // at each call.
  TProfileFile ini(path);

  WriteFileBytes(path, "\xFF\xFE" + platform::Utf8ToUtf16Le("[S]\r\n"));
  // A key with a stray \xFF byte and a value ending in a cut-off two-byte sequence are not valid
  // UTF-8, so they cannot become UTF-16 text and are refused. Valid Cyrillic text is written and
  // reads back.
  EXPECT_THROW(ini.WriteString("S", "K\xFF", "v"), EProfileWrite);
  EXPECT_THROW(ini.WriteString("S", "K", "v\xC3"), EProfileWrite);
  ini.WriteString("S", "K", "Значение");
  EXPECT_EQ(ini.ReadString("S", "K", ""), "Значение");
}

// An administrator may name the program's folder outside ASCII: the file
// under it is read, written in place and read back, and nothing appears
// beside the folder under another name.
TEST_F(ProfileFileTest, FileUnderAFolderNamedOutsideAsciiIsReadAndWritten) {
  using platform::PathFromUtf8;
  const std::string folder = dir / "Агент Тест";
  // PathFromUtf8 turns the UTF-8 name into a filesystem path, so the folder is created under the
  // name given.
  ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(folder)));
  const std::string file = folder + "/Oxbrin.ini";
  std::ofstream(PathFromUtf8(file), std::ios::binary) << "[Service]\r\nServiceName=uni\r\n";
  TProfileFile ini(file);
  EXPECT_EQ(ini.ReadString("Service", "ServiceName", "none"), "uni");
  ini.WriteString("Service", "ServiceDescription", "Описание");
  EXPECT_EQ(ini.ReadString("Service", "ServiceDescription", ""), "Описание");
  EXPECT_EQ(ini.ReadString("Service", "ServiceName", "none"), "uni");
  // Listing both folders shows the write went to the named file and created no second folder or
  // file under a differently encoded name.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(dir.path())))
    names.push_back(platform::Utf8FromPath(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Агент Тест"});
  names.clear();
  for (const auto& e : std::filesystem::directory_iterator(PathFromUtf8(folder)))
    names.push_back(platform::Utf8FromPath(e.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{"Oxbrin.ini"});
}

}  // namespace
