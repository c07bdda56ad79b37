// photo_faults: photos moved by the real oxbrin-photos between a real
// database and a real storage folder while faults hit them, then checked.
//
//   photo_faults [--runs N] [--photos N] [--seed S] [--tool PATH]
//
// Every run seeds fresh photos (some of them identical), takes their MD5
// digests, then does DB2LS under one fault and LS2DB under another. A fault
// strikes at a random point of the transfer: after a random number of
// batches and a random pause, the private server is killed (SIGKILL), or the
// storage's file system is made read-only, or the transferring process is
// killed (SIGKILL). The fault is then undone (server started again on its
// port, file system writable again) and the transfer is run again to its
// end. After every transfer each row is checked: exactly one of the two
// states; in the storage state its file exists and has the MD5 its
// identifier names; and its bytes have the digest taken before the first
// transfer. A failed check is a loss. Files no row points at are orphans:
// counted and reported, not losses.
//
// Each run is told on standard error: the faults, the transfers' exit codes
// (-1 killed; 1000 + code for one that had ended before its fault) and the
// orphans it left.
//
// Needs root (the storage folder is a tmpfs mounted for the run; it is
// unmounted at the end, also after a failure). Prints one line:
//   photo_faults: runs=R rows_checked=C losses=L orphans=O
// and exits 0 only when there was no loss and every rerun ended cleanly.
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "db/TestDatabase.h"
#include "photos/PhotoTestSupport.h"
#include "photos/PhotoToolProcess.h"
#include "platform/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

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

enum class TFault { ServerKilled, StorageReadOnly, ToolKilled };
const char* FaultName(TFault f) {
  switch (f) {
    case TFault::ServerKilled:
      return "server killed";
    case TFault::StorageReadOnly:
      return "storage read-only";
    case TFault::ToolKilled:
      return "transfer killed";
  }
  return "?";
}

struct TOptions {
  int runs = 5;
  int photos = 100;
  unsigned seed = 0;
  std::string tool = OXBRIN_PHOTOS_PATH;
};

struct TTally {
  std::int64_t rows_checked = 0;
  std::int64_t losses = 0;
  std::int64_t orphans = 0;
  int failed_reruns = 0;
  int hung = 0;
  int faults = 0;
  int missed = 0;  // the transfer had ended before its fault came
};

