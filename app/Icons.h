// The window's icons, drawn at the size they are shown in.
//
// Simple glyphs painted with QPainter at exactly the requested size: nothing
// is decoded or scaled when the window opens. The disabled look is derived
// by Qt. Window thread only (QPixmap).
#pragma once

#include <QIcon>

enum class TIconKind {
  Save,        // a floppy disk
  AutoConfig,  // a check mark
  Defaults,    // an arrow turning back
  Install,     // an arrow into a tray
  Remove,      // a waste bin
  Run,         // a play triangle
  Stop,        // a square
  Restart,     // a circular arrow
  Help,        // a question mark in a circle
  Folder,      // a folder
};

QIcon DrawnIcon(TIconKind kind, int size);
