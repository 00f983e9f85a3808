// The program's entry. Until the main window exists the program shows a plain window with its
// title and ends when it is closed.
#include <QApplication>
#include <QWidget>

#include "platform/ui/QtUi.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  mq::InstallQtUi();
  QWidget w;
  w.setWindowTitle("marrowquill");
  w.resize(480, 320);
  w.show();
  return app.exec();
}
