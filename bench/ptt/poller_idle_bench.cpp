// CPU time of the X11 input poller while idle, in the host process and in
// the X server answering its queries, scaled to one minute.
#include "platform/x11/x11_input_poller.h"
#include "xvfb_display.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// User and system time are added, because polling spends much of its time in socket calls.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// utime + stime of another process, from /proc/<pid>/stat.
double other_cpu_seconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The second field is the program name in parentheses and may itself hold spaces or parentheses,
  // so splitting starts after the last one. Skipping two characters lands on the state, which is
  // field 3; hence the loop counts from 3 to reach 14 and 15.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);
    if (i == 15) break;
  }
  // The kernel counts in clock ticks: at 100 ticks per second, 250 ticks are 2.5 s.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Cpu {
  double self;
  double server;
};

Cpu measure(pid_t server, double seconds) {
  const double self0 = process_cpu_seconds(), server0 = other_cpu_seconds(server);
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  return {process_cpu_seconds() - self0, other_cpu_seconds(server) - server0};
}

}  // namespace

int main() {
  const char* env = std::getenv("VP_BENCH_SECONDS");
  const double seconds = env ? std::atof(env) : 10.0;
  vp::testing::XvfbDisplay xvfb;
  if (!xvfb.running()) {
    std::printf("skipped: %s\n", xvfb.error().c_str());
    return 0;
  }
  // The poller is handed no display name, so the variable must point at the Xvfb server before it
  // starts.
  setenv("DISPLAY", xvfb.name().c_str(), 1);

  // The server's cost with no poller is taken first, to be subtracted below.
  const Cpu without = measure(xvfb.pid(), seconds);
  auto started = vp::platform::start_x11_input_poller(std::chrono::milliseconds(50));
  if (!started) {
    std::printf("skipped: the poller did not start: %s\n", started.error().c_str());
    return 0;
  }
  auto poller = std::move(started).value();
  const Cpu with = measure(xvfb.pid(), seconds);
  poller.reset();

  const double per_minute = 60.0 / seconds;
  const double self_ms = with.self * per_minute * 1000;
  const double server_ms = (with.server - without.server) * per_minute * 1000;
  std::printf("poller idle, 50 ms interval, measured over %.0f s\n", seconds);
  // A minute is 60,000 ms, so dividing by 600 gives percent: 30 ms is 0.05 %.
  std::printf("  host process CPU: %.1f ms per minute (%.3f%% of one core)\n", self_ms, self_ms / 600.0);
  std::printf("  X server CPU for its queries: %.1f ms per minute (idle server alone: %.1f)\n", server_ms,
              without.server * per_minute * 1000);
  return 0;
}