// The storage folder on a tmpfs of its own, so that it can be made
// read-only and writable again; unmounted when the object goes.
class TStorageMount {
 public:
  explicit TStorageMount(std::string dir) : dir_(std::move(dir)) {
    fs::create_directories(dir_);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=256m") != 0)
      throw std::runtime_error("cannot mount a tmpfs on " + dir_ + ": " + std::strerror(errno));
  }
  ~TStorageMount() {
    Writable(true);
    ::umount2(dir_.c_str(), MNT_DETACH);
  }
  // A remount to read-only is refused while a file is open for writing:
  // tried again until it holds (at most about a second).
  bool Writable(bool on) {
    for (int i = 0; i < 1000; ++i) {
      if (::mount(nullptr, dir_.c_str(), nullptr, MS_REMOUNT | (on ? 0 : MS_RDONLY), "size=256m") ==
          0)
        return true;
      if (errno != EBUSY) break;
      ::usleep(1000);
    }
    std::cerr << "remount of " << dir_ << (on ? " writable" : " read-only")
              << " failed: " << std::strerror(errno) << "\n";
    return false;
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

class TFaultRuns {
 public:
  TFaultRuns(const TOptions& o)
      : o_(o), rng_(o.seed), db_(server_.Server()), storage_(folder_ / "LocalStorage") {
    WriteIni();
  }

  void Run(int index) {
    SeedPhotos();
    // Every pair of faults comes once in nine runs.
    const TFault first = static_cast<TFault>(index % 3);
    const TFault second = static_cast<TFault>(index / 3 % 3);
    Transfer("db2ls", first);
    Transfer("ls2db", second);
    // Whatever the storage still holds is an orphan: every row is back.
    const std::int64_t orphans = CountOrphans();
    tally_.orphans += orphans;
    std::cerr << "run " << index + 1 << ": db2ls under '" << FaultName(first) << "' (exit "
              << exits_[0] << "), ls2db under '" << FaultName(second) << "' (exit " << exits_[1]
              << "), orphans " << orphans << "\n";
  }

  const TTally& Tally() const { return tally_; }

 private:
  void WriteIni() {
    const TTestServer& s = server_.Server();
    platform::TProfileFile ini(folder_ / "Oxbrin.ini");
    ini.WriteString("DBConnection", "Database", db_.Path());
    ini.WriteString("DBConnection", "Protocol", "TCPIP");
    ini.WriteString("DBConnection", "Server", s.Host);
    ini.WriteString("DBConnection", "Port", std::to_string(s.Port));
    ini.WriteString("DBConnection", "CharacterSet", "UTF8");
    ini.WriteString("DBConnection", "UserName", s.User);
    ini.WriteString("DBConnection", "Password", s.Password);
  }

  // Fresh rows 1..photos in the database state, every seventh a copy of an
  // earlier one; an empty storage.
  void SeedPhotos() {
    for (const auto& e : fs::directory_iterator(storage_.Dir())) fs::remove_all(e.path());
    auto c = db_.Connect();
    c->ExecuteSQL("delete from DOC_ORDER_SERV_PHOTOS", {}, false);
    c->Commit();
    std::vector<std::string> photos;
    digests_.clear();
    for (int i = 0; i < o_.photos; ++i) {
      if (i % 7 == 6) {
        photos.push_back(photos[rng_() % photos.size()]);
      } else {
        photos.push_back(
            PhotoBytes(static_cast<int>(rng_() % 1000000), 2048 + rng_() % (38 * 1024)));
      }
      digests_[i + 1] = Md5Of(photos.back());
    }
    SeedDatabasePhotos(*c, photos);
  }

  void Transfer(const std::string& command, TFault fault) {
    {
      TToolProcess tool(o_.tool, folder_.path(), {command}, false);
      // After a random number of batches (the tool prints a line after
      // each), and a random pause inside the next one.
      const int batches = static_cast<int>(rng_() % ((o_.photos + 9) / 10));
      std::string line;
      for (int seen = 0; seen < batches && tool.ReadLine(line, 60000);) {
        if (line.find(" rows/s") != std::string::npos) ++seen;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(rng_() % 40000));
      int code = 0;
      ++tally_.faults;
      // A transfer that had ended (its end caption printed) before the
      // fault came is counted, not hidden.
      const bool exited = tool.WaitFor(0, code);
      while (!exited && tool.ReadLine(line, 0)) {
      }
      const bool ended = exited || tool.Out().find("Закончили") != std::string::npos;
      if (ended) ++tally_.missed;
      if (!ended || fault != TFault::ToolKilled) Strike(fault, tool);
      if (!exited && !tool.WaitFor(120000, code)) {
        ++tally_.hung;
        std::cerr << command << " under '" << FaultName(fault) << "' did not end in 120 s\n";
      }
      Undo(fault);
      exits_[command == "db2ls" ? 0 : 1] = ended ? 1000 + code : code;
    }
    Check(command + " after '" + FaultName(fault) + "'");

    TToolProcess rerun(o_.tool, folder_.path(), {command}, false);
    int code = 0;
    if (!rerun.WaitFor(300000, code) || code != 0) {
      ++tally_.failed_reruns;
      std::cerr << command << " rerun ended with " << code << ": " << rerun.Err() << "\n";
    }
    Check(command + " rerun");
  }

  void Strike(TFault fault, TToolProcess& tool) {
    switch (fault) {
      case TFault::ServerKilled:
        // At once: the script's own kill takes longer than a batch.
        ::kill(ServerPid(), SIGKILL);
        server_.Kill();
        break;
      case TFault::StorageReadOnly:
        storage_.Writable(false);
        break;
      case TFault::ToolKilled:
        tool.Signal(SIGKILL);
        break;
    }
  }
  void Undo(TFault fault) {
    if (fault == TFault::ServerKilled) server_.Start();
    if (fault == TFault::StorageReadOnly) storage_.Writable(true);
  }

  pid_t ServerPid() const {
    for (const std::string& line :
         SplitLines(ReadFileBytes(server_.Server().StateDir + "/server.env")))
      if (line.rfind("FB_PID=", 0) == 0) return static_cast<pid_t>(std::atoi(line.c_str() + 7));
    throw std::runtime_error("no FB_PID in the server's state file");
  }

  std::string StoredFile(const std::string& id) const {
    return storage_.Dir() + "/" + id.substr(0, 2) + "/" + id;
  }

  void Check(const std::string& when) {
    auto rows = ReadPhotoRows(*db_.Connect());
    for (const auto& [id, digest] : digests_) {
      ++tally_.rows_checked;
      const TPhotoRow& r = rows[id];
      std::string problem;
      if (r.HasNormal && !r.HasChecksum) {
        if (Md5Of(r.Normal) != digest) problem = "bytes in the database differ";
      } else if (!r.HasNormal && r.HasChecksum) {
        const std::string path = StoredFile(r.Checksum);
        if (!fs::exists(path)) {
          problem = "file " + r.Checksum + " missing";
        } else {
          const std::string md5 = Md5Of(ReadFileBytes(path));
          if (md5 != r.Checksum.substr(0, 32))
            problem = "file " + r.Checksum + " has MD5 " + md5;
          else if (md5 != digest)
            problem = "file " + r.Checksum + " holds another photo";
        }
      } else {
        problem = r.HasNormal ? "in both states" : "in neither state";
      }
      if (!problem.empty()) {
        ++tally_.losses;
        std::cerr << "LOSS (" << when << ") row " << id << ": " << problem << "\n";
      }
    }
  }

  std::int64_t CountOrphans() {
    std::set<std::string> referenced;
    for (const auto& [id, r] : ReadPhotoRows(*db_.Connect()))
      if (r.HasChecksum) referenced.insert(r.Checksum);
    std::int64_t orphans = 0;
    for (const auto& e : fs::recursive_directory_iterator(storage_.Dir())) {
      if (e.is_regular_file() && !referenced.count(e.path().filename().string())) ++orphans;
    }
    return orphans;
  }

  TOptions o_;
  std::mt19937 rng_;
  TOwnTestServer server_;
  TTestDatabase db_;
  TempDir folder_;
  TStorageMount storage_;
  std::map<std::int64_t, std::string> digests_;
  TTally tally_;
  int exits_[2] = {};  // of the last transfer under a fault each way
};

}  // namespace

int main(int argc, char** argv) {
  TOptions o;
  o.seed = static_cast<unsigned>(std::random_device{}());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i];
    if (k == "--runs")
      o.runs = std::atoi(argv[i + 1]);
    else if (k == "--photos")
      o.photos = std::atoi(argv[i + 1]);
    else if (k == "--seed")
      o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    else if (k == "--tool")
      o.tool = argv[i + 1];
    else {
      std::cerr << "usage: photo_faults [--runs N] [--photos N] [--seed S] [--tool PATH]\n";
      return 2;
    }
  }
  std::cout << "photo_faults: seed=" << o.seed << " photos=" << o.photos << "\n" << std::flush;
  try {
    TFaultRuns runs(o);
    for (int i = 0; i < o.runs; ++i) runs.Run(i);
    const TTally& t = runs.Tally();
    std::cout << "photo_faults: runs=" << o.runs << " rows_checked=" << t.rows_checked
              << " losses=" << t.losses << " orphans=" << t.orphans << "\n";
    std::cerr << "photo_faults: faults=" << t.faults << " after_the_end=" << t.missed << "\n";
    if (t.failed_reruns || t.hung)
      std::cout << "photo_faults: failed_reruns=" << t.failed_reruns << " hung=" << t.hung << "\n";
    return t.losses == 0 && t.failed_reruns == 0 && t.hung == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "photo_faults: " << e.what() << "\n";
    return 1;
  }
}
