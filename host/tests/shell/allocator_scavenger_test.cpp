// The engine's allocator's period is found in the library this machine's
// engine uses, lengthened, and never shortened.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include "shell/gtk/allocator_scavenger.hpp"

namespace tvr::gtk {
namespace {

TEST(AllocatorScavenger, LengthensTheEnginesPeriodAndKeepsALongerOne) {
    // The engine's library is loaded (as it is in the window and web processes).
    JSCContext* context = jsc_context_new();
    auto* period = static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"));
    ASSERT_NE(period, nullptr) << "the engine's allocator no longer exports its period: the setting does nothing";
    for (auto [before, after] : {std::pair{100.0, kAllocatorScavengePeriodMs}, std::pair{5000.0, 5000.0}}) {
        *period = before;
        EXPECT_TRUE(slowAllocatorScavenger());
        EXPECT_EQ(*period, after) << before;
    }
    *period = 100;
    g_object_unref(context);
}

}  // namespace
}  // namespace tvr::gtk
