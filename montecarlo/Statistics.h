// Means and their errors for correlated Monte Carlo series, and what a run's
// series can honestly say: the integrated autocorrelation time (Wolff's
// Gamma method: autocorrelation by FFT, a window chosen from the data, the
// bias of the window and of the subtracted mean corrected), the effective
// number of samples, and "too short for an error bar" where the data cannot
// support one. Also the start of the averaged part chosen from the series,
// and variances (heat capacity, susceptibility) by a bias-corrected jackknife.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace montecarlo {

// A value measured from a series, with what is known about its error.
struct MeanAndError {
    double Mean = 0.0;
    // One standard error; 0 when ErrorKnown is false (and for a series that never changed).
    double StandardError = 0.0;
    // False when the series is too short to know its error: the autocorrelation
    // window never settled, or the series is shorter than about 50 tau_int (or
    // than 100 samples).
    // ErrorKnown false with SamplesNeeded 0 (and samples): the values are
    // known to be unreliable, and no run length would give an error.
    bool ErrorKnown = false;
    // The integrated autocorrelation time in samples (1/2 for independent
    // samples), and the number of independent samples the series is worth,
    // Samples / (2 TauInt). When ErrorKnown is false, TauInt is the best
    // guess the series allows (a lower bound when the window did not settle).
    double TauInt = 0.5;
    double EffectiveSamples = 0.0;
    std::size_t Samples = 0;
    // When ErrorKnown is false: about how many samples would give a known error.
    std::size_t SamplesNeeded = 0;
    // The statistical error of TauInt itself (Madras and Sokal), for fits of
    // how tau_int grows; 0 where it was not estimated.
    double TauIntError = 0.0;
};

// A series with its autocovariance about its own mean, computed once: the
// Fourier transform is the costly part of every estimate, and a run takes
// several from the same samples (its slowest mode, the mean, the
// fluctuation). The series must outlive it.
class PreparedSeries {
  public:
    explicit PreparedSeries(std::span<const double> series);
    std::span<const double> Series() const { return series_; }
    double Mean() const { return mean_; }
    // Fewer than two samples, or all the same: no autocovariance to speak of.
    bool Constant() const { return constant_; }
    const std::vector<double>& Sums() const { return sums_; }

  private:
    std::span<const double> series_;
    double mean_;
    bool constant_;
    std::vector<double> sums_;
};

// The slowest mode of a run, read from the series of its observables that
// move slowest (in the magnet, |m|, and the signed m whose sign flips are its
// slowest motion): a mode seen in one series is in the others' tails too,
// where their own windows may not reach. Every average of the run is judged
// against it.
struct SlowMode {
    double TauInt = 0.0;       // in samples; 0 for none
    double UpperTauInt = 0.0;  // TauInt plus its own statistical error
    std::size_t Window = 0;    // the window its autocorrelation was summed over
    bool Settled = true;       // false when that window never settled
};
SlowMode SlowestMode(std::span<const std::span<const double>> series);
SlowMode ModeOf(const PreparedSeries& series);
// The slower of two modes; settled only when both are.
SlowMode Slower(const SlowMode& a, const SlowMode& b);

// The mean and standard error sigma * sqrt(2 TauInt / n) of a series. With
// a slow mode, the autocorrelation is summed at least over that mode's
// window, and the verdict "too short" is judged against the slower of the
// two: a short run whose own series happen to look fast cannot pass for a
// long one.
MeanAndError MeanWithError(std::span<const double> series, const SlowMode& slowest = {});
MeanAndError MeanWithError(const PreparedSeries& series, const SlowMode& slowest = {});

// The fluctuation <x^2> - <x>^2 of a series (the variance with n in the
// denominator, as heat capacity and susceptibility use it), corrected for
// its short-run bias by a jackknife over blocks several TauInt long, with the
// jackknife's error. A series that never changed gives exactly 0 +- 0.
// With a slow mode the blocks are made long enough for it too, and the
// verdict is judged against it as MeanWithError's is.
MeanAndError FluctuationWithError(std::span<const double> series, const SlowMode& slowest = {});
MeanAndError FluctuationWithError(const PreparedSeries& series, const SlowMode& slowest = {});

