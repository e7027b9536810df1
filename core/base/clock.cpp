#include "core/base/clock.h"

#include <thread>

namespace vorlenta {

double SystemClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace vorlenta
