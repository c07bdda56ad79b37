// The reference of startup_bench: a bare Qt window of the same size with one
// label, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include "app/StartupProbe.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Bare window");
  window.setFixedSize(718, 530);
  QLabel label("Bare window", &window);
  label.move(16, 16);
  InstallStartupProbe(&window);
  window.show();
  return app.exec();
}
