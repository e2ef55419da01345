#pragma once
// How often the engine's allocator hands freed memory back to the system.
//
// The allocator in the engine's JavaScript library returns free pages from a
// thread of its own, which wakes every 100 ms for as long as anything was
// freed in the last ten seconds. In an open class the page repaints every
// second or so, and each repaint frees something, so that thread never
// sleeps: ten wake-ups a second in each of the window and web processes, and
// in the web process about a fifth of what an idle class costs. Once a second
// wakes it a tenth as often; freed memory goes back to the system up to a
// second later. The period is a variable the library exports; where it does
// not (another allocator, a build without it) nothing changes. Called once in
// the window process and once in each web process (by the web extension),
// before any page loads.
#include <dlfcn.h>

#include <atomic>

namespace tvr::gtk {

inline constexpr double kAllocatorScavengePeriodMs = 1000;

// Lengthens the allocator's period to kAllocatorScavengePeriodMs (a longer
// one is kept). False where the library has no such setting.
inline bool slowAllocatorScavenger() {
    void* symbol = dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds");
    if (!symbol) return false;
    // The allocator's thread may be reading it meanwhile.
    std::atomic_ref<double> period(*static_cast<double*>(symbol));
    if (period.load() < kAllocatorScavengePeriodMs) period.store(kAllocatorScavengePeriodMs);
    return true;
}

}  // namespace tvr::gtk
