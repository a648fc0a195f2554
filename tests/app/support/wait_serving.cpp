#include "app/support/wait_serving.h"

namespace e2e {

bool WaitServing(const std::function<bool()>& done, std::chrono::milliseconds limit,
                 const std::function<void()>& serve) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done())
      return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    serve();
  }
}

}  // namespace e2e
