// One case of the real-time benchmark: one format's host at one rate and block size, its audio
// thread playing in real time for a few seconds while the main thread performs one action
// every few milliseconds, every process call timed.
#pragma once

#include <functional>

#include "RtHost.h"

namespace rt {

struct Case {
  Format format;
  double rate;
  int frames;
  Action action;
  double seconds;
};

// The audio thread's scheduling.
struct Scheduling {
  bool fifo = false;  // SCHED_FIFO (else the normal scheduler)
  int priority = 0;
  int cpu = -1;       // the CPU it is pinned to, or -1
  char why[96] = "";  // why SCHED_FIFO was refused
};

// Pins the calling thread to the last CPU it may run on and asks for SCHED_FIFO; keeps the
// normal scheduler when the system refuses.
Scheduling MakeRealtime();

// What a case measured; plain data, as it crosses a pipe from the process that ran it.
struct Outcome {
  int calls = 0;           // process calls timed
  double median = 0.0;     // the median call's duration over its period
  double worst = 0.0;      // the longest duration over its period
  double longestUs = 0.0;  // the longest call
  int late = 0;            // calls that ended after the end of their period
  Scheduling scheduling;
  char error[256] = "";
};

// Runs the case in this process: the host made, the audio thread started, 0.2 s of playing to
// settle, then the measured seconds with the action, then everything stopped. report gets the
// outcome once, before the instance and its module go (or the error that stopped the case).
void RunCase(const Case& c, const std::function<void(const Outcome&)>& report);

}  // namespace rt
