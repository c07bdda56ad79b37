// The storage folder of a root, the identifier and sub-name checks and the
// name masks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/DiskSpace.h"
#include "platform/ProgramFolder.h"
#include "storage/StoragePaths.h"

using storage::BareSubName;
using storage::IsSafeFileId;
using storage::MatchesMask;
using storage::StorageFolderForRoot;

TEST(StorageFolder, FromRoot) {
  platform::SetProgramFolder("/opt/oxbrin");
  struct Case {
    std::string root;
    bool emptyIsProgram;
    std::string folder;
  };
  // An empty root and %AgentPath% in any case map to the program folder. A drive or network share
  // maps to LocalStorage at that drive's or share's root.
  const Case cases[] = {
      {"", true, "/opt/oxbrin/LocalStorage/"},
      {"%AgentPath%", true, "/opt/oxbrin/LocalStorage/"},
      {"%agentpath%", true, "/opt/oxbrin/LocalStorage/"},
      {"%AGENTPATH%", false, "/opt/oxbrin/LocalStorage/"},
      {"E:\\Data\\Photos", true, "E:\\LocalStorage\\"},
      {"d:", true, "d:\\LocalStorage\\"},
      {"\\\\server\\share\\photos\\x", true, "\\\\server\\share\\LocalStorage\\"},
      // The previous root of a volume transfer: empty counts by its (empty)
      // drive.
      {"", false, "/LocalStorage/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(StorageFolderForRoot(c.root, c.emptyIsProgram), c.folder);
  }
  platform::SetProgramFolder("");
}

TEST(StorageFolder, PosixRootCountsByItsMountPoint) {
  // The root file system holds /usr/share; a missing folder counts by its
  // nearest existing parent.
  struct stat root {
  }, usr{};
  ASSERT_EQ(::stat("/", &root), 0);
  // Only checked where /usr/share lies on the root file system. The missing path counts by its
  // nearest existing parent.
  if (::stat("/usr/share", &usr) == 0 && usr.st_dev == root.st_dev) {
    EXPECT_EQ(StorageFolderForRoot("/usr/share/no/such/folder", true), "/LocalStorage/");
  }
  struct stat shm {};
  // Only checked where /dev/shm is its own mount: VolumeRoot gives the mount point.
  if (::stat("/dev/shm", &shm) == 0 && shm.st_dev != root.st_dev) {
    EXPECT_EQ(platform::VolumeRoot("/dev/shm/photos/shop"), "/dev/shm");
    EXPECT_EQ(StorageFolderForRoot("/dev/shm/photos/shop", true), "/dev/shm/LocalStorage/");
  }
  // A relative path has no volume root.
  EXPECT_EQ(platform::VolumeRoot("relative/path"), "");
}

TEST(StorageIds, SafeIdentifiers) {
  // Accepted: digests with and without a number, a single character, and dots or a space inside
  // the name.
  for (const std::string id : {"D41D8CD98F00B204E9800998ECF8427E",
                               "D41D8CD98F00B204E9800998ECF8427E_2", "A", "AB..CD", "ab cd"})
    EXPECT_TRUE(IsSafeFileId(id)) << id;
  // Refused: an empty name, a leading dot or space, either folder separator, a drive colon and
  // wildcards.
  for (const std::string id :
       {"", ".", "..", "..x", ".hidden", " ", " .", " A", "AB/CD", "AB\\CD", "C:x", "A*", "A?"})
    EXPECT_FALSE(IsSafeFileId(id)) << id;
  EXPECT_FALSE(IsSafeFileId(std::string("AB\0CD", 5)));
}

TEST(StorageIds, BareSubNames) {
  struct Case {
    std::string sub, bare;
  };
  // The folder part (either separator or a drive colon) and only the last extension are dropped,
  // so "a.b.c" gives "a.b".
  const Case cases[] = {
      {"C:\\x\\thumb.jpg", "thumb"},
      {"thumb", "thumb"},
      {"/a/b/small.png", "small"},
      {"a.b.c", "a.b"},
      {"thumb.", "thumb"},
      {"C:thumb.jpg", "thumb"},
      {".jpg", ""},
      {"", ""},
      {"C:\\x\\", ""},
      {"..", ""},
      {"...", ""},
      {"../../x.txt", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(BareSubName(c.sub), c.bare) << c.sub;
  // An embedded NUL character gives an empty name, which callers refuse.
  EXPECT_EQ(BareSubName(std::string("th\0umb", 6)), "");
}

TEST(StorageIds, Masks) {
  struct Case {
    std::string name, mask;
    bool match;
  };
  const Case cases[] = {
      {"A", "??", true},          {"AB", "??", true},
      {"ABC", "??", false},       {"Ж", "??", true},
      {"ЖЖ", "??", true},         {"ЖЖЖ", "??", false},
      {"Temp", "??", false},      {"x", "*", true},
      {"ID.thumb", "ID.*", true}, {"ID_2.thumb", "ID.*", false},
      {"IDX", "ID", false},       {"ID", "ID", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}
