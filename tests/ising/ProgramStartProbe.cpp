// Runs two Ising magnets in a row on the program's own generator, as the first
// two runs after a program start, and prints each trajectory's digest.
#include <cstdio>

#include "ising/IsingMagnet.h"
#include "tests/ising/RecordingObserver.h"

int main() {
    for (int run = 0; run < 2; ++run) {
        ising_test::RecordingObserver observer;
        ising::Run(ising::InverseTemperature("2"), ising::ProgramUniformGenerator(), observer);
        std::printf("%llu\n", static_cast<unsigned long long>(observer.digest));
    }
    return 0;
}
