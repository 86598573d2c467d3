// What a user sees of the window while a long job runs in a benchmark on the
// main-window harness: the frames drawn, the longest gap between two of them
// and the progress values shown.
#pragma once

#include "app/application.h"
#include "tests/app/mainWindowHarness.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <set>

struct frameWatch {
    std::chrono::steady_clock::time_point last{};
    double longestGap = 0;
    std::size_t frames = 0;
    std::set<float> progress;
    // Called once a frame.
    void frame(mainWindowHarness& h)
    {
        const auto now = std::chrono::steady_clock::now();
        if (frames++ > 0)
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        progress.insert(h.app().stateManager->progress.currentValue());
    }
};
