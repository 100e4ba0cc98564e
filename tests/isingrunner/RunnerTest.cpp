// tamrix-ising, run as a teacher would run it: the window's result with the
// defaults, tables, CSV and trace files that hold the engine's numbers, and a
// clear refusal (exit 2, nothing written) for every bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "ising/Experiment.h"
#include "ising/ExperimentFiles.h"
#include "ising/FiniteSizeScaling.h"
#include "ising/IsingMagnet.h"
#include "ising/UniformRandom.h"
#include "montecarlo/Statistics.h"
#include "tests/support/CsvFields.h"
#include "tests/support/ManualPage.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testing_support::ProgramOutcome;

// A file that cannot be opened gives the same empty text as an empty file, so callers learn of a
// missing output from the checks on its lines or bytes that follow. Binary mode keeps every byte
// as the program wrote it.
std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Each test gets a folder of its own and reaches the program through Run, so no output of one test
// can be taken for that of another.
class IsingRunner : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps two test processes running at once apart, and the test's name
        // keeps apart the tests inside one process.
        folder_ = fs::temp_directory_path() /
                  ("tamrix-ising-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    // GoogleTest calls TearDown after a failed ASSERT too, so the folder goes away whichever way
    // the test ends.
    void TearDown() override { fs::remove_all(folder_); }

    // The path for standard error lies in the test's folder, so SetUp must have made that folder
    // first. The whole outcome comes back (exit code, out, err), and each test judges for itself
    // which exit code is right.
    Outcome Run(const std::vector<std::string>& arguments) {
        return testing_support::RunProgram(TAMRIX_ISING_RUNNER, arguments, folder_ / "stderr");
    }

    fs::path folder_;
};

// getline drops the line ends and adds no empty line after a final one: "a\nb\n" and "a\nb" both
// give two lines. The line counts checked below therefore say nothing about the last newline, and
// comparisons with text that ends in one must put it back.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Empty fields are kept, as an unknown error is written as one: "a,,b," gives four fields, the
// second and fourth empty. Even an empty line gives one field. There is no handling of quotes, so
// it suits only rows whose values hold no comma.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = line.find(',', from);
        // At the last field comma is npos, and npos - from is still far longer than the line;
        // substr cuts the count to what is left, so the rest of the line is taken.
        fields.push_back(line.substr(from, comma - from));
        if (comma == std::string::npos) return fields;
        from = comma + 1;
    }
}

// The status text the window shows when its run ends.
class LastStatus : public ising::RunObserver {
  public:
    // Each ShowStatus overwrites the one before, so after ising::Run returns this holds the final
    // status. Both questions the run asks, whether to begin and whether to go on after a yield,
    // are answered true so that it reaches its end.
    std::string status;
    void ClearPlot() override {}
    void DrawCircle(float, float, float) override {}
    bool AskToBegin() override { return true; }
    void ShowStatus(const std::string& text) override { status = text; }
    bool YieldEvents() override { return true; }
    void Beep() override {}
};

// The run's lines: the window's last status, the four averages with their
// errors or the words that say the run is too short for one, and the run.
TEST_F(IsingRunner, DefaultLinesStartWithTheWindowsResultAndNameTheRun) {
    for (const char* temperature : {"1.5", "2.27", "3.5"}) {
        // A new generator for each temperature, because each start of the program begins its
        // sequence anew. Sharing one across the loop would compare the second run with other
        // random numbers.
        ising::UniformGenerator generator;
        LastStatus window;
        // The engine's window run takes the inverse temperature: 2.27 becomes about 0.4405.
        // Dividing the same text that the program is given keeps both sides at the same value.
        ising::Run(1.0 / std::stod(temperature), generator, window);
        const Outcome outcome = Run({"--temperature", temperature});
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        const std::vector<std::string> lines = Lines(outcome.out);
        // At 3.5 the six sweeps still move away from the half-up start: a
        // seventh line warns of the drift.
        ASSERT_EQ(lines.size(), temperature == std::string("3.5") ? 7u : 6u) << outcome.out;
        if (lines.size() == 7) {
            EXPECT_EQ(lines[6].rfind("warning: <|m|> or <E>/N still drifts", 0), 0u);
        }
        EXPECT_EQ(lines[0], window.status);
        // Six sweeps averaged: no error bar, and the words say how many would do.
        const char* names[] = {"<|m|> = ", "<E>/N = ", "C = ", "chi = "};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(lines[1 + i].rfind(names[i], 0), 0u) << lines[1 + i];
            EXPECT_NE(lines[1 + i].find(" (too short for an error bar: run at least 110 sweeps)"),
                      std::string::npos)
                << lines[1 + i];
            EXPECT_EQ(lines[1 + i].find("\u00b1"), std::string::npos) << lines[1 + i];
        }
        // 3000 steps on 20 x 20 = 400 sites are 7 whole sweeps and 200 steps more. The default
        // leaves out a fifth of the whole sweeps, 7 / 5 = 1 in whole numbers, so the averages run
        // from sweep 2 to 7.
        EXPECT_EQ(lines[5], "averages over sweeps 2 to 7; L = 20, T = " + std::string(temperature) +
                                ", start half, 3000 steps, generator program");
    }
    // A seed is accepted with the independent generator only, so both options go together. The
    // newline in the text looked for makes the seed the last thing on its line.
    const Outcome seeded =
        Run({"--temperature", "2", "--generator", "independent", "--seed", "42"});
    ASSERT_EQ(seeded.exitCode, 0) << seeded.err;
    EXPECT_NE(seeded.out.find("generator independent, seed 42\n"), std::string::npos) << seeded.out;

    // A long run has its bars, with tau_int and the effective samples; the
    // equilibration chosen from the data is named.
    const Outcome chosen =
        Run({"--temperature", "1.5", "--size", "8", "--sweeps", "2000", "--start", "random",
             "--generator", "independent", "--equilibration", "auto"});
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    // The same run made directly by the engine. Its seed is left at the default of the settings,
    // which must be the program's own default for the numbers to agree.
    ising::ExperimentSettings settings;
    settings.Edge = 8;
    settings.Temperature = 1.5;
    settings.Start = ising::StartPattern::Random;
    settings.Steps = 2000 * 64;
    settings.Generator = ising::GeneratorKind::Independent;
    settings.EquilibrationFromData = true;
    const ising::Observables a = ising::RunExperiment(settings, false).Averages;
    // Without a known error the comparison below would match the words for a run that is too
    // short, and would say nothing of the bar, tau_int or the effective samples.
    ASSERT_TRUE(a.EnergyPerSpin.ErrorKnown);
    const std::vector<std::string> lines = Lines(chosen.out);
    ASSERT_EQ(lines.size(), 6u) << chosen.out;
    EXPECT_EQ(lines[2],
              "<E>/N = " + montecarlo::ValueWithError(a.EnergyPerSpin, ising::SweepSpacing(a)));
    EXPECT_NE(lines[2].find(" effective samples)"), std::string::npos) << lines[2];
    // The number of sweeps left out is not fixed here but read from the engine's result: with 12
    // left out the line would say sweeps 13 to 2000 and "the first 12". Only the start of the line
    // is compared.
    EXPECT_EQ(lines[5].rfind("averages over sweeps " + std::to_string(a.EquilibrationSweeps + 1) +
                                 " to 2000 (the first " + std::to_string(a.EquilibrationSweeps) +
                                 " left out, as the series chose)",
                             0),
              0u)
        << lines[5];
}

