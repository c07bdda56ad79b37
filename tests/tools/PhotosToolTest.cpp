// oxbrin-photos as a real program: its own process over a real database on
// the private server, a real storage folder beside it, output through a pipe
// or a terminal.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/TempDir.h"
#include "photos/PhotoTestSupport.h"
#include "photos/PhotoToolProcess.h"
#include "platform/ProfileFile.h"
#include "tools/oxbrin-photos/ProgressBar.h"

namespace {

// Binds a loopback socket to port 0 so the system picks a free port, reads that port back and
// closes the socket, leaving a port nothing listens on, so the tool's connection there fails.
int DeadPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Splits on '\n' with no empty entry for a trailing newline: "a\nb\n" gives {"a","b"}, "a\n\nb"
// gives {"a","","b"}, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class PhotosTool : public ::testing::Test {
 protected:
  // Oxbrin.ini in the tool's folder names the test database; count photos
  // of 500 bytes in the database state.
  void Setup(int count, int port = 0) {
    const TTestServer& s = SharedTestServer();
    // dir_ is also the folder each TToolProcess runs the tool from, which is where the tool reads
    // Oxbrin.ini.
    platform::TProfileFile ini(dir_ / "Oxbrin.ini");
    ini.WriteString("DBConnection", "Database", db_.Path());
    ini.WriteString("DBConnection", "Protocol", "TCPIP");
    ini.WriteString("DBConnection", "Server", s.Host);
    // A port of 0 means the shared server's own port.
    ini.WriteString("DBConnection", "Port", std::to_string(port ? port : s.Port));
    ini.WriteString("DBConnection", "CharacterSet", "UTF8");
    ini.WriteString("DBConnection", "UserName", s.User);
    ini.WriteString("DBConnection", "Password", s.Password);
    std::vector<std::string> photos;
    for (int i = 1; i <= count; ++i) photos.push_back(PhotoBytes(i, 500));
    SeedDatabasePhotos(*db_.Connect(), photos);
  }
  std::int64_t Count(TPhotoState state) { return CountPhotos(*db_.Connect(), state); }

  TTestDatabase db_;
  TempDir dir_;
};

TEST_F(PhotosTool, CountsAndMovesBothWaysWithPlainLinesIntoAPipe) {
  Setup(25);
  TToolProcess count(OXBRIN_PHOTOS_PATH, dir_.path(), {"count"}, false);
  EXPECT_EQ(count.Wait(), 0) << count.Err();
  EXPECT_EQ(count.Out(), "Фотографий в базе: 25\nФотографий в хранилище: 0\n");

  TToolProcess db2ls(OXBRIN_PHOTOS_PATH, dir_.path(), {"db2ls"}, false);
  EXPECT_EQ(db2ls.Wait(), 0) << db2ls.Err();
  const std::vector<std::string> lines = SplitLines(db2ls.Out());
  // One LocalStorageRoot line, 25 photo lines, three progress lines for batches ending at 10, 20
  // and 25, and the end caption.
  ASSERT_EQ(lines.size(), 1u + 25u + 3u + 1u) << db2ls.Out();
  EXPECT_EQ(lines[0], "LocalStorageRoot: ");
  EXPECT_EQ(lines[1], "1 OK");
  EXPECT_EQ(lines[10], "10 OK");
  EXPECT_EQ(lines[11].rfind("10/25  ", 0), 0u) << lines[11];  // after the first batch
  EXPECT_EQ(lines.back(), "Закончили DB2LS");
  // Into a pipe the output holds plain lines only: no carriage return from a redrawn bar.
  EXPECT_EQ(db2ls.Out().find('\r'), std::string::npos);
  EXPECT_EQ(Count(TPhotoState::Storage), 25);

  TToolProcess ls2db(OXBRIN_PHOTOS_PATH, dir_.path(), {"ls2db"}, false);
  EXPECT_EQ(ls2db.Wait(), 0) << ls2db.Err();
  EXPECT_EQ(SplitLines(ls2db.Out()).back(), "Закончили LS2DB");
  EXPECT_EQ(Count(TPhotoState::Database), 25);
}

