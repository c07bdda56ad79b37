/*
 * Formats transfer progress: ProgressLineText builds the done/total figures with rate and time
 * left, and ProgressBarText puts a bar of '#' and '.' before them when the width allows.
 */
#include "tools/oxbrin-photos/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::string ProgressLineText(std::int64_t Done, std::int64_t Total, double Elapsed) {
  std::string text = std::to_string(Done) + "/" + std::to_string(Total);
  // No rows or no time yet gives dashes and avoids a division by zero.
  if (Done <= 0 || Elapsed <= 0) return text + "  - rows/s  left -";
  const double rate = static_cast<double>(Done) / Elapsed;
  // Remaining rows are floored at 0, so Done above Total shows 00:00:00.
  const double left = static_cast<double>(std::max<std::int64_t>(Total - Done, 0)) / rate;
  const long secs = std::lround(left);
  char buf[96];
  std::snprintf(buf, sizeof buf, "  %.1f rows/s  left %02ld:%02ld:%02ld", rate, secs / 3600,
                secs / 60 % 60, secs % 60);
  return text + buf;
}

std::string ProgressBarText(std::int64_t Done, std::int64_t Total, double Elapsed, int Width) {
  const std::string figures = ProgressLineText(Done, Total, Elapsed);
  // 4 columns go to the brackets and two spaces; fewer than 5 left for the bar means the figures
  // alone, cut to Width.
  const int room = Width - static_cast<int>(figures.size()) - 4;
  if (room < 5) return figures.substr(0, static_cast<std::size_t>(std::max(Width, 0)));
  const int bar = std::min(room, 50);
  const double share = Total > 0 ? std::clamp(static_cast<double>(Done) / Total, 0.0, 1.0) : 1.0;
  const int filled = static_cast<int>(share * bar);
  return "[" + std::string(filled, '#') + std::string(bar - filled, '.') + "]  " + figures;
}
