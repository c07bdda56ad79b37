// The window's face: Tahoma 8 pt. Debian has no Tahoma, but fonts-wine
// ships a free face with its metrics that fontconfig does not know about, so
// the program loads its two files (regular and bold) itself.
//
// LoadWindowFont(folder) adds the files of the folder that exist to the
// application's fonts and returns how many it added; a missing or unreadable
// file is skipped. Call it on the window thread once a QGuiApplication
// exists; a second call with the same folder adds nothing more. When neither
// file is there the window keeps the condensed stand-in face it names as
// Tahoma's substitute (see Layout.cpp).
#pragma once

#include <QString>

// Where fonts-wine puts its Tahoma-metric files.
inline const QString kTahomaMetricFontFolder = QStringLiteral("/usr/share/wine/fonts");

int LoadWindowFont(const QString& folder = kTahomaMetricFontFolder);
