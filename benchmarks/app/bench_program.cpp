#include "benchmarks/app/bench_program.h"

#include <cstdio>
#include <exception>

#include "capture/device/capture_device_manager.h"
#include "imaging/codecs/register_codecs.h"
#include "runtime/application.h"
#include "runtime/program.h"

namespace bench {

bool PumpUntil(const std::function<bool()>& done, Clock::duration limit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until)
      return false;
    runtime::Application->HandleMessage();
  }
  return true;
}

int RunBenchProgram(const std::function<std::unique_ptr<runtime::TPlatform>()>& create_platform,
                    const char* name, const std::function<int()>& body) {
  int status = 1;
  const int program_status = runtime::RunProgram(
      create_platform,
      [&] {
        try {
          status = body();
        } catch (const std::exception& e) {
          std::printf("%s: %s\n", name, e.what());
          status = 1;
        }
      },
      {{"bitmap codecs", imaging::RegisterBitmapCodecs, imaging::UnregisterBitmapCodecs},
       {"capture devices", {}, capture::TCaptureDeviceManager::UnInitialize}});
  return status != 0 ? status : program_status;
}

}  // namespace bench
