// Morvanta, the desktop program of the Tavrin fab simulator.
#include <QApplication>

#include "main_window.h"

int main(int argc, char *argv[]) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Morvanta"));
  QApplication::setApplicationDisplayName(QStringLiteral("Morvanta"));
  morvanta::TForm1 main_window(QApplication::applicationDirPath());
  main_window.show();
  return QApplication::exec();
}
