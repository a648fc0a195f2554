// The least Qt Widgets program with one window, of the camera window's size: the baseline
// that the start-up benchmark measures the program against. With --label the window also shows
// one line of text (a label in the application's font), as every window with text pays for
// the toolkit's fonts and text layout.
#include <QApplication>
#include <QLabel>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.resize(640, 528);
  if (argc > 1 && std::strcmp(argv[1], "--label") == 0) {
    auto* label = new QLabel("Select camera", &window);
    label->move(408, 418);
  }
  window.show();
  return QApplication::exec();
}
