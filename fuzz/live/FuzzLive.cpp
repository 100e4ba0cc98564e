// Calls the live interface's entry points in an order and with texts and
// numbers the input chooses, as a caller other than the page might: no call
// may crash, leak or reach undefined behaviour, and what a call hands back
// must lie within the counts the interface states. Runs are kept small (a box
// of at most 40 angstroms and 5000 steps, at most 200,000 Ising steps left)
// so that an execution stays short; everything else is the input's.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/runtime/Runtime.h"

extern "C" {
// These declarations repeat the interface by hand with C linkage, so the linker matches names
// only. A changed parameter or return type has to be changed here too, or the calls below pass the
// wrong thing without a build error.
const char* live_message();
int gas_prepare_command(const char* arguments);
int gas_stretch_steps();
int gas_advance(int maxSteps);
int gas_steps_done();
int gas_configurations();
int gas_rejected();
int gas_particles();
int gas_box_length();
double gas_radius();
double gas_running_energy();
// Two 32-bit integers for each particle, or null.
const std::int32_t* gas_places();
int gas_trace_points();
// Three doubles for each trace point, where gas_trace_temperatures below has one.
const double* gas_trace(int from, int count);
const char* gas_finish();
int gas_pair_bins();
const double* gas_pair_correlation();
int ising_prepare_command(const char* arguments);
const char* ising_finish();
const char* standard_output();
const char* standard_error();
int ising_advance(double sweeps);
double ising_steps_done();
double ising_steps();
int ising_spin_count();
const std::int8_t* ising_spins();
int ising_trace_points();
const double* ising_trace(int from, int count);
double ising_critical_temperature();
double ising_exact_magnetisation(double temperature);
double ising_exact_energy(double temperature);
double ising_exact_lattice_energy(int edge, double temperature);
double ising_exact_heat_capacity(double temperature);
double ising_exact_lattice_heat_capacity(int edge, double temperature);
double gas_temperature();
int gas_start_ramp(double kelvin, int steps);
const double* ising_trace_fields(int from, int count);
const double* gas_trace_temperatures(int from, int count);
int ising_field_cycle(double amplitude, double sweepsPerLeg);
double ising_field();
double ising_loop_area(int first, int last);
}

namespace {

// Aborts by itself rather than through assert, so that a broken promise still stops a build with
// NDEBUG set and libFuzzer keeps the input.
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

// A few of the runner's options with values the input chooses, one a line
// as the page passes them; the sizes that set a run's length stay with the
// caller, which keeps them small.
std::string ExtraOptions(FuzzedDataProvider& input, const char* const* names, int count) {
    std::string lines;
    // Up to three options, the same name possibly more than once. A name left without a value
    // makes the next name, or the end of the text, stand where a value may be expected.
    for (int i = input.ConsumeIntegralInRange<int>(0, 3); i > 0; --i) {
        lines += std::string("\n") + names[input.ConsumeIntegralInRange<int>(0, count - 1)];
        if (input.ConsumeBool()) lines += "\n" + input.ConsumeRandomLengthString(16);
    }
    return lines;
}

}  // namespace

