#include "framework/shared_tables.h"

#include <chrono>
#include <thread>

namespace kx::framework {

namespace {
bool touch_mode = false;
WaitFunction& Wait() {
  static WaitFunction wait;
  return wait;
}
[[maybe_unused]] void WaitFor(double seconds) {
  if (Wait()) {
    Wait()(seconds);
  } else {
    SEGUNDOS(seconds);
  }
}
}  // namespace

bool LISTACTIL(std::optional<bool> on) {
  if (on) touch_mode = *on;
  return touch_mode;
}

void SEGUNDOS(double seconds) {
  if (seconds <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

WaitFunction SetWaitFunction(WaitFunction wait) {
  WaitFunction previous = std::move(Wait());
  Wait() = std::move(wait);
  return previous;
}

}  // namespace kx::framework
