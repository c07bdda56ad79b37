// ProgressBar: the texts oxbrin-photos shows while a transfer runs.
//
// ProgressBarText draws one terminal line of at most Width columns:
//   "[#####.....]  120/1000  35.2 rows/s  left 00:00:25"
// The bar shrinks to fit; rate and time left are "-" until a row has moved
// and time has passed. ProgressLineText is the same figures without the
// bar, for output that is not a terminal. Pure functions of their
// arguments (Elapsed: seconds since the run's first batch began).
#pragma once

#include <cstdint>
#include <string>

std::string ProgressLineText(std::int64_t Done, std::int64_t Total, double Elapsed);
std::string ProgressBarText(std::int64_t Done, std::int64_t Total, double Elapsed, int Width);