// A function of the means of several series sampled together, such as the
// Binder cumulant 1 - <m^4> / (3 <m^2>^2): by the same jackknife over blocks
// (made long enough for the slowest of the series), which removes the bias a
// nonlinear function of means has in a short run, with its error. Every
// series has the same length; all of them constant gives the exact value +- 0.
MeanAndError FunctionOfMeansWithError(
    std::span<const PreparedSeries* const> series,
    const std::function<double(std::span<const double>)>& function, const SlowMode& slowest = {});

// The value and error multiplied by a constant (per particle, in units of epsilon, N/T^2).
MeanAndError Scaled(MeanAndError value, double factor);

// Where the averaged part of a run should begin, found from the series
// themselves: never before the first value within three standard deviations
// of the mean of the series' second half (a transient before it, however
// large, is left out); among starts on a grid from there over the first
// three quarters, the earliest whose effective samples (the least over all
// series given) are within their noise of the best; and at least 10 tau_int
// after that first value. Drifts is true when the first and second halves of
// the part chosen still differ by more than three of their standard errors
// in some series.
struct Equilibration {
    std::size_t Start = 0;  // index of the first sample averaged
    // Index of the first sample after the transient: the longest stretch of
    // the run that belongs to its equilibrium, where a slow mode that the part
    // chosen may have cut away still shows.
    std::size_t Settled = 0;
    bool Drifts = false;
};
Equilibration ChooseEquilibration(std::span<const std::span<const double>> series);
// True when the first and second halves of the part averaged differ by more
// than three standard errors (the second half's tau_int gives each half's).
bool Drifts(std::span<const double> part);
Equilibration ChooseEquilibration(std::span<const double> series);
// The slowest mode of the series over all of their equilibrium, from
// choice.Settled on, when the start chosen cut away more than a hundredth of
// it (none otherwise): a start chosen after the run's last slow excursion
// would hide that excursion from the verdict on the part averaged, and let
// just the runs that happened to end calmly print a bar.
SlowMode EquilibriumMode(std::span<const std::span<const double>> series,
                         const Equilibration& choice);

// How the samples of a series sit in its run, for the words beside a value.
struct SampleSpacing {
    std::string_view Unit = "samples";  // "steps", "sweeps"
    double UnitsPerSample = 1.0;
    std::int64_t UnitsBefore = 0;  // the run's length before the series began
};

// The text shown beside a number, the same in every window, page and runner:
// "-1.051 ± 0.004 (tau_int 12 steps, 840 effective samples)", or
// "-1.04 (too short for an error bar: run at least 120000 steps)", or for a
// series that never changed "-2 ± 0 (no change over 1600 sweeps)". valueUnit
// (such as "K") follows the number and its error.
std::string ValueWithError(const MeanAndError& value, const SampleSpacing& spacing = {},
                           std::string_view valueUnit = {});
// Just the number and its error, "-1.051 ± 0.004", or the number alone when
// the error is not known: for tables that give tau_int in a column of its own.
std::string NumberWithError(const MeanAndError& value);
// The run length a value asks for, in the spacing's units: the words of
// "run at least N ...", rounded up to two significant figures.
std::int64_t RunLengthNeeded(const MeanAndError& value, const SampleSpacing& spacing);

// The most memory taking one value's error from a series of `samples`
// holds besides the series itself, by any of the functions above (the FFT's
// zero-padded buffer is the largest part): what a run plans for before it
// starts. Keep it in step with the functions when they change.
std::int64_t ErrorWorkBytes(std::size_t samples);

// Plain mean and standard deviation of independent values (n - 1 in the
// denominator); the deviation is 0 for fewer than two values.
struct MeanAndDeviation {
    double Mean = 0.0;
    double StandardDeviation = 0.0;
};
MeanAndDeviation Describe(std::span<const double> values);

}  // namespace montecarlo
