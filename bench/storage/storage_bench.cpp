// storage_bench: Save and Load throughput of the local storage against the
// shell tools that do the same work, in the same run on the same files.
//
// Work: 200 files of 1 MiB and 2,000 files of 20 KiB of random bytes, made
// once in a scratch folder (so they sit in the page cache for every side).
//
// Ours:
//   save  TLocalStorage::Save(FilePath) for each file: read it, digest it,
//         write it under a temporary name, move it into its two-character
//         folder.
//   load  TLocalStorage::Load(FileID, Data) for each stored file into one
//         reused byte array (the form the photo transfer uses).
//
// Reference, the same work done by the standard tools:
//   save  `md5sum` over all files, then `cp` of all files into one folder.
//   load  `cat` of all stored files to /dev/null.
// The tools run batched, one process per tool for a whole set of files, not
// one per file: a process start per file would cost more than the work on a
// 20 KiB file and make any in-process code look good. Batched, the reference
// pays only its real per-file work (open, read, digest, create, copy).
//
// Durability: md5sum + cp leave the copies to the kernel's write-back, so the
// ratios compare ours with the same setting (SetFlushWrites(false)). The
// storage's default puts every file and its name on the disk before Save
// returns; that costs two journal commits per file, which no batched tool
// run pays (`sync` over a finished batch shares its commits between all
// files), so it is measured on its own and printed as the added time per
// file, not folded into the ratio.
//
// Each measure runs five rounds; the order of ours and the reference
// alternates between rounds, `sync` runs before every timed step so that
// write-back of an earlier step does not land on a later one, and the best
// round of each side counts. The ratios add up both file sets and use
// wall-clock time; the processor time of both sides is printed beside it,
// since on a shared machine the wall clock also measures the neighbours.
//
// Last line: storage_bench: save_ratio=X load_ratio=Y (ours divided by the
// reference time; lower is better).
//
// Options: --dir <scratch folder> (default: a new folder under /tmp).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/FileHandle.h"
#include "platform/ProgramFolder.h"
#include "storage/LocalStorage.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

struct FileSet {
  std::string name;
  int count;
  std::size_t size;
  std::vector<std::string> sources;
};

constexpr int kRounds = 5;

double Seconds(SteadyClock::time_point a, SteadyClock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void MakeFiles(FileSet& set, const std::string& folder, std::mt19937_64& rng) {
  fs::create_directories(folder);
  std::vector<std::uint64_t> buf(set.size / 8 + 1);
  for (int i = 0; i < set.count; ++i) {
    for (auto& w : buf) w = rng();
    std::string path = folder + "/f" + std::to_string(i);
    platform::TFileHandle f =
        platform::TFileHandle::Open(path, platform::TFileOpenMode::CreateAlways);
    f.Write(buf.data(), set.size);
    f.Close();
    set.sources.push_back(path);
  }
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string out;
  for (const auto& p : paths) out += " '" + p + "'";
  return out;
}

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "storage_bench: command failed: %.200s\n", command.c_str());
    std::exit(1);
  }
}