// --field 0 is the model without a field, line for line; a field adds <m> and
// names h, and the run's numbers are the engine's in that field.
TEST_F(IsingRunner, AFieldAddsTheSignedMagnetisationAndNamesItself) {
    // The run without the option is the reference; its whole output is compared, so even a mention
    // of h = 0 would fail the test.
    const Outcome plain = Run({"--temperature", "2.27"});
    const Outcome zero = Run({"--temperature", "2.27", "--field", "0"});
    ASSERT_EQ(zero.exitCode, 0) << zero.err;
    EXPECT_EQ(zero.out, plain.out);

    const Outcome field = Run({"--temperature", "3", "--field", "-0.25", "--sweeps", "200",
                               "--generator", "independent", "--csv", "-"});
    ASSERT_EQ(field.exitCode, 0) << field.err;
    const std::vector<std::string> lines = Lines(field.out);
    // The CSV's header and row, then the lines: n+/n, <|m|>, <m>, <E>/N, C, chi, sweeps.
    ASSERT_EQ(lines.size(), 9u) << field.out;
    ising::ExperimentSettings settings;
    settings.Temperature = 3.0;
    settings.Field = -0.25;
    // The edge stays at its default of 20, so a sweep is 400 steps. The 40 sweeps of equilibration
    // set next are the fifth of 200 that the program leaves out when not told otherwise.
    settings.Steps = 200 * 400;
    settings.EquilibrationSweeps = 40;
    settings.Generator = ising::GeneratorKind::Independent;
    const ising::ExperimentResult expected = ising::RunExperiment(settings, false);
    const std::vector<std::string> row = Fields(lines[1]);
    // 17 columns of the run (0 to 16), four observables of five columns each (17 to 36), the field
    // (37) and the five columns of m (38 to 42) make 43. The mean of the energy per spin is thus
    // at 17 + 5 = 22.
    ASSERT_EQ(row.size(), 43u);
    EXPECT_EQ(row[37], "-0.25");
    // Exact equality of doubles is meant: the CSV writes each number with enough digits to read
    // back as the same double, so any difference is a different result, not rounding.
    EXPECT_EQ(std::stod(row[38]), expected.Averages.Magnetisation.Mean);
    EXPECT_EQ(std::stod(row[22]), expected.Averages.EnergyPerSpin.Mean);
    // Down spins are favoured: <m> is clearly negative.
    EXPECT_LT(expected.Averages.Magnetisation.Mean, -0.1);
    EXPECT_EQ(lines[4],
              "<m> = " + montecarlo::ValueWithError(expected.Averages.Magnetisation,
                                                    ising::SweepSpacing(expected.Averages)));
    EXPECT_NE(lines[8].find("; L = 20, T = 3, h = -0.25, start half"), std::string::npos)
        << lines[8];
}

