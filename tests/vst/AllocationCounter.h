// Counting the heap calls of a test program and everything it loads (AllocationCounter.cpp
// replaces malloc and operator new; not for the sanitizer builds, which bring their own).
#pragma once

namespace alloccount {

// Counting on, from zero.
void Start();
// Counting off; answers the calls counted since Start.
long Stop();
// One new and one delete, for a check that the counter sees them (two calls).
void NewAndDelete();

}  // namespace alloccount
