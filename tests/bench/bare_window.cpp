// The floor of the picker's start-up: a Qt application that shows one empty
// window of the picker's title and size, and nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vantrosa Print Setup"));
  window.resize(550, 400);
  window.show();
  return QApplication::exec();
}
