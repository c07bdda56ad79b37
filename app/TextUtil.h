// Text helpers of the window: trimming the way the settings file and the
// input checks expect it.
//
// Pure functions; TrimmedText reads a control and so belongs to the window
// thread.
#pragma once

#include <QString>
#include <string>

#include "settings/OxbrinSettings.h"  // TrimText

class QLineEdit;

// The edit's text as UTF-8, trimmed with TrimText.
std::string TrimmedText(const QLineEdit* edit);

// UTF-8 to QString and back.
inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline std::string FromQ(const QString& s) { return s.toStdString(); }