// The entry points take no handle, so a run lives behind the interface and outlasts one call, and
// even one input, as libFuzzer calls this function again in the same process. Checks therefore
// compare with values read just before a call, not with a fresh start.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    bool gasPrepared = false;
    // The byte test matters: with its data used up the provider returns the lowest choice, and the
    // remaining turns would all be case 0 with empty texts.
    for (int call = 0; call < 24 && input.remaining_bytes() > 0; ++call) {
        // Choices 0 to 14 have cases of their own, and 15 goes to the default. A new case needs
        // the upper limit raised, or it takes the default's place.
        switch (input.ConsumeIntegralInRange<int>(0, 15)) {
            case 0: {
                static const char* const kSpecies[] = {"He",  "Ne", "Ar",       "Kr", "Xe",
                                                       "CH4", "N2", "nitrogen", ""};
                static const char* const kOptions[] = {
                    "--generator", "--seed",         "--hard-core", "--minimum-image",
                    "--trace",     "--average-from", "--observe",   "--rdf",
                    "--species",   "--runs",         "--particles", "--pressure"};
                const std::string temperature = input.ConsumeRandomLengthString(24);
                const std::string box = input.ConsumeRandomLengthString(24);
                const std::string steps = input.ConsumeRandomLengthString(24);
                // Only large values are dropped: a box of 41 stops here, while 40, 0, -5 or text
                // with no number goes on, so that refusals are exercised too. Leaving here keeps
                // the earlier run and gasPrepared as they were.
                if (Leading(box) > 40 || Leading(steps) > 5000) break;  // kept short
                const std::string arguments =
                    std::string("--species\n") +
                    kSpecies[input.ConsumeIntegralInRange<int>(0, std::size(kSpecies) - 1)] +
                    "\n--temperature\n" + temperature + "\n--box\n" + box + "\n--configurations\n" +
                    steps + ExtraOptions(input, kOptions, static_cast<int>(std::size(kOptions)));
                // A failed preparation clears the flag, and case 1 then no longer holds the steps
                // done against the configurations asked for.
                gasPrepared = gas_prepare_command(arguments.c_str()) == 1;
                Check(live_message() != nullptr && standard_error() != nullptr);
                break;
            }
            case 1: {
                const int before = gas_steps_done();
                const int done = gas_advance(input.ConsumeIntegral<int>());
                // A negative or huge request must still give a count of zero or more, and that
                // count must be exactly what the total grew by.
                Check(done >= 0 && gas_steps_done() == before + done);
                Check(gas_steps_done() <= gas_configurations() || !gasPrepared);
                break;
            }
            case 2: {
                const std::int32_t* places = gas_places();
                // The factor is a long long so that the product is formed in 64 bits.
                if (places) Sum(places, 2LL * gas_particles());
                Check(gas_stretch_steps() >= 0 && gas_rejected() >= 0 && gas_box_length() >= 0);
                gas_radius();
                gas_running_energy();
                break;
            }
            case 3: {
                const int from = input.ConsumeIntegral<int>();
                const int count = input.ConsumeIntegral<int>();
                const int points = gas_trace_points();
                const double* trace = gas_trace(from, count);
                // The call itself gets any numbers, but values are read only where points exist.
                // With 10 points, from 8 and count 5, two points are read, which is six doubles.
                if (trace && from >= 0 && from < points && count > 0)
                    Sum(trace, 3LL * std::min<long long>(count, points - from));
                const double* temperatures = gas_trace_temperatures(from, count);
                if (temperatures && from >= 0 && from < points && count > 0)
                    Sum(temperatures, std::min<long long>(count, points - from));
                break;
            }
            case 4: {
                // Finishing may come before any preparation or in the middle of a run, and must
                // still hand back a text.
                Check(gas_finish() != nullptr);
                const double* bins = gas_pair_correlation();
                const int count = gas_pair_bins();
                Check(count >= 0);
                // Three doubles a bin. The pointer is followed only when the count is positive, so
                // a null pointer beside zero bins is allowed.
                if (count > 0) Sum(bins, 3LL * count);
                break;
            }
            case 5: {
                static const char* const kOptions[] = {
                    "--start",        "--generator", "--seed",      "--equilibration",
                    "--field",        "--moments",   "--algorithm", "--steps",
                    "--temperatures", "--sizes",     "--repeat",    "--reweight"};
                const std::string temperature = input.ConsumeRandomLengthString(24);
                const std::string edge = input.ConsumeRandomLengthString(12);
                const std::string sweeps = input.ConsumeRandomLengthString(24);
                // These limits alone still allow long runs, so case 6 limits the steps left before
                // it advances.
                if (Leading(edge) > 64 || Leading(sweeps) > 100000) break;  // kept short
                const std::string arguments =
                    "--temperature\n" + temperature + "\n--size\n" + edge + "\n--sweeps\n" +
                    sweeps + ExtraOptions(input, kOptions, static_cast<int>(std::size(kOptions)));
                // A refusal, returned as 0, must say why: the message may not be empty.
                if (ising_prepare_command(arguments.c_str()) == 0) Check(live_message()[0] != '\0');
                break;
            }
            case 6: {
                // Any double at all, NaN, infinities and 1e18 among them.
                const double sweeps = input.ConsumeFloatingPoint<double>();
                // The sweeps asked for may be infinite, so one call could run everything that is
                // left. The remainder is what has to be small, not the request.
                if (ising_steps() - ising_steps_done() > 200000) break;  // kept short
                const double before = ising_steps_done();
                const int finished = ising_advance(sweeps);
                // Whatever was asked, NaN and negative numbers included, the count may not go back
                // or pass the planned total.
                Check(ising_steps_done() >= before && ising_steps_done() <= ising_steps());
                // Any answer but 1 says that work is left, so the steps done must then be below
                // the total.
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
                const int count = input.ConsumeIntegral<int>();
                const int points = ising_trace_points();
                const double* trace = ising_trace(from, count);
                if (trace && from >= 0 && from < points && count > 0)
                    Sum(trace, 3LL * std::min<long long>(count, points - from));
                break;
            }
            case 9: {
                const double temperature = input.ConsumeFloatingPoint<double>();
                ising_exact_magnetisation(temperature);
                ising_exact_energy(temperature);
                ising_exact_heat_capacity(temperature);
                // The square lattice's critical temperature is 2 / ln(1 + sqrt 2), about 2.2692.
                // The three calls above are made only for the sanitizers to watch, as their
                // results have no simple bound for an arbitrary temperature.
                Check(ising_critical_temperature() > 2.26 && ising_critical_temperature() < 2.27);
                break;
            }
            case 10: {
                // The finite lattice's exact energy sums over the edge's modes: kept to small
                // edges.
                const int edge = input.ConsumeIntegralInRange<int>(-4, 64);
                const double temperature = input.ConsumeFloatingPoint<double>();
                // The edge starts at -4, so negative and zero sizes reach both functions.
                ising_exact_lattice_energy(edge, temperature);
                ising_exact_lattice_heat_capacity(edge, temperature);
                break;
            }
            case 12: {
                // Heating or cooling with any target and length; a refused ramp changes nothing.
                const double before = gas_temperature();
                const int started = gas_start_ramp(input.ConsumeFloatingPoint<double>(),
                                                   input.ConsumeIntegral<int>());
                Check(started == 0 || started == 1);
                // The comparison is exact on purpose: a refusal may not even recompute the
                // temperature. An accepted ramp may change it at once.
                Check(started == 1 || gas_temperature() == before);
                break;
            }
            case 13: {
                const int started = ising_field_cycle(input.ConsumeFloatingPoint<double>(),
                                                      input.ConsumeFloatingPoint<double>());
                Check(started == 0 || started == 1);
                // The limit holds after a refused cycle as well as an accepted one, and a NaN
                // field fails it because the comparison is then false.
                Check(std::fabs(ising_field()) <= 100.0);
                break;
            }
            case 14: {
                const int from = input.ConsumeIntegral<int>();
                const int count = input.ConsumeIntegral<int>();
                const int points = ising_trace_points();
                const double* fields = ising_trace_fields(from, count);
                if (fields && from >= 0 && from < points && count > 0)
                    Sum(fields, std::min<long long>(count, points - from));
                // The same two numbers serve as first and last point, so they may be reversed,
                // negative or past the end, and the area must still be finite.
                Check(std::isfinite(ising_loop_area(from, count)));
                break;
            }
            case 11:
                Check(ising_finish() != nullptr && standard_output() != nullptr);
                break;
            default:
                Check(live_message() != nullptr);
                break;
        }
    }
    return 0;
}
