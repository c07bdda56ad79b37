// log_bench: what a logged line costs the caller, and how many lines a second
// reach their file, for our engine (TLog) and for spdlog's async logger in
// the same run with the same text.
//
// Engines:
//   oxbrin           TLog: queue of 64, one writer, every line written to the
//                    operating system before the writer waits again.
//   spdlog_flush     spdlog async logger over one file sink with flush_on(trace):
//                    every line reaches the operating system (the same
//                    durability as ours).
//   spdlog_buffered  the same without the flush (spdlog's default buffering).
//
// Caller cost: bursts of 32 lines, each call timed alone, the queue drained
// between bursts (the way a program logs: a few lines at a time). Reported as
// median and 99th percentile in ns.
// Throughput: 1 and 4 producer threads write as fast as they can; the time
// runs until the last line was handed to the operating system.
//
// Last line: log_bench: caller_p50_ratio=X throughput_ratio=Y, both ours over
// spdlog_flush; the throughput ratio is the smaller of the 1- and 4-thread
// ratios.
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "log/LogUnit.h"

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

const std::string kText = "Заказ 123456: статус службы SERVICE_RUNNING, фото 3 из 10 перенесено";
constexpr int kBurst = 32;
constexpr int kBursts = 600;
constexpr int kThroughputLines = 200000;

class Ours {
 public:
  explicit Ours(const std::string& dir) : log_(dir + "/", "bench") {}
  static const char* Name() { return "oxbrin"; }
  void Write(const std::string& t) { log_.WriteLog(t, "Bench"); }
  void Drain() {
    while (log_.QueueLength() > 0) std::this_thread::yield();
  }
  // Returns once `lines` lines reached their file.
  void Finish(std::uint64_t lines) {
    while (log_.LinesWritten() < lines) std::this_thread::yield();
  }

 private:
  TLog log_;
};

class Spdlog {
 public:
  Spdlog(const std::string& dir, bool flush_every_line)
      : flush_(flush_every_line),
        pool_(std::make_shared<spdlog::details::thread_pool>(8192, 1)),
        log_(std::make_shared<spdlog::async_logger>(
            "bench", std::make_shared<spdlog::sinks::basic_file_sink_mt>(dir + "/spdlog.txt", true),
            pool_, spdlog::async_overflow_policy::block)) {
    log_->set_pattern("%d.%m.%Y %H:%M:%S:%e %v");
    if (flush_) log_->flush_on(spdlog::level::trace);
  }
  const char* Name() const { return flush_ ? "spdlog_flush" : "spdlog_buffered"; }
  void Write(const std::string& t) { log_->info(t); }
  void Drain() {
    while (pool_->queue_size() > 0) std::this_thread::yield();
  }
  // Everything queued is written once the pool's worker has ended.
  void Finish(std::uint64_t) {
    log_->flush();
    log_.reset();
    pool_.reset();
  }

 private:
  bool flush_;
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::logger> log_;
};

struct CallerCost {
  double p50 = 0, p99 = 0;
};

template <class E>
CallerCost MeasureCaller(E& engine) {
  std::vector<double> ns;
  ns.reserve(kBurst * kBursts);
  for (int b = 0; b < kBursts; ++b) {
    for (int i = 0; i < kBurst; ++i) {
      auto t0 = SteadyClock::now();
      engine.Write(kText);
      auto t1 = SteadyClock::now();
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    engine.Drain();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::sort(ns.begin(), ns.end());
  return {ns[ns.size() / 2], ns[ns.size() * 99 / 100]};
}

template <class E>
double MeasureThroughput(E& engine, int threads) {
  int per_thread = kThroughputLines / threads;
  auto t0 = SteadyClock::now();
  std::vector<std::thread> producers;
  for (int t = 0; t < threads; ++t) {
    producers.emplace_back([&] {
      for (int i = 0; i < per_thread; ++i) engine.Write(kText);
    });
  }
  for (auto& p : producers) p.join();
  engine.Finish(static_cast<std::uint64_t>(per_thread) * threads);
  double secs = std::chrono::duration<double>(SteadyClock::now() - t0).count();
  return per_thread * threads / secs;
}

struct Result {
  std::string name;
  CallerCost cost;
  double tput1 = 0, tput4 = 0;
};

template <class Make>
Result Run(const fs::path& root, const std::string& name, Make make) {
  Result r;
  r.name = name;
  auto fresh = [&](const std::string& tag) {
    fs::path d = root / (name + "-" + tag);
    fs::create_directories(d);
    return d.string();
  };
  {
    auto e = make(fresh("cost"));
    r.cost = MeasureCaller(*e);
    e->Finish(static_cast<std::uint64_t>(kBurst) * kBursts);
  }
  {
    auto e = make(fresh("t1"));
    r.tput1 = MeasureThroughput(*e, 1);
  }
  {
    auto e = make(fresh("t4"));
    r.tput4 = MeasureThroughput(*e, 4);
  }
  std::printf(
      "%-16s caller_p50_ns=%8.0f caller_p99_ns=%8.0f lines_per_s_1=%10.0f lines_per_s_4=%10.0f\n",
      name.c_str(), r.cost.p50, r.cost.p99, r.tput1, r.tput4);
  std::fflush(stdout);
  return r;
}

}  // namespace

int main() {
  fs::path root = fs::temp_directory_path() / ("log_bench-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::printf("text: %zu bytes, bursts of %d x %d for the caller cost, %d lines for throughput\n",
              kText.size(), kBurst, kBursts, kThroughputLines);
  Result ours = Run(root, "oxbrin", [](const std::string& d) { return std::make_unique<Ours>(d); });
  Result flush = Run(root, "spdlog_flush",
                     [](const std::string& d) { return std::make_unique<Spdlog>(d, true); });
  Run(root, "spdlog_buffered",
      [](const std::string& d) { return std::make_unique<Spdlog>(d, false); });
  fs::remove_all(root);
  double cost_ratio = ours.cost.p50 / flush.cost.p50;
  double tput_ratio = std::min(ours.tput1 / flush.tput1, ours.tput4 / flush.tput4);
  std::printf("log_bench: caller_p50_ratio=%.2f throughput_ratio=%.2f\n", cost_ratio, tput_ratio);
  return 0;
}