// Processor time (user + system) of this process or of its finished
// children.
double CpuSeconds(int who) {
  rusage r{};
  ::getrusage(who, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

struct Times {
  double save = 1e9, load = 1e9;          // wall-clock seconds
  double save_cpu = 1e9, load_cpu = 1e9;  // processor seconds
};

// Ours: every file of the set saved, then every stored file loaded.
Times OursRound(const FileSet& set, const std::string& base) {
  // A new program folder each round: Initialize with the folder it already
  // has does nothing, and the last round's folder is gone.
  static int round = 0;
  const std::string program = base + std::to_string(++round);
  fs::create_directories(program);
  platform::SetProgramFolder(program);
  TLocalStorage::Initialize("", 0, false, "");
  std::vector<std::string> ids;
  ids.reserve(set.sources.size());
  Times t;
  ::sync();
  double c = CpuSeconds(RUSAGE_SELF);
  auto a = SteadyClock::now();
  for (const auto& src : set.sources) ids.push_back(TLocalStorage::Save(fs::path(src)));
  auto b = SteadyClock::now();
  t.save = Seconds(a, b);
  t.save_cpu = CpuSeconds(RUSAGE_SELF) - c;
  storage::TBytes data;
  std::size_t total = 0;
  ::sync();
  c = CpuSeconds(RUSAGE_SELF);
  a = SteadyClock::now();
  for (const auto& id : ids) {
    TLocalStorage::Load(id, data);
    total += data.size();
  }
  b = SteadyClock::now();
  t.load = Seconds(a, b);
  t.load_cpu = CpuSeconds(RUSAGE_SELF) - c;
  if (total != set.size * set.sources.size()) {
    std::fprintf(stderr, "storage_bench: loaded %zu bytes, expected %zu\n", total,
                 set.size * set.sources.size());
    std::exit(1);
  }
  TLocalStorage::Finalize();
  fs::remove_all(program);
  return t;
}

Times ReferenceRound(const FileSet& set, const std::string& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::vector<std::string> copies;
  for (const auto& src : set.sources)
    copies.push_back(folder + "/" + fs::path(src).filename().string());
  const std::string files = Joined(set.sources);
  Times t;
  ::sync();
  double c = CpuSeconds(RUSAGE_CHILDREN);
  auto a = SteadyClock::now();
  Run("md5sum" + files + " >/dev/null");
  Run("cp" + files + " '" + folder + "/'");
  auto b = SteadyClock::now();
  t.save = Seconds(a, b);
  t.save_cpu = CpuSeconds(RUSAGE_CHILDREN) - c;
  ::sync();
  c = CpuSeconds(RUSAGE_CHILDREN);
  a = SteadyClock::now();
  Run("cat" + Joined(copies) + " >/dev/null");
  b = SteadyClock::now();
  t.load = Seconds(a, b);
  t.load_cpu = CpuSeconds(RUSAGE_CHILDREN) - c;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: storage_bench [--dir <folder>]\n");
      return 2;
    }
  }
  bool own_dir = dir.empty();
  if (own_dir) {
    std::string tmpl = (fs::temp_directory_path() / "storage_bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return 1;
    dir = tmpl;
  }

  std::mt19937_64 rng(20240601);
  std::vector<FileSet> sets = {{"1MiB", 200, 1048576, {}}, {"20KiB", 2000, 20480, {}}};
  for (auto& set : sets) MakeFiles(set, dir + "/src-" + set.name, rng);

  double ours_save = 0, ours_load = 0, ref_save = 0, ref_load = 0;
  std::printf("storage_bench: best of %d rounds, page-cache write-back on both sides\n", kRounds);
  for (const auto& set : sets) {
    Times ours, ref;
    auto take = [](Times& best, Times t) {
      if (std::getenv("STORAGE_BENCH_VERBOSE"))
        std::printf("    round: save %.3f load %.3f\n", t.save, t.load);
      best.save = std::min(best.save, t.save);
      best.load = std::min(best.load, t.load);
      best.save_cpu = std::min(best.save_cpu, t.save_cpu);
      best.load_cpu = std::min(best.load_cpu, t.load_cpu);
    };
    TLocalStorage::SetFlushWrites(false);
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) {
        take(ours, OursRound(set, dir + "/ours"));
        take(ref, ReferenceRound(set, dir + "/ref"));
      } else {
        take(ref, ReferenceRound(set, dir + "/ref"));
        take(ours, OursRound(set, dir + "/ours"));
      }
    }
    TLocalStorage::SetFlushWrites(true);
    Times flushed = OursRound(set, dir + "/ours");

    double mib = static_cast<double>(set.size) * set.count / 1048576.0;
    std::printf("  %5d x %-6s save: ours %7.3f s (%6.1f MiB/s)  md5sum+cp %7.3f s  ratio %.2f\n",
                set.count, set.name.c_str(), ours.save, mib / ours.save, ref.save,
                ours.save / ref.save);
    std::printf("  %5d x %-6s load: ours %7.3f s (%6.1f MiB/s)  cat       %7.3f s  ratio %.2f\n",
                set.count, set.name.c_str(), ours.load, mib / ours.load, ref.load,
                ours.load / ref.load);
    std::printf(
        "  %5d x %-6s processor time: save ours %.3f s, md5sum+cp %.3f s; load ours %.3f s, cat "
        "%.3f s\n",
        set.count, set.name.c_str(), ours.save_cpu, ref.save_cpu, ours.load_cpu, ref.load_cpu);
    std::printf("  %5d x %-6s save with the default flush: %7.3f s (+%.2f ms per file)\n",
                set.count, set.name.c_str(), flushed.save,
                (flushed.save - ours.save) * 1000.0 / set.count);
    ours_save += ours.save;
    ours_load += ours.load;
    ref_save += ref.save;
    ref_load += ref.load;
  }
  platform::SetProgramFolder("");
  if (own_dir) fs::remove_all(dir);
  std::printf("storage_bench: save_ratio=%.2f load_ratio=%.2f\n", ours_save / ref_save,
              ours_load / ref_load);
  return 0;
}
