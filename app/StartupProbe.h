// The start-up probe: lets a benchmark see when a window is on screen and
// close it, without a person and without a window manager.
//
// Off unless the environment variable OXBRIN_STARTUP_PROBE is set. Then,
// once the window has painted for the first time, one line
// "startup-probe: shown" goes to standard output; a line "close" read from
// standard input afterwards closes the window. Uses only Qt, so reference
// programs can compile it unchanged. Window thread only.
#pragma once

class QWidget;

void InstallStartupProbe(QWidget* window);
