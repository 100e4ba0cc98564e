// Calls the live interface's entry points in an order and with texts and
// numbers the input chooses, as a caller other than the page might: no call
// may crash, leak or reach undefined behaviour, and what a call hands back
// must lie within the counts the interface states. Runs are kept small (a box
// of at most 40 angstroms and 5000 steps, at most 200,000 Ising steps left)
// so that an execution stays short; everything else is the input's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/runtime/Runtime.h"

extern "C" {
const char* live_message();
int gas_prepare(int species, const char* temperature, const char* box, const char* steps,
                int independent, const char* seed, int hardCore, int minimumImage,
                const char* traceEvery);
int gas_stretch_steps();
int gas_advance(int maxSteps);
int gas_steps_done();
int gas_configurations();
int gas_rejected();
int gas_particles();
int gas_box_length();
double gas_radius();
double gas_running_energy();
const std::int32_t* gas_places();
int gas_trace_points();
const double* gas_trace(int from);
const char* gas_finish();
int gas_pair_bins();
const double* gas_pair_correlation();
int ising_start(const char* temperature, const char* size, int start, const char* sweeps,
                const char* equilibration, int independent, const char* seed);
int ising_advance(double sweeps);
double ising_steps_done();
double ising_steps();
int ising_spin_count();
const std::int8_t* ising_spins();
int ising_trace_points();
const double* ising_trace(int from);
double ising_critical_temperature();
double ising_exact_magnetisation(double temperature);
double ising_exact_energy(double temperature);
double ising_exact_lattice_energy(int edge, double temperature);
}

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The number a text stands for where the engines read it leniently.
double Leading(const std::string& text) {
    return platform::LeadingNumber(text);
}

// Reads every value a pointer-returning call says it handed back, so that
// ASan sees any that lie outside their buffer.
template <typename T>
T Sum(const T* values, long long count) {
    T sum{};
    for (long long i = 0; i < count; ++i) sum = static_cast<T>(sum + values[i]);
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    bool gasPrepared = false;
    for (int call = 0; call < 24 && input.remaining_bytes() > 0; ++call) {
        switch (input.ConsumeIntegralInRange<int>(0, 11)) {
            case 0: {
                const int species = input.ConsumeIntegral<int>();
                const std::string temperature = input.ConsumeRandomLengthString(24);
                const std::string box = input.ConsumeRandomLengthString(24);
                const std::string steps = input.ConsumeRandomLengthString(24);
                const std::string seed = input.ConsumeRandomLengthString(24);
                const std::string trace = input.ConsumeRandomLengthString(12);
                const int flags = input.ConsumeIntegral<int>();
                if (Leading(box) > 40 || Leading(steps) > 5000) break;  // kept short
                gasPrepared =
                    gas_prepare(species, temperature.c_str(), box.c_str(), steps.c_str(), flags & 1,
                                seed.c_str(), flags & 2, flags & 4, trace.c_str()) == 1;
                Check(live_message() != nullptr);
                break;
            }
            case 1: {
                const int before = gas_steps_done();
                const int done = gas_advance(input.ConsumeIntegral<int>());
                Check(done >= 0 && gas_steps_done() == before + done);
                Check(gas_steps_done() <= gas_configurations() || !gasPrepared);
                break;
            }
            case 2: {
                const std::int32_t* places = gas_places();
                if (places) Sum(places, 2LL * gas_particles());
                Check(gas_stretch_steps() >= 0 && gas_rejected() >= 0 && gas_box_length() >= 0);
                gas_radius();
                gas_running_energy();
                break;
            }
            case 3: {
                const int from = input.ConsumeIntegral<int>();
                const int points = gas_trace_points();
                const double* trace = gas_trace(from);
                if (trace && from >= 0 && from < points) Sum(trace, 3LL * (points - from));
                break;
            }
            case 4: {
                Check(gas_finish() != nullptr);
                const double* bins = gas_pair_correlation();
                const int count = gas_pair_bins();
                Check(count >= 0);
                if (count > 0) Sum(bins, 3LL * count);
                break;
            }
            case 5: {
                const std::string temperature = input.ConsumeRandomLengthString(24);
                const std::string edge = input.ConsumeRandomLengthString(12);
                const int start = input.ConsumeIntegral<int>();
                const std::string sweeps = input.ConsumeRandomLengthString(24);
                const std::string equilibration = input.ConsumeRandomLengthString(24);
                const int independent = input.ConsumeIntegral<int>();
                const std::string seed = input.ConsumeRandomLengthString(24);
                if (ising_start(temperature.c_str(), edge.c_str(), start, sweeps.c_str(),
                                equilibration.c_str(), independent, seed.c_str()) == 0)
                    Check(live_message()[0] != '\0');
                break;
            }
            case 6: {
                // Any double at all, NaN, infinities and 1e18 among them.
                const double sweeps = input.ConsumeFloatingPoint<double>();
                if (ising_steps() - ising_steps_done() > 200000) break;  // kept short
                const double before = ising_steps_done();
                const int finished = ising_advance(sweeps);
                Check(ising_steps_done() >= before && ising_steps_done() <= ising_steps());
                Check(finished == 1 || ising_steps_done() < ising_steps());
                break;
            }
            case 7: {
                const std::int8_t* spins = ising_spins();
                if (spins) {
                    for (int i = 0; i < ising_spin_count(); ++i)
                        Check(spins[i] == 1 || spins[i] == -1);
                }
                break;
            }
            case 8: {
                const int from = input.ConsumeIntegral<int>();
                const int points = ising_trace_points();
                const double* trace = ising_trace(from);
                if (trace && from >= 0 && from < points) Sum(trace, 3LL * (points - from));
                break;
            }
            case 9: {
                const double temperature = input.ConsumeFloatingPoint<double>();
                ising_exact_magnetisation(temperature);
                ising_exact_energy(temperature);
                Check(ising_critical_temperature() > 2.26 && ising_critical_temperature() < 2.27);
                break;
            }
            case 10: {
                // The finite lattice's exact energy sums over the edge's modes: kept to small
                // edges.
                const int edge = input.ConsumeIntegralInRange<int>(-4, 64);
                ising_exact_lattice_energy(edge, input.ConsumeFloatingPoint<double>());
                break;
            }
            default:
                Check(live_message() != nullptr);
                break;
        }
    }
    return 0;
}
