// switch_bench: how long the agent's debug-log switch request takes while
// 50 clients trickle their request headers, one byte every second each
// (often enough that the agent's 2 s read time-out never drops them, so all
// 50 hold a worker the whole time), over loopback.
//
// idle: the switch request (connect, GET /DebugLog?Enable=..., answer) with
// no other client, the reference of the same run; 20 requests, median.
// slow50: the same with 50 trickling clients connected; median and worst of
// 20 requests.
// defaults: the library's own limits (8 workers, 5 s per read, 5 requests
// per connection) with the same 50 clients: one request, given up after
// 10 s.
//
// Last line: switch_bench: idle_ms=X slow50_ms=Y slow50_worst_ms=Z ratio=Y/X defaults_ms=W
// (defaults_ms=-1 when the request was not answered within 10 s).
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "agent/DebugLogServer.h"
#include "agent/SlowClients.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// One switch request; its time in milliseconds, -1 when it failed.
double SwitchMs(int port, bool on, std::chrono::seconds give_up) {
  auto start = Clock::now();
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(give_up);
  client.set_read_timeout(give_up);
  auto res = client.Get(std::string("/DebugLog?Enable=") + (on ? "true" : "false"));
  if (!res || res->status != 200) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<double> Switches(int port, int n) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) ms.push_back(SwitchMs(port, i % 2 == 0, 30s));
  std::sort(ms.begin(), ms.end());
  return ms;
}

}  // namespace

int main() {
  constexpr int kSlow = 50, kRequests = 20;
  const auto gap = 1000ms;

  TDebugLogServer agent;
  const int port = FreePort();
  if (!agent.Start("127.0.0.1", port)) {
    std::fprintf(stderr, "switch_bench: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::vector<double> idle = Switches(port, kRequests);
  std::vector<double> slow;
  {
    TSlowClients clients(port, kSlow, gap);
    if (!clients.Connected() || !clients.WaitRounds(2)) {
      std::fprintf(stderr, "switch_bench: slow clients could not connect\n");
      return 1;
    }
    slow = Switches(port, kRequests);
    std::printf("slow50: %d of %d trickling clients closed by the agent meanwhile\n",
                clients.ClosedByServer(), kSlow);
  }
  agent.Stop();

  TDebugLogServerLimits defaults;
  defaults.ReadTimeout = 5000ms;
  defaults.Workers = 8;
  defaults.KeepAliveRequests = 5;
  TDebugLogServer library(defaults);
  const int port2 = FreePort();
  if (!library.Start("127.0.0.1", port2)) return 1;
  double with_defaults = -1;
  {
    TSlowClients clients(port2, kSlow, gap);
    clients.WaitRounds(2);
    with_defaults = SwitchMs(port2, true, 10s);
  }
  library.Stop();

  for (double v : idle)
    if (v < 0) return 1;
  for (double v : slow)
    if (v < 0) return 1;
  const double idle_ms = idle[idle.size() / 2];
  const double slow_ms = slow[slow.size() / 2];
  std::printf("idle: median %.2f ms; slow50: median %.2f ms, worst %.2f ms\n", idle_ms, slow_ms,
              slow.back());
  std::printf(
      "switch_bench: idle_ms=%.2f slow50_ms=%.2f slow50_worst_ms=%.2f ratio=%.2f "
      "defaults_ms=%.0f\n",
      idle_ms, slow_ms, slow.back(), slow_ms / idle_ms, with_defaults);
  return 0;
}