// The CSV holds one row per run with the documented columns, and its numbers
// are the engine's to the last digit (shortest round-trip text).
TEST_F(IsingRunner, CsvRowsHoldEveryInputTheSeedAndTheEnginesObservables) {
    const fs::path csv = folder_ / "runs.csv";
    const Outcome outcome =
        Run({"--temperatures", "1.5,3", "--repeat", "2", "--size", "6", "--sweeps", "300",
             "--equilibration", "50", "--start", "random", "--generator", "independent", "--seed",
             "7", "--csv", csv.string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> rows = Lines(ReadFile(csv));
    // The header and 2 temperatures times 2 repeats.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0],
              "run,size,temperature,start,generator,seed,first_draw,steps,whole_sweeps,"
              "equilibration,equilibration_from_data,samples,drifts,acceptance,"
              "final_up_fraction,final_magnetisation,final_energy,"
              "abs_m,abs_m_err,abs_m_tau_int,abs_m_effective_samples,abs_m_error_known,"
              "energy_per_spin,energy_per_spin_err,energy_per_spin_tau_int,"
              "energy_per_spin_effective_samples,energy_per_spin_error_known,"
              "heat_capacity,heat_capacity_err,heat_capacity_tau_int,"
              "heat_capacity_effective_samples,heat_capacity_error_known,"
              "susceptibility,susceptibility_err,susceptibility_tau_int,"
              "susceptibility_effective_samples,susceptibility_error_known,field,"
              "m,m_err,m_tau_int,m_effective_samples,m_error_known");
    ising::ExperimentSettings base;
    base.Edge = 6;
    base.Steps = 300 * 36;
    base.EquilibrationSweeps = 50;
    base.Start = ising::StartPattern::Random;
    base.Generator = ising::GeneratorKind::Independent;
    base.Seed = 7;
    // The expected runs come from the engine's own expansion of the sweep: all repeats of one
    // temperature come before the next, and the seed goes up by one with each run, here 7, 8, 9
    // and 10.
    const auto settings = ising::SweepSettings(base, {1.5, 3.0}, 2);
    for (std::size_t run = 0; run < 4; ++run) {
        const std::vector<std::string> f = Fields(rows[run + 1]);
        ASSERT_EQ(f.size(), 43u) << rows[run + 1];
        const ising::ExperimentResult expected = ising::RunExperiment(settings[run], false);
        const ising::Observables& a = expected.Averages;
        // Runs count from 0 in this table, so that the seed of a row is the first seed plus its
        // run number; the trace counts them from 1.
        EXPECT_EQ(f[0], std::to_string(run));
        EXPECT_EQ(f[1], "6");
        EXPECT_EQ(f[2], run < 2 ? "1.5" : "3");
        EXPECT_EQ(f[3], "random");
        EXPECT_EQ(f[4], "independent");
        EXPECT_EQ(f[5], std::to_string(7 + run));
        // 300 sweeps of 6 x 6 = 36 steps are 10800 steps, and 300 sweeps less the 50 of
        // equilibration leave the 250 samples checked below.
        EXPECT_EQ(f[7], "10800");
        EXPECT_EQ(f[8], "300");
        EXPECT_EQ(f[9], "50");
        EXPECT_EQ(f[10], "0");
        EXPECT_EQ(f[11], "250");
        EXPECT_EQ(f[12], a.Drifts ? "1" : "0");
        EXPECT_EQ(std::stoll(f[16]), expected.FinalEnergy);
        // Five columns per observable: value, error (empty when not known),
        // tau_int, effective samples, whether the error is known.
        const montecarlo::MeanAndError* values[] = {&a.AbsMagnetisation, &a.EnergyPerSpin,
                                                    &a.HeatCapacity, &a.Susceptibility};
        for (int i = 0; i < 4; ++i) {
            const montecarlo::MeanAndError& v = *values[i];
            // The first of the observable's five columns: for the heat capacity, i = 2, it is 17 +
            // 10 = 27, which the header above calls heat_capacity.
            const std::size_t at = 17 + 5 * static_cast<std::size_t>(i);
            EXPECT_EQ(std::stod(f[at]), v.Mean);
            // Compared as text, because an unknown error is an empty field, on which std::stod
            // would throw.
            EXPECT_EQ(f[at + 1], v.ErrorKnown ? ising::ShortestText(v.StandardError) : "");
            EXPECT_EQ(std::stod(f[at + 2]), v.TauInt);
            EXPECT_EQ(std::stod(f[at + 3]), v.EffectiveSamples);
            EXPECT_EQ(f[at + 4], v.ErrorKnown ? "1" : "0");
        }
        EXPECT_EQ(f[37], "0");
        // The columns of m stand after the field and not beside the other observables, so the loop
        // above does not reach them.
        EXPECT_EQ(std::stod(f[38]), a.Magnetisation.Mean);
    }
    // The table: a title, a header and one row per temperature.
    const std::vector<std::string> table = Lines(outcome.out);
    ASSERT_EQ(table.size(), 4u) << outcome.out;
    EXPECT_NE(table[0].find("seed 7 + run; mean and standard deviation of 2 runs"),
              std::string::npos)
        << table[0];
    EXPECT_EQ(table[1].substr(0, 5), "T    ");
    // The blank after the number belongs to the check: it ends the cell, so a row for 1.55 or 3.5
    // would not pass.
    EXPECT_EQ(table[2].substr(0, 4), "1.5 ");
    EXPECT_EQ(table[3].substr(0, 2), "3 ");
}

// The trace has a row per sweep (and one for the last, partial sweep), and
// the program generator's second run continues the first one's sequence.
TEST_F(IsingRunner, TraceGivesMagnetisationAndEnergyAfterEverySweep) {
    // The same temperature twice, so the two runs differ by their place in the random sequence
    // alone.
    const Outcome outcome = Run({"--temperatures", "2.27,2.27", "--trace", "-"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    // One header and 2 runs of 8 rows: 3000 steps are 7 whole sweeps and one of 200 steps. At
    // least 17, not exactly, because the results' own lines share standard output with the trace.
    ASSERT_GE(lines.size(), 17u);
    EXPECT_EQ(lines[0], "run,sweep,step,temperature,magnetisation,energy,field");
    // Declared outside the loop on purpose: the second window run then goes on where the first one
    // stopped, as the program's second run must.
    ising::UniformGenerator generator;
    for (int run = 0; run < 2; ++run) {
        LastStatus window;
        ising::Run(1.0 / 2.27, generator, window);
        ising::ExperimentSettings settings;
        settings.Temperature = 2.27;
        // The engine's run gets its place in the sequence as a number of draws to skip. A run of
        // 3000 steps uses 9000 draws, three a step, so run 1 starts at draw 9000, where the shared
        // generator stands after run 0.
        settings.FirstDraw = static_cast<std::uint64_t>(run) * 9000;
        ising::ExperimentRun engine(settings);
        engine.RunToEnd();
        for (int sweep = 1; sweep <= 8; ++sweep) {
            const std::vector<std::string> f = Fields(lines[run * 8 + sweep]);
            ASSERT_EQ(f.size(), 7u);
            const ising::SweepRecord& record = engine.Trace()[sweep - 1];
            EXPECT_EQ(f[0], std::to_string(run + 1));  // runs from 1, as in the gas trace
            EXPECT_EQ(f[1], std::to_string(sweep));
            // The step count after the sweep: 400, 800, up to 2800 for the seventh, and then 3000
            // rather than 3200, as the eighth sweep is cut off by the end of the run.
            EXPECT_EQ(f[2], std::to_string(sweep < 8 ? sweep * 400 : 3000));
            EXPECT_EQ(f[3], "2.27");
            EXPECT_EQ(std::stoll(f[4]), record.Magnetisation);
            EXPECT_EQ(std::stoll(f[5]), record.Energy);
            EXPECT_EQ(f[6], "0");
        }
        // The last row is the window's final lattice: n+/n = (M / N + 1) / 2.
        const long long m = std::stoll(Fields(lines[run * 8 + 8])[4]);
        // M is up spins minus down spins and their sum is 400, so the up spins number (M + 400) /
        // 2: M = 100 gives 250, a fraction of 0.625. M is even on 400 sites, so the division
        // leaves nothing over. This ties the trace to the window through a third path, apart from
        // the engine's record.
        EXPECT_EQ(window.status, ising::UpFractionText(static_cast<std::int32_t>((m + 400) / 2)));
    }
}

TEST_F(IsingRunner, BadInputsAreRefusedWithAClearMessageAndWriteNothing) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;  // a part of the message on standard error
    };
    // Many cases stand just outside a limit: 18446744073709551616 is 2^64, one more than 64 bits
    // hold; size 1001 is one above 1000; 399 steps are one short of a sweep of 400; 11
    // temperatures times 10000 repeats are 110000 runs. Two runs of 10000000 sweeps could write
    // 20000002 trace rows, one extra row each for a partial sweep. When a limit of the program
    // moves, its case and the number in its message must move too.
    const std::vector<Case> cases = {
        {{"--temperature", "2", "--generator", "mersenne"},
         "unknown generator \"mersenne\"; choose program or independent"},
        {{"--temperature", "2", "--generator", "independent", "--seed", "12abc"},
         "--seed: \"12abc\" is not a whole number"},
        {{"--temperature", "2", "--generator", "independent", "--seed", "-1"},
         "--seed: \"-1\" is not a whole number"},
        {{"--temperature", "2", "--generator", "independent", "--seed", "18446744073709551616"},
         "--seed: \"18446744073709551616\" is not a whole number"},
        {{"--temperature", "2", "--seed", "5"}, "--seed applies only to --generator independent"},
        {{"--temperatures", "2,2.5", "--reweight", "2.2"}, "--reweight takes a single run"},
        {{"--temperature", "2", "--field", "0.1", "--reweight", "2.2"},
         "--reweight: a run in a field cannot be reweighted"},
        {{"--temperature", "2", "--reweight", "2.2,-1"}, "is no temperature"},
        {{"--temperature", "2", "--reweight", "2.2,"}, "has an empty entry"},
        {{"--temperature", "2", "--size", "0"}, "--size: \"0\" is not a whole number from 2"},
        {{"--temperature", "2", "--size", "-4"}, "--size: \"-4\" is not a whole number"},
        {{"--temperature", "2", "--size", "1001"}, "--size: \"1001\" is not a whole number"},
        {{"--temperature", "2", "--size", "20x"}, "--size: \"20x\" is not a whole number"},
        {{"--temperatures", ""}, "--temperatures: the list is empty"},
        {{"--temperatures", "1.5,,2"}, "has an empty entry"},
        {{"--temperatures", "1.5,2,"}, "has an empty entry"},
        {{"--temperatures", "1.5,warm"}, "--temperatures: \"warm\" is not a temperature"},
        {{"--temperature", "abc"}, "--temperature: \"abc\" is not a temperature"},
        {{"--temperatures", "1,0.05"}, "at least 0.1"},
        {{"--temperature", "nan"}, "is not a temperature"},
        {{"--temperature", "inf"}, "is not a temperature"},
        {{"--temperature", "2", "--steps", "0"}, "--steps: \"0\" is not a whole number from 1"},
        {{"--temperature", "2", "--sweeps", "-3"}, "--sweeps: \"-3\" is not a whole number"},
        {{"--temperature", "2", "--sweeps", "20000000"}, "--sweeps: \"20000000\""},
        {{"--temperature", "2", "--steps", "399"}, "the run has no whole sweep to average"},
        {{"--temperature", "2", "--sweeps", "10", "--equilibration", "10"},
         "the equilibration part must be from 0 to 9 sweeps"},
        {{"--temperature", "2", "--equilibration", "7"},
         "the equilibration part must be from 0 to 6 sweeps"},
        {{"--temperature", "2", "--equilibration", "-1"}, "--equilibration: \"-1\""},
        {{"--temperature", "2", "--equilibration", "Auto"},
         "--equilibration: \"Auto\" is not a whole number from 0 to 10000000, nor auto"},
        {{"--temperature", "2", "--start", "down"}, "unknown start \"down\""},
        {{"--temperature", "2", "--field"}, "--field needs a value"},
        {{"--temperature", "2", "--field", ""}, "--field: \"\" is not a field"},
        {{"--temperature", "2", "--field", "strong"}, "--field: \"strong\" is not a field"},
        {{"--temperature", "2", "--field", "0.5T"}, "--field: \"0.5T\" is not a field"},
        {{"--temperature", "2", "--field", " 1"}, "is not a field"},
        {{"--temperature", "2", "--field", "nan"}, "is not a field"},
        {{"--temperature", "2", "--field", "-inf"}, "is not a field"},
        {{"--temperature", "2", "--field", "1e400"}, "is not a field"},
        {{"--temperature", "2", "--field", "100.5"}, "give a number from -100 to 100"},
        {{"--temperature", "2", "--field", "-101"}, "give a number from -100 to 100"},
        {{"--temperature", "2", "--repeat", "0"}, "--repeat: \"0\" is not a whole number"},
        {{"--temperature", "2", "--threads", "many"}, "--threads: \"many\""},
        {{"--temperature", "2", "--steps", "5000", "--sweeps", "20"},
         "either --steps or --sweeps, not both"},
        {{"--temperature", "2", "--temperatures", "1,2"},
         "either --temperature or --temperatures, not both"},
        {{"--sweeps", "20"}, "give --temperature T or --temperatures"},
        {{"--temperatures", "1,2,3,4,5,6,7,8,9,10,11", "--repeat", "10000"},
         "110000 runs (temperatures times --repeat) are too many; at most 100000"},
        {{"--temperatures", "1,2", "--size", "2", "--sweeps", "10000000", "--trace", "-"},
         "the trace would have up to 20000002 rows; at most 20000000 are written by one command"},
        {{"--temperature", "2", "--size", "4", "--size", "5"},
         "--size is given twice; give each option once"},
        {{"--temperature", "2", "--trace", "t.csv", "--csv", "./t.csv"},
         "--csv and --trace name the same file \"t.csv\""},
        {{"--temperature"}, "--temperature needs a value"},
        {{"--temperature", "2", "--colour"}, "unknown option \"--colour\""},
        {{"--temperature", "2", "--trace", ""}, "--trace needs a file name"},
        {{"--temperature", "2", "--csv", "/nonexistent-folder/runs.csv"},
         "cannot write \"/nonexistent-folder/runs.csv\": its folder does not exist"},
        {{"--temperature", "2", "--csv", "-", "--trace", "-"},
         "--csv and --trace cannot both go to standard output"},
        {{"--temperature", "2", "--algorithm", "wolf"},
         "--algorithm: unknown algorithm \"wolf\"; choose metropolis, wolff or swendsen-wang"},
        {{"--temperature", "2", "--algorithm", "wolff", "--field", "0.1"},
         "the wolff update works in zero field only"},
        {{"--temperature", "2", "--algorithm", "swendsen-wang", "--generator", "program"},
         "the swendsen-wang update draws from the independent generator"},
        {{"--temperature", "2", "--algorithm", "wolff", "--steps", "1000"},
         "the wolff update makes whole sweeps only: give a length that is a multiple of 400 "
         "steps"},
        {{"--temperature", "2", "--moments", "--moments"},
         "--moments is given twice; give each option once"},
        {{"--temperatures", "2,3", "--sizes", "8,16", "--size", "8", "--sweeps", "10"},
         "give either --size or --sizes, not both"},
        {{"--temperatures", "2,3", "--sizes", "8,16,8", "--sweeps", "10"},
         "--sizes: 8 is given twice"},
        {{"--temperatures", "2,3", "--sizes", "8,1001", "--sweeps", "10"},
         "--sizes: \"1001\" is not a whole number from 2 to 1000"},
        {{"--temperatures", "2,3", "--sizes", "8,,16", "--sweeps", "10"},
         "--sizes: \"8,,16\" has an empty entry"},
        {{"--temperatures", "2,3", "--sizes", "8,16", "--steps", "6400"},
         "with --sizes give the length in --sweeps: a number of steps is a different number"},
        {{"--temperatures", "2,3", "--sizes", "8,16"}, "with --sizes give the length in --sweeps"},
    };
    const fs::path kept = folder_ / "kept.csv";
    for (const Case& c : cases) {
        {
            // Written anew for every case, so one that damaged the file cannot make the later ones
            // fail. The inner block closes the stream, which puts the text on disk before the
            // program starts.
            std::ofstream earlier(kept);
            earlier << "an earlier run\n";
        }
        // The CSV option is put in front, not at the end: some cases end with an option that lacks
        // its value, as "--field" does, and would otherwise take "--csv" for it. Cases with their
        // own --csv get no second one, since the program would refuse the repetition instead of
        // the fault under test.
        std::vector<std::string> arguments = c.arguments;
        // A CSV file given with a bad input keeps what it held.
        if (std::find(arguments.begin(), arguments.end(), "--csv") == arguments.end())
            arguments.insert(arguments.begin(), {"--csv", kept.string()});
        std::string shown;
        for (const std::string& a : c.arguments) shown += a + " ";
        const Outcome outcome = Run(arguments);
        EXPECT_EQ(outcome.exitCode, 2) << shown;
        // Nothing on standard output means that the refusal came before any result, including for
        // the cases that send the trace there.
        EXPECT_EQ(outcome.out, "") << shown;
        EXPECT_EQ(outcome.err.rfind("tamrix-ising: ", 0), 0u) << shown << outcome.err;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos)
            << shown << "\ngave: " << outcome.err;
        EXPECT_EQ(ReadFile(kept), "an earlier run\n") << shown;
    }
}

