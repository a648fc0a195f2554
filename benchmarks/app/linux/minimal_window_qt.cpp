// The least Qt Widgets program with one window, of the camera window's size: the baseline
// that the start-up benchmark measures the program against.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.resize(640, 528);
  window.show();
  return QApplication::exec();
}
