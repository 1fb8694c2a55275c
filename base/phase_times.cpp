/*
 * Accumulates seconds and entry counts per phase in global arrays and prints them. Each of the two
 * sets of phases has its own clock, holding the running phase and since when; every Enter, Leave
 * or Switch first charges the elapsed time to the running phase, then changes it. Enter hands back
 * the phase it displaced and Leave restores it, so nested timers must end in reverse order.
 */
#include "base/phase_times.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace kx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPhases = int(Phase::kCount);
double g_seconds[kPhases] = {};
uint64_t g_entries[kPhases] = {};

// The clock of each set of phases: the phase it runs for (-1 for none) and
// since when.
struct SetClock {
  int current = -1;
  Clock::time_point since;
};
SetClock g_sets[2];
Clock::time_point g_start = Clock::now();

// Phases from kRenameCopy on form the run set; the earlier ones form the engine set.
SetClock& SetOf(int p) { return g_sets[p >= int(Phase::kRenameCopy) ? 1 : 0]; }

// Gives the time since the set's last change to its running phase.
void Charge(SetClock& c, Clock::time_point now) {
  // With no phase running the time is dropped, but since still moves so it is not charged later.
  if (c.current >= 0) g_seconds[c.current] += std::chrono::duration<double>(now - c.since).count();
  c.since = now;
}

// After what the program printed (standard output is flushed only after the
// exit handlers).
void PrintAtExit() {
  // Flushes the program's own output first so the figures come after it.
  std::fflush(stdout);
  PrintPhaseTimes(stderr);
}

}  // namespace

namespace phase_detail {

bool g_on = false;

void Enter(Phase p, int* outer) {
  SetClock& c = SetOf(int(p));
  Charge(c, Clock::now());
  *outer = c.current;
  c.current = int(p);
  // Counted on each entry and each Switch, not on Leave.
  ++g_entries[c.current];
}

void Leave(Phase p, int outer) {
  SetClock& c = SetOf(int(p));
  Charge(c, Clock::now());
  c.current = outer;
}

void Switch(Phase from, Phase to) {
  SetClock& c = SetOf(int(from));
  Charge(c, Clock::now());
  c.current = int(to);
  ++g_entries[c.current];
}

}  // namespace phase_detail

const char* PhaseName(Phase p) {
  switch (p) {
    case Phase::kReadRecords: return "reading records";
    case Phase::kWriteRecords: return "writing records";
    case Phase::kComputeKeys: return "computing keys";
    case Phase::kSortKeys: return "sorting keys";
    case Phase::kWriteTags: return "writing tags";
    case Phase::kRenameCopy: return "rename and copy";
    case Phase::kRefillByPosition: return "refill by position";
    case Phase::kRefillByName: return "refill by name";
    case Phase::kMarking: return "marking";
    case Phase::kTagBuilds: return "tag builds";
    case Phase::kCount: break;
  }
  return "?";
}

bool StartPhaseTimesFromEnvironment() {
  const char* v = std::getenv("KX_PHASE_TIMES");
  // Only the exact value "1" turns timing on, and only then is the exit printer registered.
  if (!v || std::strcmp(v, "1") != 0) return false;
  SetPhaseTimesOn(true);
  std::atexit(PrintAtExit);
  return true;
}

void SetPhaseTimesOn(bool on) {
  // The run's time restarts only on a change from off to on.
  if (on && !phase_detail::g_on) g_start = Clock::now();
  phase_detail::g_on = on;
}

void PrintPhaseTimes(std::FILE* out) {
  const double total = std::chrono::duration<double>(Clock::now() - g_start).count();
  const int sets[3] = {0, int(Phase::kRenameCopy), kPhases};
  const char* titles[2] = {"engine", "run"};
  for (int set = 0; set < 2; ++set) {
    double in_phases = 0;
    bool title = false;
    for (int i = sets[set]; i < sets[set + 1]; ++i) {
      if (g_entries[i] == 0) continue;
      if (!title) std::fprintf(out, "phase seconds, %s (of %.3f s timed):\n", titles[set], total);
      title = true;
      in_phases += g_seconds[i];
      std::fprintf(out, "  %-20s %9.3f s  (%llu times)\n", PhaseName(Phase(i)), g_seconds[i],
                   static_cast<unsigned long long>(g_entries[i]));
    }
    // The part of the total that none of the listed phases account for.
    if (title) std::fprintf(out, "  %-20s %9.3f s\n", "in no phase of these", total - in_phases);
  }
}

}  // namespace kx