// --algorithm (or --moments) adds the moments' lines, the engine's own
// numbers, names the algorithm after the generator and says what its sweep
// was; every other line stays as it was without the option. A cluster run
// takes the independent generator and 1000 sweeps unless told otherwise.
TEST_F(IsingRunner, TheAlgorithmAddsTheMomentsAndSaysWhatASweepWas) {
    // sweepWords is how the last line must begin. The metropolis case names its generator and its
    // sweeps because, unlike the cluster updates, it does not take these by default; with them all
    // three cases share one set of expected settings.
    const struct {
        std::vector<std::string> arguments;
        ising::Algorithm algorithm;
        const char* sweepWords;
    } cases[] = {
        {{"--algorithm", "wolff"}, ising::Algorithm::Wolff, "wolff: a sweep is "},
        {{"--algorithm", "swendsen-wang"},
         ising::Algorithm::SwendsenWang,
         "swendsen-wang: a sweep is one update of every cluster ("},
        {{"--moments", "--generator", "independent", "--sweeps", "1000"},
         ising::Algorithm::Metropolis,
         "metropolis: "},
    };
    for (const auto& c : cases) {
        const fs::path csv = folder_ / "runs.csv";
        // The three cases write to the same file in turn. The check below for exactly two lines
        // thus also shows that each command replaces the table rather than adding to it.
        std::vector<std::string> arguments = {"--temperature", "2.3",       "--size", "8",
                                              "--csv",         csv.string()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const Outcome outcome = Run(arguments);
        ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
        ising::ExperimentSettings settings;
        settings.Edge = 8;
        settings.Temperature = 2.3;
        settings.Generator = ising::GeneratorKind::Independent;
        // 1000 sweeps of 8 x 8 = 64 steps, with a fifth of them, 200, left out: the averages start
        // at sweep 201, as the line checked below says.
        settings.Steps = 1000 * 64;
        settings.EquilibrationSweeps = 200;
        settings.Update = c.algorithm;
        const ising::ExperimentResult result = ising::RunExperiment(settings, false);
        const ising::Observables& a = result.Averages;
        const montecarlo::SampleSpacing sweeps = ising::SweepSpacing(a);
        const std::vector<std::string> lines = Lines(outcome.out);
        ASSERT_EQ(lines.size(), 11u) << outcome.out;
        EXPECT_EQ(lines[1], "<|m|> = " + montecarlo::ValueWithError(a.AbsMagnetisation, sweeps));
        EXPECT_EQ(lines[4], "chi = " + montecarlo::ValueWithError(a.Susceptibility, sweeps));
        EXPECT_EQ(lines[5], "<m^2> = " + montecarlo::ValueWithError(a.MSquared, sweeps));
        EXPECT_EQ(lines[6], "<m^4> = " + montecarlo::ValueWithError(a.MFourth, sweeps));
        EXPECT_EQ(lines[7], "U4 = " + montecarlo::ValueWithError(a.BinderCumulant, sweeps));
        EXPECT_EQ(lines[8], "chi_m = " + montecarlo::ValueWithError(a.SusceptibilityOfM, sweeps));
        EXPECT_EQ(lines[9],
                  "averages over sweeps 201 to 1000; L = 8, T = 2.3, start half, 64000 "
                  "steps, generator independent, seed 20261215, algorithm " +
                      std::string(ising::AlgorithmName(c.algorithm)));
        EXPECT_EQ(lines[10].rfind(c.sweepWords, 0), 0u) << lines[10];
        // The CSV goes on with the algorithm, its clusters and the moments.
        const std::vector<std::string> table = Lines(ReadFile(csv));
        ASSERT_EQ(table.size(), 2u);
        // Lines has taken the newline off, while the engine's header and row carry theirs, so it
        // is added back before comparing. The argument true asks for the columns of the algorithm
        // and the moments.
        EXPECT_EQ(table[0] + "\n", ising::CsvHeader(true));
        EXPECT_EQ(table[1] + "\n", ising::CsvRow(0, result, true));
        std::map<std::string, std::string> fields = testing_support::CsvFields(table[0], table[1]);
        // Looking up by name keeps these checks free of column positions. A name that the header
        // lacks gives empty text through operator[] and so fails the comparison rather than
        // crashing; as operator[] may insert, the map cannot be const.
        const auto field = [&fields](const std::string& name) { return fields[name]; };
        EXPECT_EQ(field("algorithm"), ising::AlgorithmName(c.algorithm));
        EXPECT_EQ(field("binder_cumulant"), ising::ShortestText(a.BinderCumulant.Mean));
        EXPECT_EQ(field("susceptibility_m_err"),
                  ising::ShortestText(a.SusceptibilityOfM.StandardError));
        EXPECT_EQ(field("clusters"), std::to_string(result.Clusters));

        // Without the moments the same run prints its first lines unchanged.
        if (c.algorithm == ising::Algorithm::Metropolis) {
            const Outcome plain = Run({"--temperature", "2.3", "--size", "8", "--generator",
                                       "independent", "--sweeps", "1000"});
            const std::vector<std::string> plainLines = Lines(plain.out);
            ASSERT_EQ(plainLines.size(), 6u) << plain.out;
            for (int i = 0; i < 5; ++i) EXPECT_EQ(plainLines[i], lines[i]);
            EXPECT_EQ(plainLines[5] + ", algorithm metropolis", lines[9]);
        }
    }
    // The table gains the moments' columns.
    const Outcome table = Run({"--temperatures", "2,2.5", "--size", "6", "--algorithm", "wolff"});
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const std::vector<std::string> rows = Lines(table.out);
    ASSERT_GE(rows.size(), 4u) << table.out;
    EXPECT_NE(rows[0].find("generator independent, seed 20261215 + run, algorithm wolff"),
              std::string::npos)
        << rows[0];
    // The headings are compared with their padding, so a changed column width fails here as well
    // as a changed name or order.
    EXPECT_NE(rows[1].find("chi         err         <m^2>       err         <m^4>       err"
                           "         U4          err         chi_m       err"),
              std::string::npos)
        << rows[1];
}

// --sizes runs every size at every temperature: a row for each, with the
// moments, and under the table where U4 of successive sizes cross, then the
// peaks of C and chi of each size and chi_m at Tc, with the fits they give:
// the numbers of the engine's own analysis of the same runs.
TEST_F(IsingRunner, SizesGiveARowPerSizeAndTemperatureTheCrossingsAndThePeaks) {
    // The sizes are given in falling order on purpose: the title, the rows and the seeds below all
    // follow the sorted order 4, 6.
    const Outcome outcome = Run(
        {"--sizes", "6,4", "--temperatures", "2.1,2.4", "--algorithm", "wolff", "--sweeps", "400"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    // A title, a header, four rows (2 to 5), the crossing (6), the heading of the peaks (7), a
    // line for each size (8 and 9) and four fits (10 to 13). The indexes below rest on this
    // layout.
    ASSERT_EQ(lines.size(), 14u) << outcome.out;
    EXPECT_EQ(lines[0].rfind("# L = 4, 6, start half, 400 sweeps each, averages over sweeps 81 "
                             "to 400, generator independent, seed 20261215 + run, algorithm wolff",
                             0),
              0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("L           T           <|m|>", 0), 0u) << lines[1];
    // One row per size and temperature, the size changing slowest. The blank that ends each start
    // closes the temperature's cell.
    const char* starts[] = {"4           2.1 ", "4           2.4 ", "6           2.1 ",
                            "6           2.4 "};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(lines[2 + i].rfind(starts[i], 0), 0u) << lines[2 + i];
    // The third run is the first of the 6 x 6 lattice, with the third seed.
    ising::ExperimentSettings third;
    third.Edge = 6;
    third.Temperature = 2.1;
    third.Update = ising::Algorithm::Wolff;
    third.Generator = ising::GeneratorKind::Independent;
    // Runs are numbered in the order of the rows: 4 at 2.1, 4 at 2.4, then 6 at 2.1, which is run
    // 2 and has the first seed plus 2.
    third.Seed = 20261215 + 2;
    third.Steps = 400 * 36;
    third.EquilibrationSweeps = 80;
    const ising::Observables a = ising::RunExperiment(third, false).Averages;
    char u4[32];
    // The blanks on both sides make the search match a whole cell and not some digits inside a
    // longer number.
    std::snprintf(u4, sizeof u4, " %.6g ", a.BinderCumulant.Mean);
    EXPECT_NE(lines[4].find(u4), std::string::npos) << lines[4] << " lacks" << u4;
    EXPECT_EQ(lines[6].rfind("# U4 of L = 4 and 6 ", 0), 0u) << lines[6];

    // The engine's analysis of the same four runs (the first seed is L = 4 at 2.1).
    std::vector<ising::ExperimentResult> runs;
    for (int k = 0; k < 4; ++k) {
        // Copied from the third run for the algorithm, the generator and the 80 sweeps of
        // equilibration, which are the same for all four. Only the edge, temperature, seed and
        // steps differ.
        ising::ExperimentSettings settings = third;
        settings.Edge = k < 2 ? 4 : 6;
        settings.Temperature = k % 2 ? 2.4 : 2.1;
        settings.Seed = 20261215 + static_cast<std::uint64_t>(k);
        // Uses the edge set above, so it must come after it: 400 * 16 = 6400 steps for the small
        // lattice and 400 * 36 = 14400 for the large one.
        settings.Steps = 400 * settings.Edge * settings.Edge;
        // The argument true keeps the record of the sweeps, without which a run cannot be
        // reweighted; the crossing and the peaks below need it.
        runs.push_back(ising::RunExperiment(settings, true));
    }
    // A view that owns nothing: runs must stay alive and must not grow from here on, or the span
    // and its parts would point at freed memory.
    const std::span<const ising::ExperimentResult> all(runs);
    // The crossing of U4's curves reweighted from the run of each size at
    // 2.4, which is among those whose sweeps are kept (nearest Tc).
    const ising::ReweightedCrossing crossing =
        ising::CrossingByReweighting(all.subspan(1, 1), all.subspan(3, 1));
    ASSERT_TRUE(crossing.Crossing.Found && crossing.Crossing.ErrorKnown) << crossing.Refusal;
    // snprintf cuts off what does not fit without a word, so the buffer must have room for the
    // whole expected line if its text grows.
    char line[256];
    std::snprintf(line, sizeof line,
                  "# U4 of L = 4 and 6 cross at T = %.5f \u00b1 %.5f, U4 = %.4f, by reweighting "
                  "the runs at T = 2.4 and 2.4; the infinite lattice's Tc = 2.26919",
                  crossing.Crossing.Temperature, crossing.Crossing.Error,
                  crossing.Crossing.Cumulant);
    EXPECT_EQ(lines[6], line);
    // Each part holds both temperatures of one size. This works because the runs of a size lie
    // next to each other in the list.
    const std::vector<ising::Peaks> peaks = {ising::PeaksOfSize(all.subspan(0, 2)),
                                             ising::PeaksOfSize(all.subspan(2, 2))};
    EXPECT_EQ(lines[7].rfind("# peaks of C and of chi (that of |m|: chi_m has no peak)", 0), 0u)
        << lines[7];
    for (std::size_t s = 0; s < 2; ++s) {
        const ising::Peaks& p = peaks[s];
        // A peak that was not found would print other words than the line built below, so the test
        // stops here with the real cause.
        ASSERT_TRUE(p.HeatCapacity.Found && p.Susceptibility.Found &&
                    p.SusceptibilityOfMAtTc.Found);
        const std::string expected =
            std::string("# L = ") + (s ? "6" : "4") +
            ": C_max = " + montecarlo::NumberWithError(p.HeatCapacity.Height) +
            " at T = " + montecarlo::NumberWithError(p.HeatCapacity.Temperature) +
            " (from T = 2.4); chi_max = " + montecarlo::NumberWithError(p.Susceptibility.Height) +
            " at T = " + montecarlo::NumberWithError(p.Susceptibility.Temperature) +
            " (from T = 2.4); chi_m = " +
            montecarlo::NumberWithError(p.SusceptibilityOfMAtTc.Height) + " at T = Tc";
        EXPECT_EQ(lines[8 + s], expected);
    }
    // The sizes and the peaks are matched by position, so both must be in the same order.
    const ising::PeakScaling fits = ising::FitPeaks(std::vector<int>{4, 6}, peaks);
    // A fit keeps its slope and error as two numbers, while the text is made from a MeanAndError.
    // This packs them into one, the known flag included, so that the expected text passes through
    // the same formatting as every other value.
    const auto fitted = [](double mean, double error) {
        montecarlo::MeanAndError v;
        v.Mean = mean;
        v.StandardError = error;
        v.ErrorKnown = true;
        return montecarlo::NumberWithError(v);
    };
    ASSERT_TRUE(fits.GammaOverNu.Found && fits.GammaOverNuAtTc.Found && fits.Nu.ErrorKnown &&
                fits.HeatCapacity.Found);
    // Compared as a start only, so the line may say more after the exact value; the next line, for
    // chi_m at Tc, is compared whole.
    EXPECT_EQ(lines[10].rfind(
                  "# gamma/nu = " + fitted(fits.GammaOverNu.Slope, fits.GammaOverNu.SlopeError) +
                      " from chi_max ~ L^(gamma/nu), L = 4..6; exact 2D 7/4 = 1.75",
                  0),
              0u)
        << lines[10];
    EXPECT_EQ(lines[11], "# gamma/nu = " +
                             fitted(fits.GammaOverNuAtTc.Slope, fits.GammaOverNuAtTc.SlopeError) +
                             " from chi_m at the exact Tc ~ L^(gamma/nu), L = 4..6; exact 2D 7/4 "
                             "= 1.75");
    EXPECT_EQ(
        lines[12].rfind(
            "# nu = " + montecarlo::NumberWithError(fits.Nu) + " from the shift of chi's peak", 0),
        0u)
        << lines[12];
    // The exact slope follows from Kc = ln(1 + sqrt 2) / 2 = 0.44069: its square is 0.19421, and
    // times 8 / pi = 2.5465 that gives 0.4945.
    EXPECT_EQ(lines[13],
              "# C_max = a + b ln L: b = " +
                  fitted(fits.HeatCapacity.Slope, fits.HeatCapacity.SlopeError) +
                  ", a = " + fitted(fits.HeatCapacity.Intercept, fits.HeatCapacity.InterceptError) +
                  " from L = 4..6; exact 2D b = (8/pi) Kc^2 = 0.4945");

    // What runs do not reach is named: a peak beyond them, with the fits
    // that lack it, and the part between the sampled points that cross which
    // no run of a size reaches, where the crossing line is the straight
    // lines' and says why.
    const struct {
        std::vector<std::string> Arguments;
        std::vector<std::string> Says;
    } unreached[] = {
        {{"--sizes", "16,32", "--temperatures", "1.8,1.9", "--algorithm", "wolff", "--sweeps",
          "300"},
         {"# L = 16: no C_max: C of the run at T = 1.9 is highest at the high end of the "
          "temperatures it reaches",
          "# C_max = a + b ln L needs the peaks of two sizes with error bars"}},
        {{"--sizes", "8,64", "--temperatures", "2.2,2.35", "--algorithm", "wolff", "--sweeps",
          "300"},
         {", by straight lines between the temperatures (no run of L = 64 reaches T = 2.2"}},
    };
    for (const auto& c : unreached) {
        // A peak or a crossing out of reach is a finding told in the output and no failure, so the
        // command still ends with 0.
        const Outcome far = Run(c.Arguments);
        ASSERT_EQ(far.exitCode, 0) << far.err;
        for (const std::string& words : c.Says)
            EXPECT_NE(far.out.find(words), std::string::npos) << far.out << " lacks " << words;
    }
}

// --sizes at one temperature adds, under the table, tau_int of |m| and E
// for each size and the exponent z of tau_int ~ L^z fitted to them: the
// numbers are those of the engine's own runs and fit. A run too short to
// know its tau_int gives no z, and says how long to run.
TEST_F(IsingRunner, SizesAtOneTemperatureFitHowTauIntGrowsWithL) {
    const Outcome outcome = Run({"--sizes", "4,8", "--temperature", "2.269", "--generator",
                                 "independent", "--sweeps", "3000"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    // A title, a header and a row for each size, then two lines for |m| (4 and 5) and two for E (6
    // and 7): its tau_int at both sizes, followed by z.
    ASSERT_EQ(lines.size(), 8u) << outcome.out;
    std::vector<ising::Observables> runs;
    std::vector<double> sizes = {4, 8};
    for (int run = 0; run < 2; ++run) {
        ising::ExperimentSettings settings;
        settings.Edge = run == 0 ? 4 : 8;
        settings.Temperature = 2.269;
        settings.Generator = ising::GeneratorKind::Independent;
        // The program's default seed plus the run's number, the smaller lattice being run 0. The
        // equilibration set below is again a fifth, 600 of 3000 sweeps.
        settings.Seed = 20261215 + run;
        settings.Steps = 3000 * settings.Edge * settings.Edge;
        settings.EquilibrationSweeps = 600;
        runs.push_back(ising::RunExperiment(settings, false).Averages);
    }
    const struct {
        const char* Name;
        // A pointer to the member of Observables to read, so one loop body serves both |m| and E.
        montecarlo::MeanAndError ising::Observables::*Average;
        std::size_t Line;
    } cases[] = {{"|m|", &ising::Observables::AbsMagnetisation, 4},
                 {"E", &ising::Observables::EnergyPerSpin, 6}};
    for (const auto& c : cases) {
        std::vector<double> taus, errors;
        std::string values;
        for (std::size_t i = 0; i < 2; ++i) {
            const montecarlo::MeanAndError& v = runs[i].*c.Average;
            ASSERT_TRUE(v.ErrorKnown) << c.Name;
            ASSERT_GT(v.TauIntError, 0.0) << c.Name;
            montecarlo::MeanAndError tau;
            tau.Mean = v.TauInt;
            tau.StandardError = v.TauIntError;
            tau.ErrorKnown = true;
            taus.push_back(v.TauInt);
            errors.push_back(v.TauIntError);
            // Builds the list as the program words it, a comma before every value but the first:
            // "... (L = 4), ... (L = 8)".
            values += (i ? ", " : "") + montecarlo::NumberWithError(tau) +
                      " (L = " + std::to_string(static_cast<int>(sizes[i])) + ")";
        }
        EXPECT_EQ(lines[c.Line], std::string("# tau_int of ") + c.Name + " in sweeps: " + values);
        // z is the slope of ln tau_int against ln L. Between two sizes it is ln(tau ratio) /
        // ln(size ratio): if tau_int grew 4.5-fold from L = 4 to 8, z would be 1.504 / 0.693 =
        // 2.17.
        const ising::PowerLawFit fit = ising::FitPowerLaw(sizes, taus, errors);
        ASSERT_TRUE(fit.Found);
        montecarlo::MeanAndError z;
        z.Mean = fit.Slope;
        z.StandardError = fit.SlopeError;
        z.ErrorKnown = true;
        EXPECT_EQ(lines[c.Line + 1], std::string("# z of ") + c.Name + " = " +
                                         montecarlo::NumberWithError(z) +
                                         " from L = 4..8 (metropolis; 2.17 expected for the "
                                         "2D Ising model at Tc)");
    }

    // 60 sweeps are fewer than the 110 that the program asks for before it gives an error bar.
    const Outcome shortRun = Run({"--sizes", "4,8", "--temperature", "2.269", "--sweeps", "60"});
    ASSERT_EQ(shortRun.exitCode, 0) << shortRun.err;
    const std::vector<std::string> shortLines = Lines(shortRun.out);
    // Guards the index below: with fewer than three lines the unsigned subtraction would wrap
    // round and read far outside the vector.
    ASSERT_GE(shortLines.size(), 3u) << shortRun.out;
    EXPECT_EQ(shortLines[shortLines.size() - 3].rfind(
                  "# no z of |m|: a run is too short to know its tau_int; run at least ", 0),
              0u)
        << shortRun.out;
}

// Below the window's floor the run is the window's: at 0.1, with a word on
// standard error; the same run asked for at 0.1 says nothing.
// A run reweighted to its neighbours: a line a temperature, the run's own
// temperature giving its own averages back, and a far one refused in words.
TEST_F(IsingRunner, ReweightGivesTheAveragesAtNearbyTemperatures) {
    const Outcome outcome =
        Run({"--temperature", "2.3", "--size", "8", "--sweeps", "4000", "--generator",
             "independent", "--start", "up", "--equilibration", "500", "--reweight", "2.25,2.3,4"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // These matches hold iterators into outcome.out and no copies of it, so they may be read only
    // while outcome lives and stays unchanged.
    std::smatch own, near, far;
    // Finds the run's own line of <E>/N and takes its mean and error. The "(tau_int" at the end
    // sets it apart from the reweighted lines, in which the heat capacity follows the error.
    ASSERT_TRUE(std::regex_search(outcome.out, own,
                                  std::regex("<E>/N = (-[0-9.]+) \u00b1 ([0-9.]+) \\(tau_int")))
        << outcome.out;
    // At the run's own temperature every sweep weighs the same, which is why the share must be 100
    // % exactly. The group catches the mean of <E>/N for the comparison below.
    ASSERT_TRUE(std::regex_search(
        outcome.out, near,
        std::regex("\n  T = 2\\.3: <\\|m\\|> = \\S+ \u00b1 \\S+  <E>/N = (-[0-9.]+) \u00b1 "
                   "[0-9.]+  C = \\S+ \u00b1 \\S+  chi = \\S+ \u00b1 \\S+  \\(the sweeps' "
                   "weight worth 100 % of them\\)\n")))
        << outcome.out;
    // Equal within one error bar and not digit for digit: reweighting leaves out the few sweeps
    // that do not fill its last block, and both numbers are rounded for print.
    EXPECT_NEAR(std::stod(near[1]), std::stod(own[1]), std::stod(own[2])) << outcome.out;
    EXPECT_TRUE(std::regex_search(outcome.out, std::regex("\n  T = 2\\.25: <\\|m\\|> = ")))
        << outcome.out;
    // A temperature out of reach is refused on its own line while the others are still given, and
    // the command ends with 0. An entry that is no temperature at all, such as -1, is refused with
    // exit code 2 before the run.
    EXPECT_NE(outcome.out.find("  T = 4: refused: T = 4 lies outside the temperatures this run "
                               "can be reweighted to"),
              std::string::npos)
        << outcome.out;
}

TEST_F(IsingRunner, TemperaturesBelowTheFloorRunAtTheFloorAndSaySo) {
    // The run asked for at the floor itself is the reference: it must be silent on standard error,
    // and the runs below must print the same as it does.
    const Outcome floor = Run({"--temperature", "0.1"});
    ASSERT_EQ(floor.exitCode, 0) << floor.err;
    EXPECT_EQ(floor.err, "");
    // Only a single --temperature is raised to the floor. In a list given to --temperatures a
    // value such as 0.05 is refused, as the test of bad inputs shows.
    for (const char* temperature : {"0", "0.05", "-2"}) {
        const Outcome outcome = Run({"--temperature", temperature});
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        // The whole output must be equal, so the line that names the run says T = 0.1 and not the
        // value asked for; what was asked for appears in the message on standard error alone.
        EXPECT_EQ(outcome.out, floor.out) << temperature;
        EXPECT_EQ(outcome.err, "tamrix-ising: --temperature \"" + std::string(temperature) +
                                   "\" is below 0.1; the run is made at 0.1, as the window "
                                   "makes it.\n");
    }
}

// Every option that --help lists has its entry in the manual page, and no other.
TEST_F(IsingRunner, HelpAndManualPageListTheSameOptions) {
    const Outcome help = Run({"--help"});
    ASSERT_EQ(help.exitCode, 0);
    // Matches lower-case letters only, so an option with a second hyphen would be cut at it. The
    // cut is the same on both sides, but two options that share their first word would count as
    // one.
    const std::regex option("--[a-z]+");
    std::set<std::string> helpOptions, pageOptions;
    for (const std::string& line : Lines(help.out)) {
        // Option lines start with two blanks and the option.
        if (line.rfind("  --", 0) == 0) {
            std::smatch match;
            std::regex_search(line, match, option);
            helpOptions.insert(match.str());
        }
    }
    const std::vector<std::string> page = Lines(ReadFile(TAMRIX_ISING_MANUAL));
    // Written as i + 1 < size, and not i < size - 1, so that an empty page, as from a file that
    // cannot be read, ends the loop at once instead of wrapping round. It also keeps page[i + 1]
    // inside the vector.
    for (std::size_t i = 0; i + 1 < page.size(); ++i) {
        // An option's entry is a tagged paragraph whose tag line names it.
        if (page[i] == ".TP") {
            std::string tag = page[i + 1];
            // The page may write its hyphens as "\-": without the backslashes "\-\-size" reads
            // "--size". Letters of an escape stay behind, though, so a font change right after the
            // name, "\-\-size\fR", would leave "--sizef" as the option.
            tag.erase(std::remove(tag.begin(), tag.end(), '\\'), tag.end());
            std::smatch match;
            if (std::regex_search(tag, match, option)) pageOptions.insert(match.str());
        }
    }
    // A fixed number, so that two empty or equally cut lists cannot pass as equal. It has to be
    // raised together with the help and the page when an option is added.
    EXPECT_EQ(helpOptions.size(), 19u);
    EXPECT_EQ(helpOptions, pageOptions);
}

// The manual page's list of CSV columns is the table's, word for word: on a
// difference the test prints the list to paste between the page's markers.
TEST(IsingRunnerManual, ListsTheTablesColumnsInOrder) {
    // The items are joined in the order of the engine's table, so a column that is missing,
    // changed or out of place makes the texts differ. The test runs no program and so needs no
    // folder of its own.
    std::string expected;
    for (const ising::Column& column : ising::Columns())
        expected += testing_support::ManualItem(column.Name, column.Words, column.Unit);
    EXPECT_EQ(testing_support::ManualColumns(TAMRIX_ISING_MANUAL), expected)
        << "The page's list should read:\n"
        << expected;
}

}  // namespace
