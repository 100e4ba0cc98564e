// Every observable a gas run reports, declared once: its CSV column, unit and
// words, and how a run's value is read. The CSV, the runner's lines, the Lab
// and the manual page are made from this table or held to it by a test.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gas/Experiment.h"

namespace gas {

// A column of the CSV that every run writes, in the order of the table.
struct Column {
    std::string_view Name;   // the CSV header's name
    std::string_view Unit;   // "K", "A" (angstrom), "steps"; empty for a pure number or a text
    std::string_view Words;  // what it is, in a phrase (the manual page, the Lab's tooltips)
    std::string (*Cell)(const ExperimentRecord& record);
};
std::span<const Column> Columns();

// An observable sampled once a sweep (every N steps) over the part averaged,
// and only in runs that ask for it by name: reported as a mean with its error,
// tau_int and effective samples, in the CSV as five columns (Name, Name_err,
// Name_tau_int_steps, Name_effective_samples, Name_error_known), in the
// runner's and the Lab's lines as "Label = value ± error Unit (...)".
// Adding one is a sample function and a row of this table.
struct SampledObservable {
    std::string_view Name;   // what --observe takes, and the stem of its CSV columns
    std::string_view Unit;   // after the number: "A", "K"; empty for a pure number
    std::string_view Label;  // the runner's and the Lab's label
    std::string_view Words;  // what it is, in a phrase
    // The value of one configuration; `minimumImage` is the run's distance rule.
    double (*Sample)(const GasState& state, bool minimumImage);
    // Instead of Sample: the value the finished run made from samples of its
    // own (the pressure's, every ExperimentOptions::PressureSweeps sweeps).
    // Where the run has no such value, the line gives the reason in words.
    montecarlo::MeanAndError (*FromRun)(const ExperimentResult& result) = nullptr;
    // A value computed exactly rather than measured: its line says so, and its
    // error is 0.
    bool Exact = false;
};
std::span<const SampledObservable> SampledObservables();
// The row of that name, or null.
const SampledObservable* FindSampled(std::string_view name);
// The rows the pressure makes (what --pressure asks for), in table order.
std::vector<std::string> PressureNames();
// The names, comma-separated, for messages and --help.
std::string SampledNames();

// The CSV's header and a run's row: the columns above, then the five columns
// of each sampled observable named (in that order; a run's row holds what it
// sampled, which is what its options asked for).
std::string CsvHeader(std::span<const std::string> sampled = {});
// The header for a run's own row: the sampled observables it holds.
std::string CsvHeader(const ExperimentResult& result);
std::string CsvRow(const ExperimentRecord& record);

// A sampled mean's line, as the runner prints it under a run and the Lab
// shows it: "  mean nearest-neighbour distance = 3.8 ± 0.01 A (tau_int ...)".
// A run with no pressure gives the reason under the first of the pressure's
// rows and an empty line (none to print) for the others.
std::string SampledLine(const SampledValue& value, const ExperimentResult& result);

}  // namespace gas
