// tamrix-ising: the Ising magnet as an experiment from the command line: one
// run's line, or an M(T) table over a list of temperatures, with CSV and trace
// files for plotting, in an external field if asked. With no options but a
// temperature it makes the moves of the window's "Simple Ising Magnet" run
// after a program start. Every check that can refuse a command comes before
// any output is opened, and files take their new contents whole or not at all.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ising/ExactSolution.h"
#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"
#include "ising/FiniteSizeScaling.h"
#include "ising/runner/CommandLine.h"
#include "montecarlo/ParallelMap.h"
#include "montecarlo/Statistics.h"
#include "platform/decimal/Decimal.h"
#include "platform/memory/AvailableMemory.h"
#include "platform/outputfile/OutputFile.h"
#include "platform/runtime/Runtime.h"

using namespace isingrunner;

namespace {

constexpr int kRefused = 2;  // a bad option or value; nothing was run or written
constexpr int kFailed = 1;   // a run or a write failed; files keep what they held

std::string Cell(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Where U4 of each size and the next cross, under the table, beside the
// infinite lattice's Tc that the crossings close in on: from the two sizes'
// curves reweighted where their runs reach the crossing, and otherwise by
// straight lines between the sampled temperatures, saying why.
void PrintCrossings(const Options& options, const std::vector<ising::ExperimentResult>& results,
                    const std::vector<montecarlo::MeanAndError>& cumulants) {
    const std::size_t count = options.Temperatures.size();
    const std::size_t repeat = static_cast<std::size_t>(options.Repeat);
    const std::size_t perSize = count * repeat;
    const auto runsOf = [&](std::size_t s, std::size_t r) {
        std::vector<ising::ExperimentResult> runs;
        // At most the few runs of a size whose sweeps PeakRuns kept have any.
        for (std::size_t t = 0; t < count; ++t)
            runs.push_back(results[s * perSize + t * repeat + r]);
        return runs;
    };
    for (std::size_t s = 0; s + 1 < options.Sizes.size(); ++s) {
        std::vector<ising::ReweightedCrossing> repeats;
        for (std::size_t r = 0; r < repeat; ++r)
            repeats.push_back(ising::CrossingByReweighting(runsOf(s, r), runsOf(s + 1, r)));
        const ising::ReweightedCrossing reweighted = ising::CombineCrossings(repeats);
        const std::span<const montecarlo::MeanAndError> all(cumulants);
        const ising::CumulantCrossing crossing =
            reweighted.Crossing.Found
                ? reweighted.Crossing
                : ising::CrossingOf(options.Temperatures, all.subspan(s * count, count),
                                    all.subspan((s + 1) * count, count));
        std::cout << "# U4 of L = " << options.Sizes[s] << " and " << options.Sizes[s + 1];
        if (!crossing.Found) {
            std::cout << " do not cross between the temperatures given\n";
            continue;
        }
        std::cout << " cross at T = " << Format("%.5f", crossing.Temperature);
        if (crossing.ErrorKnown)
            std::cout << " \u00b1 " << Format("%.5f", crossing.Error);
        else
            std::cout << " (no error: a run there is too short for one)";
        std::cout << ", U4 = " << Format("%.4f", crossing.Cumulant);
        if (reweighted.Crossing.Found)
            std::cout << ", by reweighting the runs at T = "
                      << ising::ShortestText(reweighted.SmallerFrom) << " and "
                      << ising::ShortestText(reweighted.LargerFrom);
        else if (!reweighted.SweepsMissing)
            std::cout << ", by straight lines between the temperatures (" << reweighted.Refusal
                      << ")";
        std::cout << "; the infinite lattice's Tc = "
                  << Format("%.5f", ising::CriticalTemperature()) << "\n";
    }
}

// How tau_int of |m| and of E grows with L at one temperature, and the
// exponent z of tau_int ~ L^z fitted to it: at Tc the lesson of critical
// slowing down, where a cluster update's z is far below Metropolis'.
void PrintSlowingDown(const Options& options, const std::vector<ising::ExperimentResult>& results) {
    const ising::ExperimentSettings& base = options.Base;
    const std::size_t repeat = static_cast<std::size_t>(options.Repeat);
    const double temperature = options.Temperatures.front();
    const bool atTc = std::abs(temperature - ising::CriticalTemperature()) <= 0.01;
    const bool metropolis = base.Update == ising::Algorithm::Metropolis;
    const struct {
        const char* Name;
        montecarlo::MeanAndError ising::Observables::*Average;
    } series[] = {{"|m|", &ising::Observables::AbsMagnetisation},
                  {"E", &ising::Observables::EnergyPerSpin}};
    for (const auto& one : series) {
        std::vector<double> sizes, taus, errors;
        std::string values;
        std::int64_t needed = 0;  // sweeps the shortest run asks for, when one is too short
        for (std::size_t s = 0; s < options.Sizes.size(); ++s) {
            // Repeats: the mean of their tau_int, with the spread's error.
            std::vector<double> own;
            double error = 0.0;
            bool known = true;
            for (std::size_t run = 0; run < repeat; ++run) {
                const ising::Observables& a = results[s * repeat + run].Averages;
                const montecarlo::MeanAndError& v = a.*one.Average;
                own.push_back(v.TauInt);
                error = v.TauIntError;
                known = known && v.ErrorKnown;
                if (!v.ErrorKnown)
                    needed =
                        std::max(needed, montecarlo::RunLengthNeeded(v, ising::SweepSpacing(a)));
            }
            // A run too short to know its tau_int gives a lower bound, shown bare.
            montecarlo::MeanAndError tau;
            tau.Mean = montecarlo::Describe(own).Mean;
            tau.StandardError =
                repeat > 1 ? montecarlo::Describe(own).StandardDeviation / std::sqrt(double(repeat))
                           : error;
            tau.ErrorKnown = known;
            sizes.push_back(options.Sizes[s]);
            taus.push_back(tau.Mean);
            errors.push_back(tau.StandardError);
            values += (s ? ", " : "") + montecarlo::NumberWithError(tau) +
                      " (L = " + std::to_string(options.Sizes[s]) + ")";
        }
        std::cout << "# tau_int of " << one.Name << " in sweeps: " << values << "\n";
        // A slope needs two sizes; one gives the values alone.
        if (sizes.size() < 2) continue;
        const auto [smallest, largest] = std::minmax_element(sizes.begin(), sizes.end());
        const std::string range =
            "L = " + ising::ShortestText(*smallest) + ".." + ising::ShortestText(*largest);
        if (needed > 0) {
            std::cout << "# no z of " << one.Name
                      << ": a run is too short to know its tau_int; run at least " << needed
                      << " sweeps\n";
            continue;
        }
        const ising::PowerLawFit fit = ising::FitPowerLaw(sizes, taus, errors);
        if (!fit.Found) {
            std::cout << "# no z of " << one.Name << ": tau_int does not fit a power law from "
                      << range << "\n";
            continue;
        }
        montecarlo::MeanAndError z;
        z.Mean = fit.Slope;
        z.StandardError = fit.SlopeError;
        z.ErrorKnown = true;
        std::cout << "# z of " << one.Name << " = " << montecarlo::NumberWithError(z) << " from "
                  << range << " (" << AlgorithmText(base);
        if (atTc)
            std::cout << (metropolis ? "; 2.17 expected for the 2D Ising model at Tc"
                                     : "; about 0.25 expected for the 2D Ising model at Tc");
        else
            std::cout << "; away from Tc tau_int levels off once L passes the correlation length";
        std::cout << ")\n";
    }
}

// The peaks of C and chi for every size, each from the run nearest it
// reweighted, and what their growth with L gives beside the exact 2D values.
// The runs whose sweeps are kept are the ones PeakRuns chose.
void PrintPeaks(const Options& options, std::vector<ising::ExperimentResult>& results) {
    const std::size_t repeat = static_cast<std::size_t>(options.Repeat);
    const std::size_t perSize = options.Temperatures.size() * repeat;
    std::vector<ising::Peaks> sized;
    for (std::size_t s = 0; s < options.Sizes.size(); ++s) {
        std::vector<ising::Peak> heat, chi, critical;
        for (std::size_t r = 0; r < repeat; ++r) {
            std::vector<ising::ExperimentResult> kept;
            for (std::size_t t = 0; t < options.Temperatures.size(); ++t) {
                ising::ExperimentResult& run = results[s * perSize + t * repeat + r];
                if (!run.Trace.empty()) kept.push_back(std::move(run));
            }
            const ising::Peaks peaks = ising::PeaksOfSize(kept);
            heat.push_back(peaks.HeatCapacity);
            chi.push_back(peaks.Susceptibility);
            critical.push_back(peaks.SusceptibilityOfMAtTc);
        }
        sized.push_back(
            {ising::CombinePeaks(heat), ising::CombinePeaks(chi), ising::CombinePeaks(critical)});
    }
    const auto value = [](const montecarlo::MeanAndError& v, const char* pattern) {
        return v.ErrorKnown ? montecarlo::NumberWithError(v)
                            : Format(pattern, v.Mean) + " (too short for an error bar)";
    };
    std::cout << "# peaks of C and of chi (that of |m|: chi_m has no peak), each from the run "
                 "nearest it reweighted across the temperatures that run reaches, and chi_m "
                 "reweighted to Tc from the run nearest Tc\n";
    for (std::size_t s = 0; s < sized.size(); ++s) {
        std::cout << "# L = " << options.Sizes[s] << ":";
        const struct {
            const char* Name;
            const ising::Peak& Of;
        } all[] = {{"C_max", sized[s].HeatCapacity},
                   {"chi_max", sized[s].Susceptibility},
                   {"chi_m", sized[s].SusceptibilityOfMAtTc}};
        for (const auto& one : all) {
            std::cout << (&one == all ? " " : "; ");
            if (!one.Of.Found) {
                std::cout << "no " << one.Name << (&one == all + 2 ? " at Tc" : "") << ": "
                          << one.Of.Refusal;
                continue;
            }
            std::cout << one.Name << " = " << value(one.Of.Height, "%.4g") << " at T = "
                      << (&one == all + 2
                              ? "Tc"
                              : value(one.Of.Temperature, "%.4f") + " (from T = " +
                                    ising::ShortestText(one.Of.SampledTemperature) + ")");
        }
        std::cout << "\n";
    }
    const ising::PeakScaling fits = ising::FitPeaks(options.Sizes, sized);
    const auto range = [](const std::vector<double>& sizes) {
        return "L = " + ising::ShortestText(sizes.front()) + ".." +
               ising::ShortestText(sizes.back());
    };
    const auto fitted = [](double mean, double error) {
        montecarlo::MeanAndError v;
        v.Mean = mean;
        v.StandardError = error;
        v.ErrorKnown = true;
        return montecarlo::NumberWithError(v);
    };
    const char* none = " needs the peaks of two sizes with error bars";
    if (fits.GammaOverNu.Found)
        std::cout << "# gamma/nu = " << fitted(fits.GammaOverNu.Slope, fits.GammaOverNu.SlopeError)
                  << " from chi_max ~ L^(gamma/nu), " << range(fits.GammaSizes)
                  << "; exact 2D 7/4 = 1.75 (small lattices' peaks lie well above Tc, where "
                     "corrections to scaling are large)\n";
    else
        std::cout << "# gamma/nu from chi_max" << none << "\n";
    if (fits.GammaOverNuAtTc.Found)
        std::cout << "# gamma/nu = "
                  << fitted(fits.GammaOverNuAtTc.Slope, fits.GammaOverNuAtTc.SlopeError)
                  << " from chi_m at the exact Tc ~ L^(gamma/nu), " << range(fits.GammaAtTcSizes)
                  << "; exact 2D 7/4 = 1.75\n";
    else
        std::cout << "# gamma/nu from chi_m at Tc" << none << "\n";
    if (fits.Nu.ErrorKnown)
        std::cout << "# nu = " << montecarlo::NumberWithError(fits.Nu)
                  << " from the shift of chi's peak, T_max - Tc ~ L^(-1/nu) with the exact Tc, "
                  << range(fits.ShiftSizes) << "; exact 2D 1\n";
    else
        std::cout << "# nu" << none << " above Tc\n";
    if (fits.HeatCapacity.Found)
        std::cout << "# C_max = a + b ln L: b = "
                  << fitted(fits.HeatCapacity.Slope, fits.HeatCapacity.SlopeError) << ", a = "
                  << fitted(fits.HeatCapacity.Intercept, fits.HeatCapacity.InterceptError)
                  << " from " << range(fits.HeatCapacitySizes) << "; exact 2D b = (8/pi) Kc^2 = "
                  << Format("%.4f", ising::HeatCapacityLogAmplitude()) << "\n";
    else
        std::cout << "# C_max = a + b ln L" << none << "\n";
}

// While the runs come in, the sweeps of each size's run with the highest C,
// of that with the highest chi and of that nearest Tc (of each repeat) are
// kept for the peaks,
// and every other run's are let go at once, so that a long table holds a
// few traces at a time rather than all of them.
class PeakRuns {
  public:
    PeakRuns(const Options& options, std::vector<ising::ExperimentResult>& results)
        : results_(results),
          repeat_(static_cast<std::size_t>(options.Repeat)),
          perSize_(options.Temperatures.size() * repeat_),
          heat_(options.Sizes.size() * repeat_, kNone),
          chi_(options.Sizes.size() * repeat_, kNone),
          critical_(options.Sizes.size() * repeat_, kNone) {}

    // Run `index` is results_.back(), just taken.
    void Take(std::size_t index) {
        const std::size_t slot = index / perSize_ * repeat_ + index % repeat_;
        const ising::Observables& a = results_[index].Averages;
        std::size_t& heat = heat_[slot];
        std::size_t& chi = chi_[slot];
        std::size_t& critical = critical_[slot];
        const std::size_t oldHeat = heat, oldChi = chi, oldCritical = critical;
        if (heat == kNone || a.HeatCapacity.Mean > results_[heat].Averages.HeatCapacity.Mean)
            heat = index;
        if (chi == kNone || a.Susceptibility.Mean > results_[chi].Averages.Susceptibility.Mean)
            chi = index;
        const auto away = [this](std::size_t run) {
            return std::abs(results_[run].Settings.Temperature - ising::CriticalTemperature());
        };
        if (critical == kNone || away(index) < away(critical)) critical = index;
        const auto kept = [&](std::size_t run) {
            return run == heat || run == chi || run == critical;
        };
        for (const std::size_t old : {oldHeat, oldChi, oldCritical})
            if (old != kNone && !kept(old)) results_[old].Trace = {};
        if (!kept(index)) results_[index].Trace = {};
    }

  private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<ising::ExperimentResult>& results_;
    std::size_t repeat_, perSize_;
    std::vector<std::size_t> heat_, chi_, critical_;
};

void PrintTable(const Options& options, const std::vector<ising::ExperimentResult>& results) {
    const ising::ExperimentSettings& base = options.Base;
    const bool repeated = options.Repeat > 1;
    const bool chosen = base.EquilibrationFromData;
    const bool field = base.Field != 0.0;
    const bool sized = !options.Sizes.empty();
    const bool moments = ShowMoments(options);
    std::cout << "# L = ";
    if (sized) {
        for (std::size_t i = 0; i < options.Sizes.size(); ++i)
            std::cout << (i ? ", " : "") << options.Sizes[i];
    } else {
        std::cout << base.Edge;
    }
    if (field) std::cout << ", h = " << ising::ShortestText(base.Field);
    std::cout << ", start " << ising::StartName(base.Start) << ", ";
    if (sized)
        std::cout << ising::WholeSweeps(base) << " sweeps each, ";
    else
        std::cout << base.Steps << " steps (" << ising::WholeSweeps(base) << " whole sweeps), ";
    if (chosen)
        std::cout << "averages from the sweep each run's series chose (column from)";
    else
        std::cout << "averages over sweeps " << base.EquilibrationSweeps + 1 << " to "
                  << ising::WholeSweeps(base);
    std::cout << ", " << GeneratorText(base, results.size() > 1);
    if (moments) std::cout << ", algorithm " << AlgorithmText(base);
    if (repeated) std::cout << "; mean and standard deviation of " << options.Repeat << " runs";
    std::cout << '\n';
    const char* spread = repeated ? "sd" : "err";
    std::vector<std::string> names = {"T"};
    if (sized) names.insert(names.begin(), "L");
    if (chosen && !repeated) names.push_back("from");
    std::vector<std::string_view> columns = {"<|m|>", "<m>", "<E>/N", "C", "chi"};
    if (moments)
        for (const ising::Column* column : RequestedAverages()) columns.push_back(column->Label);
    for (const std::string_view name : columns) {
        if (name == "<m>" && !field) continue;
        names.emplace_back(name);
        names.push_back(spread);
    }
    std::string header;
    for (const std::string& name : names) header += Cell(name, 12);
    while (!header.empty() && header.back() == ' ') header.pop_back();
    std::cout << header << '\n';
    std::int64_t longest = 0;  // the sweeps the shortest run asks for, where one is too short
    bool drifting = false;
    const std::size_t points =
        options.Temperatures.size() * std::max<std::size_t>(1, options.Sizes.size());
    // U4 of every point, for the crossings.
    std::vector<montecarlo::MeanAndError> cumulants;
    for (std::size_t point = 0; point < points; ++point) {
        const std::size_t first = point * static_cast<std::size_t>(options.Repeat);
        // The columns in the table's order; <m> only in a field.
        const auto observed = [field, moments](const ising::Observables& a) {
            std::vector<const montecarlo::MeanAndError*> all = {
                &a.AbsMagnetisation, &a.EnergyPerSpin, &a.HeatCapacity, &a.Susceptibility};
            if (field) all.insert(all.begin() + 1, &a.Magnetisation);
            if (moments)
                for (const ising::Column* column : RequestedAverages())
                    all.push_back(&(a.*column->Average));
            return all;
        };
        const std::size_t count = observed(results[first].Averages).size();
        std::string row =
            (sized ? Cell(std::to_string(results[first].Settings.Edge), 12) : std::string()) +
            Cell(ising::ShortestText(results[first].Settings.Temperature), 12);
        if (!repeated) {
            const ising::Observables& a = results[first].Averages;
            if (chosen) row += Cell(std::to_string(a.EquilibrationSweeps + 1), 12);
            for (const montecarlo::MeanAndError* v : observed(a)) {
                row += Cell(Format("%.6g", v->Mean), 12) +
                       Cell(v->ErrorKnown ? Format("%.2g", v->StandardError) : "too short", 12);
                if (!v->ErrorKnown)
                    longest =
                        std::max(longest, montecarlo::RunLengthNeeded(*v, ising::SweepSpacing(a)));
            }
            drifting = drifting || a.Drifts;
            if (a.Drifts) row += "drifts";
            cumulants.push_back(a.BinderCumulant);
        } else {
            // The spread of the repeats gives U4 its error for the crossings.
            std::vector<double> values;
            for (int run = 0; run < options.Repeat; ++run)
                values.push_back(results[first + run].Averages.BinderCumulant.Mean);
            const montecarlo::MeanAndDeviation described = montecarlo::Describe(values);
            montecarlo::MeanAndError u;
            u.Mean = described.Mean;
            u.StandardError = described.StandardDeviation / std::sqrt(double(options.Repeat));
            u.ErrorKnown = true;
            cumulants.push_back(u);
            for (std::size_t column = 0; column < count; ++column) {
                std::vector<double> values;
                for (int run = 0; run < options.Repeat; ++run)
                    values.push_back(observed(results[first + run].Averages)[column]->Mean);
                const montecarlo::MeanAndDeviation described = montecarlo::Describe(values);
                row += Cell(Format("%.6g", described.Mean), 12) +
                       Cell(Format("%.2g", described.StandardDeviation), 12);
            }
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        std::cout << row << '\n';
    }
    if (longest > 0)
        std::cout << "# too short: those runs are too short for an error bar; run at least "
                  << longest << " sweeps\n";
    if (drifting)
        std::cout << "# drifts: <|m|> or <E>/N of that run still drifts (its halves differ by "
                     "more than 3 standard errors); run longer\n";
    // One temperature has no crossing to find; it shows how tau_int grows instead.
    if (sized && options.Temperatures.size() > 1) PrintCrossings(options, results, cumulants);
    if (sized && options.Temperatures.size() == 1) PrintSlowingDown(options, results);
}

int Fail(const std::string& message, int code = kRefused) {
    std::cerr << "tamrix-ising: " << message << '\n';
    return code;
}

std::string Megabytes(std::int64_t bytes) {
    // The thousands format writes nothing at all for 0.
    return bytes <= 0 ? "0" : platform::FormatThousands((bytes + 999999) / 1000000, ",");
}

// A duration in the largest unit that keeps it readable.
std::string Duration(double seconds) {
    const struct {
        double Seconds;
        const char* Unit;
    } units[] = {{365.25 * 86400, "years"}, {86400, "days"}, {3600, "hours"}, {60, "minutes"}};
    for (const auto& unit : units)
        if (seconds >= 2 * unit.Seconds) return Format("%.3g ", seconds / unit.Seconds) + unit.Unit;
    return Format("%.0f seconds", seconds);
}

// A command of many spin flips is said up front, with the time it will take
// here: a short run of the same lattice measures this machine's pace (about
// a quarter of a second), and the command then goes on.
void NoteLongCommand(const Options& options, std::size_t runCount, unsigned atOnce) {
    const double flips = static_cast<double>(options.Base.Steps) * static_cast<double>(runCount);
    if (flips < 1e10) return;  // minutes at most on any machine this runs on
    ising::ExperimentSettings probe = options.Base;
    probe.Steps = std::min<std::int64_t>(probe.Steps, ising::SiteCount(probe) * 64);
    probe.EquilibrationSweeps = 0;
    probe.EquilibrationFromData = false;
    ising::ExperimentRun run(probe);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t done = 0;
    double seconds = 0;
    while (seconds < 0.25 && !run.Finished()) {
        done += run.Advance(1 << 16);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (done == 0 || seconds <= 0) return;
    const double perSecond = static_cast<double>(done) / seconds;
    const double estimate = flips / (perSecond * std::max(1u, atOnce));
    if (estimate < 600) return;
    std::cerr << "tamrix-ising: this command makes " << Format("%.3g", flips)
              << " spin flips; at the " << Format("%.3g", perSecond)
              << " a second that one run makes on this machine (measured just now)"
              << (atOnce > 1 ? ", " + std::to_string(atOnce) + " runs at once," : std::string())
              << " it will take about " << Duration(estimate)
              << ". It goes on; Ctrl-C stops it, and the files keep what they held.\n";
}

// Where a table goes: a file that takes its new contents whole or not at all,
// or standard output as the rows come.
class Output {
  public:
    explicit Output(std::string option) : option_(std::move(option)) {}

    std::string Open(const std::string& path) {
        if (path == "-") return {};
        platform::OutputFileOpening opening = platform::OutputFile::Open(path);
        if (!opening.File) return opening.Error;
        file_.emplace(std::move(*opening.File));
        return {};
    }
    bool Write(std::string_view rows) {
        if (file_) return file_->Write(rows) || Failed(file_->Error());
        std::cout.write(rows.data(), static_cast<std::streamsize>(rows.size()));
        return std::cout.good() || Failed("writing standard output failed");
    }
    bool Sync() {
        if (file_) return file_->Sync() || Failed(file_->Error());
        return std::cout.flush().good() || Failed("writing standard output failed");
    }
    // The file, for the commit of both; none for standard output.
    platform::OutputFile* File() { return file_ ? &*file_ : nullptr; }
    const std::string& Option() const { return option_; }
    const std::string& Error() const { return error_; }

  private:
    bool Failed(const std::string& why) {
        error_ = option_ + ": " + why;
        return false;
    }
    std::string option_;
    std::optional<platform::OutputFile> file_;
    std::string error_;
};

int Main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << Usage();
            return std::cout.flush() ? 0 : kFailed;
        }
    }
    Options options;
    try {
        options = Parse(argc, argv);
    } catch (const UsageError& error) {
        return Fail(error.Message + "\n(tamrix-ising --help lists the options)");
    }

    const std::vector<ising::ExperimentSettings> runs =
        options.Sizes.empty()
            ? ising::SweepSettings(options.Base, options.Temperatures, options.Repeat)
            : ising::SizeSweepSettings(options.Base, options.Sizes,
                                       ising::WholeSweeps(options.Base), options.Temperatures,
                                       options.Repeat);
    // Reweighting reads the run's sweeps back, for --reweight and for the
    // peaks of C and chi under a table of several sizes and temperatures.
    const bool peaks = !options.Sizes.empty() && options.Temperatures.size() > 1;
    const bool keepTrace = options.TracePath.has_value() || !options.Reweight.empty() || peaks;
    // Runs at once only as many as fit in memory; none fitting refuses.
    const std::int64_t bytesPerRun =
        ising::RunMemoryBytes(options.Base) + ising::ResultMemoryBytes(options.Base, keepTrace);
    const std::optional<std::int64_t> available = platform::AvailableMemory();
    const unsigned wanted = static_cast<unsigned>(
        std::min<std::size_t>(montecarlo::ThreadsAsked(options.Threads), runs.size()));
    const unsigned atOnce = montecarlo::RunsAtOnce(wanted, runs.size(), bytesPerRun, available);
    if (atOnce == 0)
        return Fail("a run of " + std::to_string(ising::WholeSweeps(options.Base)) +
                    " sweeps needs about " + Megabytes(bytesPerRun) +
                    " megabytes of memory for its sweep records, more than the " +
                    Megabytes(available.value_or(0)) + " megabytes available; give fewer sweeps");

    std::optional<Output> trace, csv;
    if (options.TracePath) trace.emplace("--trace");
    if (options.CsvPath) csv.emplace("--csv");
    if (trace)
        if (const std::string problem = trace->Open(*options.TracePath); !problem.empty())
            return Fail(problem);
    if (csv)
        if (const std::string problem = csv->Open(*options.CsvPath); !problem.empty())
            return Fail(problem);

    // Every refusal is behind us.
    if (atOnce < wanted)
        std::cerr << "tamrix-ising: " << wanted << " runs at once would need about "
                  << Megabytes(bytesPerRun * wanted) << " megabytes of memory, more than the "
                  << Megabytes(available.value_or(0)) << " megabytes available; " << atOnce
                  << " run at once.\n";
    std::cerr << LowTemperatureNote(options);

    NoteLongCommand(options, runs.size(), atOnce);
    const bool moments = ShowMoments(options);
    if ((trace && !trace->Write(ising::TraceHeader())) ||
        (csv && !csv->Write(ising::CsvHeader(moments))))
        return Fail(trace && !trace->Error().empty() ? trace->Error() : csv->Error(), kFailed);
    std::vector<ising::ExperimentResult> results;
    results.reserve(runs.size());
    PeakRuns peakRuns(options, results);
    std::string failure;
    const bool completed = ising::RunExperiments(
        runs, keepTrace, atOnce, [&](std::size_t index, ising::ExperimentResult&& result) {
            if (trace && !trace->Write(ising::TraceRows(index, result))) {
                failure = trace->Error();
                return false;
            }
            if (csv && !csv->Write(ising::CsvRow(index, result, moments))) {
                failure = csv->Error();
                return false;
            }
            // The table needs the averages only; reweighting, the sweeps.
            if (options.Reweight.empty() && !peaks) result.Trace = {};
            results.push_back(std::move(result));
            if (peaks) peakRuns.Take(index);
            return true;
        });
    if (!completed) return Fail(failure, kFailed);
    // Both outputs synced, and the lines on standard output, before either
    // file takes its place: a failure leaves both old files as they were.
    const std::vector<Output*> outputs = {trace ? &*trace : nullptr, csv ? &*csv : nullptr};
    for (Output* output : outputs)
        if (output && !output->Sync()) return Fail(output->Error(), kFailed);

    if (!options.TemperatureList && options.Repeat == 1 && options.Sizes.empty()) {
        std::cout << ResultLines(results.front(), moments)
                  << ReweightedLines(options, results.front());
    } else {
        PrintTable(options, results);
        if (peaks) PrintPeaks(options, results);
    }
    if (!std::cout.flush()) return Fail("writing standard output failed", kFailed);
    std::vector<std::pair<std::string, platform::OutputFile*>> files;
    for (Output* output : outputs)
        if (output && output->File()) files.emplace_back(output->Option(), output->File());
    if (const std::string problem = platform::CommitTogether(files); !problem.empty())
        return Fail(problem, kFailed);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        return Fail(platform::RunFailureText(error), kFailed);
    }
}
