// Loading the Tahoma-metric face of fonts-wine.
#include "app/WindowFont.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSet>

int LoadWindowFont(const QString& folder) {
  // Paths already added; a repeat call with the same folder skips them.
  static QSet<QString> loaded;  // window thread only
  int added = 0;
  for (const char* name : {"tahoma.ttf", "tahomabd.ttf"}) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    if (loaded.contains(path) || !QFileInfo(path).isFile()) continue;
    // A negative id means Qt could not add the file; it stays unrecorded, so a later call tries it
    // again.
    if (QFontDatabase::addApplicationFont(path) < 0) continue;
    loaded.insert(path);
    ++added;
  }
  return added;
}
