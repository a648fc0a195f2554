// A benchmark's hook, preloaded into the program under measure (LD_PRELOAD), never linked into
// it: it counts the paints of the camera window's picture, that is every paint event the
// picture's widget receives and runs, into a counter that the benchmark reads from outside.
//
// The counter is the first 8 bytes of the file named by CAMSNAP_PAINT_COUNTER (made by the
// benchmark), mapped shared, so that reading it costs the program nothing and needs no
// cooperation. Without that variable the hook does nothing. It registers with Qt as a
// start-up routine of the application object, and filters events on the main thread only.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

namespace {

// The picture's widget class in the Qt widget set (ui/qt).
constexpr const char kPictureWidget[] = "TQtImageWidget";

class TPaintFilter final : public QObject {
 public:
  TPaintFilter(std::atomic<std::uint64_t>* counter, QObject* parent)
      : QObject(parent), counter_(counter) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        std::strstr(typeid(*watched).name(), kPictureWidget) != nullptr)
      counter_->fetch_add(1, std::memory_order_relaxed);
    return false;
  }

 private:
  std::atomic<std::uint64_t>* counter_;  // not owning: the shared mapping
};

void InstallPaintCounter() {
  const char* path = std::getenv("CAMSNAP_PAINT_COUNTER");
  if (path == nullptr || *path == '\0')
    return;
  const int fd = ::open(path, O_RDWR);
  if (fd < 0)
    return;
  void* mapping = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  if (mapping == MAP_FAILED)
    return;
  auto* counter = static_cast<std::atomic<std::uint64_t>*>(mapping);
  QCoreApplication* application = QCoreApplication::instance();
  application->installEventFilter(new TPaintFilter(counter, application));  // owned by it
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallPaintCounter)
