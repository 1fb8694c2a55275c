// Seconds spent in each phase of a long run (a refill, the update run), for
// the benchmarks. Off unless KX_PHASE_TIMES=1 is set when a program calls
// StartPhaseTimesFromEnvironment; then a PhaseTimer reads the clock when it
// starts and ends, and the figures go to stderr at exit. Off, a PhaseTimer
// costs one test of a global flag.
//
// Two sets of phases split the run's time each their own way: the steps of
// the run (the update run's, and the tag builds of any bulk refill), and the
// table engine's work (records, keys, tags) under them. Within a set, a
// timer started inside another's takes its time from the outer phase, so
// each figure is the phase's own time and the figures of a set add up to at
// most the run's time; a timer of one set leaves the other set's clock
// running.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kx {

enum class Phase : int {
  // The table engine's work.
  kReadRecords,        // reading the records a refill copies
  kWriteRecords,       // writing the appended records to the table file
  kComputeKeys,        // computing the index keys of each appended record
  kSortKeys,           // sorting the keys of a tag built in one go
  kWriteTags,          // writing the tags built in one go
  // The steps of the run.
  kRenameCopy,         // backing tables up and putting the fresh ones in place
  kRefillByPosition,   // refills that copy fields by position
  kRefillByName,       // refills that copy fields by name
  kMarking,            // marking journal records
  kTagBuilds,          // the end of a bulk refill: its last records and its tags
  kCount
};

// The name printed for `p`.
const char* PhaseName(Phase p);

namespace phase_detail {
extern bool g_on;
void Enter(Phase p, int* outer);
void Leave(Phase p, int outer);
void Switch(Phase from, Phase to);
}  // namespace phase_detail

// Turns timing on when KX_PHASE_TIMES is set to 1 and then prints the
// figures to stderr at exit. True when it is on.
bool StartPhaseTimesFromEnvironment();
// Turns timing on or off, for a program that times only a part of its run;
// the figures gathered so far stay, the run's time counts from turning on.
void SetPhaseTimesOn(bool on);
// A line per phase entered at least once (its seconds and how many times),
// under a title for each set with the run's time, and the time of the run
// in none of the set's phases.
void PrintPhaseTimes(std::FILE* out);

class PhaseTimer {
 public:
  explicit PhaseTimer(Phase p) : phase_(p) {
    if (phase_detail::g_on) [[unlikely]] {
      phase_detail::Enter(p, &outer_);
      on_ = true;
    }
  }
  ~PhaseTimer() {
    if (on_) [[unlikely]] phase_detail::Leave(phase_, outer_);
  }
  // The rest of this timer's time goes to `p` (of the same set) instead.
  void Switch(Phase p) {
    if (on_) [[unlikely]] phase_detail::Switch(phase_, p);
    phase_ = p;
  }
  PhaseTimer(const PhaseTimer&) = delete;
  PhaseTimer& operator=(const PhaseTimer&) = delete;

 private:
  Phase phase_;
  bool on_ = false;
  int outer_ = -1;
};

}  // namespace kx
