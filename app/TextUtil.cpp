/*
 * Reads a line edit's text as UTF-8, trimmed with TrimText.
 */
#include "app/TextUtil.h"

#include <QLineEdit>

std::string TrimmedText(const QLineEdit* edit) { return TrimText(FromQ(edit->text())); }
