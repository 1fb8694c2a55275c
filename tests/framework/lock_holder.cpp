// Holds a table for the shared-table tests from a second process:
//   kx_lock_holder TABLE shared|exclusive none|file|append|record:N SECONDS READY_FILE
// opens TABLE (path without extension), takes the lock, writes READY_FILE,
// holds everything for SECONDS (or until READY_FILE.stop appears) and ends (exit code 0; 1 when it could not
// open or lock).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/file_system.h"
#include "tables/workareas.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: kx_lock_holder TABLE shared|exclusive none|file|append|record:N SECONDS READY\n");
    return 2;
  }
  std::string table = argv[1], mode = argv[2], what = argv[3];
  double seconds = std::atof(argv[4]);
  auto& e = kx::tables::Engine();
  if (!e.Open(table, "HELD", mode == "exclusive" ? kx::tables::OpenMode::Exclusive : kx::tables::OpenMode::Shared))
    return 1;
  bool ok = true;
  if (what == "file") ok = e.LockFile();
  if (what == "append") ok = e.LockAppend();
  if (what.rfind("record:", 0) == 0) ok = e.LockRecord(static_cast<uint32_t>(std::atoi(what.c_str() + 7)));
  if (!ok) return 1;
  kx::platform::WriteWholeFile(kx::platform::DefaultFileSystem(), argv[5], "ready");
  // Holds for SECONDS, or until the test writes READY_FILE.stop.
  const std::string stop = std::string(argv[5]) + ".stop";
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end && !kx::platform::DefaultFileSystem()->Exists(stop)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  e.CloseAll();
  return 0;
}