TEST_F(PhotosTool, DrawsAProgressBarOnATerminal) {
  Setup(25);
  // The last argument asks for a terminal, so the bar is redrawn in place with '\r'.
  TToolProcess t(OXBRIN_PHOTOS_PATH, dir_.path(), {"db2ls"}, true);
  EXPECT_EQ(t.Wait(), 0) << t.Err();
  EXPECT_NE(t.Out().find("\r[##"), std::string::npos) << t.Out();
  EXPECT_NE(t.Out().find("25/25  "), std::string::npos);
  EXPECT_NE(t.Out().find("rows/s  left "), std::string::npos);
  EXPECT_NE(t.Out().find("Закончили DB2LS"), std::string::npos);
}

TEST_F(PhotosTool, FailuresGiveTheirExitCode) {
  // The dead port makes every database command fail to connect, while a bad command line exits 2
  // before any connection is tried.
  Setup(3, DeadPort());
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
    std::string out;
  } cases[] = {
      {{}, 2, "usage: oxbrin-photos", ""},
      {{"move"}, 2, "usage: oxbrin-photos", ""},
      {{"count", "extra"}, 2, "usage: oxbrin-photos", ""},
      {{"count"}, 1, "oxbrin-photos: Нет подключения к базе данных\n", ""},
      {{"db2ls"}, 1, "oxbrin-photos: Нет подключения к базе данных\n", "Закончили DB2LS\n"},
  };
  // count writes nothing to out on failure because both counts are read before any output; db2ls
  // still writes its end caption before the error.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.empty() ? "(none)" : k.args[0]);
    TToolProcess t(OXBRIN_PHOTOS_PATH, dir_.path(), k.args, false);
    EXPECT_EQ(t.Wait(), k.code);
    EXPECT_NE(t.Err().find(k.err), std::string::npos) << t.Err();
    EXPECT_EQ(t.Out(), k.out);
  }
}

// Ctrl-C ends a transfer after its current batch: whole batches moved, each
// row in one state, exit code 130.
TEST_F(PhotosTool, InterruptStopsAfterTheCurrentBatch) {
  Setup(300);
  TToolProcess t(OXBRIN_PHOTOS_PATH, dir_.path(), {"db2ls"}, false);
  // Waiting for the first batch's progress line makes sure the transfer is under way before the
  // signal.
  ASSERT_TRUE(t.ReadUntil("10/300  "));
  t.Signal(SIGINT);
  EXPECT_EQ(t.Wait(), 130) << t.Err();
  EXPECT_EQ(SplitLines(t.Out()).back(), "Закончили DB2LS");
  const std::int64_t moved = Count(TPhotoState::Storage);
  // A multiple of 10 shows only whole batches moved; a sum of 300 shows no row lost or counted in
  // both states.
  EXPECT_EQ(moved % 10, 0);
  EXPECT_LT(moved, 300);
  EXPECT_EQ(moved + Count(TPhotoState::Database), 300);
}

TEST(PhotosProgressText, FiguresAndBar) {
  const struct {
    std::int64_t done, total;
    double elapsed;
    const char* line;
  } cases[] = {
      {0, 10, 0.0, "0/10  - rows/s  left -"},
      {5, 10, 2.0, "5/10  2.5 rows/s  left 00:00:02"},
      {10, 10, 4.0, "10/10  2.5 rows/s  left 00:00:00"},
      {1, 7201, 1.0, "1/7201  1.0 rows/s  left 02:00:00"},
  };
  // 5 rows in 2 s is 2.5 rows/s, and 5 left at that rate take 2 s; 1 row in 1 s leaves 7200 s,
  // shown as 02:00:00.
  for (const auto& k : cases) EXPECT_EQ(ProgressLineText(k.done, k.total, k.elapsed), k.line);
  // These figures are 31 characters, so at width 80 the bar gets 45 columns, 22 of them '#', and
  // the line is exactly 80.
  const std::string bar = ProgressBarText(5, 10, 2.0, 80);
  EXPECT_LE(bar.size(), 80u);
  EXPECT_EQ(bar.rfind("[#", 0), 0u);
  EXPECT_NE(bar.find("#."), std::string::npos);
  // At width 20 there is no room for a bar, so the figures alone are cut to 20 characters.
  EXPECT_EQ(ProgressBarText(5, 10, 2.0, 20), ProgressLineText(5, 10, 2.0).substr(0, 20));
}

}  // namespace
