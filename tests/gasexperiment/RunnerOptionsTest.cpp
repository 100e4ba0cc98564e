// tamrix-gas's experiment options, run as a teacher would: refusals with a
// message and exit 2, repeatable results, files, sweeps, and a manual page that
// lists exactly the options --help lists.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "gas/Experiment.h"
#include "gas/Observables.h"
#include "tests/support/CsvFields.h"
#include "tests/support/ManualPage.h"
#include "tests/support/ProgramRun.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testing_support::ProgramOutcome;

// A file that is missing or cannot be opened gives an empty string, not an error. A caller that
// depends on the file must therefore check the text, or the number of lines cut from it, before
// reading any further.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every test built on this fixture starts with an empty folder of its own and loses it at the end,
// so outputs of one test cannot be taken for those of another. Paths for output files come from
// file().
class RunnerOptions : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process number keeps two test programs running at once apart, and the test's name
        // keeps apart the tests within one program.
        folder_ = fs::temp_directory_path() /
                  ("tamrix-gas-options-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process number can come round again after a run that died before TearDown. Since
        // create_directories accepts a folder that already exists, leftovers have to be removed
        // first, or checks that a file was not written could meet an old one.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Each call passes the same stderr.txt in the test's folder, so that name is taken: a test
    // should not give it to an output of its own, nor call Run from two threads at once.
    Outcome Run(const std::vector<std::string>& arguments) {
        return testing_support::RunProgram(TAMRIX_GAS_RUNNER, arguments, folder_ / "stderr.txt");
    }
    fs::path file(const std::string& name) const { return folder_ / name; }

  private:
    fs::path folder_;
};

// The newline is dropped and a final newline adds no empty entry: "a\nb\n" gives two lines, as
// "a\nb" does. A blank line in the middle is kept as an empty string, and empty text gives no
// lines, so check the size before indexing.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

using testing_support::CsvFields;

// The numbers expected further down hang on these settings: the run of 2000 steps makes step 2001
// the first one out of range, and the box of 40 gives the start lattice its 98 sites. Change a
// value here and those expectations must follow.
const std::vector<std::string> kBase = {"--species", "He", "--temperature",    "100",
                                        "--box",     "40", "--configurations", "2000"};

// The extra arguments come first in the call but end up last on the command line. So
// With({"--box", "40"}) puts a second --box behind the one in kBase, and With({"--generator"})
// leaves an option at the very end with no value. Both vectors are taken by value, so kBase itself
// stays as it is.
std::vector<std::string> With(std::vector<std::string> extra,
                              std::vector<std::string> base = kBase) {
    base.insert(base.end(), extra.begin(), extra.end());
    return base;
}

// Every bad value: a message naming what is wrong, exit 2, nothing on standard
// output and no file written.
TEST_F(RunnerOptions, BadValuesAreRefusedWithAMessageAndExitTwo) {
    struct Case {
        std::vector<std::string> arguments;
        // Looked for anywhere in standard error, so a piece of the message that singles out the
        // fault is enough.
        std::string message;
    };
    // Leaves out --temperature: together with the one in kBase, a --temperatures list would be
    // answered by the "not both" refusal and its bad entries would never be reached.
    const std::vector<std::string> sweepBase = {"--species",        "He",  "--box", "40",
                                                "--configurations", "2000"};
    // Each case should hold one fault only, so options that another rule demands are supplied:
    // --rdf beside a zero bin width, the independent generator beside a bad particle count.
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold. The trace case
    // counts 2002 rows for each of 10000 runs, 20020000 in all, just over the limit of 20000000.
    const Case cases[] = {
        {With({"--generator", "mersenne"}), "unknown generator \"mersenne\""},
        {With({"--generator"}), "--generator needs a value"},
        {With({"--seed", "abc"}), "--seed: \"abc\" is not a whole number"},
        {With({"--seed", "-5"}), "--seed: \"-5\" is not a whole number"},
        {With({"--seed", "18446744073709551616"}), "is not a whole number"},
        {With({"--trace", "-10"}), "--trace: enter a whole number of steps"},
        {With({"--trace", "0"}), "--trace: enter a whole number of steps"},
        {With({"--trace", "1e3"}), "--trace: enter a whole number of steps"},
        {With({"--temperatures", ""}, sweepBase), "--temperatures: enter a list"},
        {With({"--temperatures", "10,,20"}, sweepBase), "--temperatures: enter a list"},
        {With({"--temperatures", "10,20,"}, sweepBase), "--temperatures: enter a list"},
        {With({"--temperatures", "10,warm"}, sweepBase), "\"warm\" is not a temperature"},
        {With({"--temperatures", "10,-5"}, sweepBase), "\"-5\" is not a temperature"},
        // strtod reads 8, the window 0: the check reads as the run does.
        {With({"--temperatures", "10,0x1p3"}, sweepBase), "\"0x1p3\" is not a temperature"},
        {With({"--temperatures", "10,20"}), "not both"},
        {With({"--boxes", "20,big"},
              {"--species", "He", "--temperature", "10", "--configurations", "100"}),
         "\"big\" is not a number"},
        {With({"--boxes", "20,0"},
              {"--species", "He", "--temperature", "10", "--configurations", "100"}),
         "Box Size"},
        {With({"--average-from", "2001"}), "step 2001 is beyond the run of 2000 steps"},
        {With({"--average-from", "0"}), "--average-from: enter a step number"},
        {With({"--average-from", "automatic"}),
         "a step number from 1 to the run's length, or auto"},
        {With({"--species", "He,Neon"},
              {"--temperature", "100", "--box", "40", "--configurations", "2000"}),
         "unknown species \"Neon\""},
        {With({"--box", "40"}), "--box is given twice; give each option once."},
        {With({"--hard-core", "--hard-core"}), "--hard-core is given twice"},
        {With({"--repeat", "10000", "--trace", "1"}),
         "--trace: the trace would have up to 20020000 rows; at most 20000000 are written by "
         "one command."},
        {With({"--repeat", "0"}), "--repeat: enter a whole number"},
        {With({"--repeat", "2", "--runs", "2"}), "a sweep takes --repeat"},
        {With({"--threads", "many"}), "--threads: enter a whole number"},
        {With({"--rdf-bin", "0.5"}), "need --rdf"},
        {With({"--observe", "pressur"}),
         "--observe: \"pressur\" is not an observable; choose from"},
        {With({"--pressure-sweeps", "5"}), "--pressure-sweeps needs --pressure"},
        {With({"--pressure", "--pressure-sweeps", "0"}), "--pressure-sweeps: enter a whole number"},
        {With({"--particles", "10"}), "--particles needs --generator independent"},
        {With({"--generator", "independent", "--particles", "10,x"}),
         "--particles: \"x\" is not a whole number"},
        {With({"--generator", "independent", "--particles", "99"}),
         "Particles: enter a whole number from 1 to 98, the sites of this box's start lattice."},
        {With({"--observe", "nearest_neighbour_A,"}), "--observe: \"\" is not an observable"},
        {With({"--observe", "nearest_neighbour_A,nearest_neighbour_A"}), "is named twice"},
        {With({"--rdf", "--rdf-bin", "0"}), "--rdf-bin: enter a bin width"},
        {With({"--trace-file", "t.csv"}), "--trace-file needs --trace K"},
        {With({"--hard-core", "--minimum-imag"}), "unknown option --minimum-imag"},
        {With({"--csv", "/nonexistent-folder/x.csv"}),
         "--csv: cannot write \"/nonexistent-folder/x.csv\": its folder does not exist"},
        {With({"--csv", "/"}), "--csv: cannot write \"/\": it names a folder"},
    };
    for (const Case& c : cases) {
        // A CSV file is asked for first, unless the case is about --csv.
        std::vector<std::string> arguments = c.arguments;
        // Naming a CSV file gives every refused command something it could wrongly write. It goes
        // in at the front so that a case ending in an option without its value still ends so, and
        // it is left out where the case has its own --csv, which would otherwise be refused as
        // given twice.
        if (std::find(arguments.begin(), arguments.end(), "--csv") == arguments.end())
            arguments.insert(arguments.begin(), {"--csv", file("rows.csv").string()});
        const Outcome outcome = Run(arguments);
        std::string where;
        // Only the case's own arguments go into the failure text, without the CSV file added
        // above. EXPECT is used throughout the loop, so one failing case does not hide those after
        // it.
        for (const std::string& a : c.arguments) where += a + " ";
        EXPECT_EQ(outcome.exitCode, 2) << where;
        EXPECT_NE(outcome.err.find(c.message), std::string::npos) << where << "\n" << outcome.err;
        // rfind with start position 0 can match only at the beginning, so this asks whether the
        // text starts with the program's name. The same idiom is used for line beginnings
        // throughout these tests.
        EXPECT_EQ(outcome.err.rfind("tamrix-gas: ", 0), 0u) << where;
        EXPECT_EQ(outcome.out, "") << where;
        // Nothing clears the folder between cases, so a file wrongly written by one case makes the
        // later ones fail here as well; the first failure reported is the one to look at.
        EXPECT_FALSE(fs::exists(file("rows.csv"))) << where;
    }
}

// The independent generator names its seed; the same seed gives the same line,
// and a run of --runs 3 is repeated by its own seed alone.
TEST_F(RunnerOptions, IndependentRunsNameTheirSeedAndRepeat) {
    // Run i of a command uses the seed given plus i, so the three runs here carry seeds 41, 42 and
    // 43.
    const Outcome three = Run(With({"--generator", "independent", "--seed", "41", "--runs", "3"}));
    ASSERT_EQ(three.exitCode, 0) << three.err;
    const std::vector<std::string> lines = Lines(three.out);
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(lines[i].find("[independent generator, seed " + std::to_string(41 + i) + "]"),
                  std::string::npos)
            << lines[i];
    // Seed 43 is what the third run above used. Run alone it must print that very line, which
    // holds only if a run takes nothing over from the runs before it. Lines() cut the newline off,
    // so it is put back for the comparison.
    const Outcome third = Run(With({"--generator", "independent", "--seed", "43"}));
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.out, lines[2] + "\n");
    EXPECT_NE(lines[0], lines[1]);
    // The program's generator, asked for by name, is the default run.
    const Outcome named = Run(With({"--generator", "program"}));
    // kBase names neither a generator nor a seed, so the equality also shows that the default run
    // repeats itself from one start of the program to the next.
    const Outcome plain = Run(kBase);
    EXPECT_EQ(named.out, plain.out);
}

// Trace, g(r) and CSV land in their files; the trace's last energy is the run's.
TEST_F(RunnerOptions, TraceRdfAndCsvFilesHoldTheRun) {
    // The steps are chosen for easy counting: a row every 500 of 2000 steps, and a mean over steps
    // 1001 to 2000, which is 1000 steps.
    const Outcome outcome =
        Run(With({"--generator", "independent", "--trace", "500", "--trace-file",
                  file("trace.csv").string(), "--rdf", "--rdf-file", file("rdf.csv").string(),
                  "--csv", file("runs.csv").string(), "--average-from", "1001"}));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> out = Lines(outcome.out);
    // The result line, the run, its last configuration and its mean, each labelled.
    ASSERT_GE(out.size(), 4u) << outcome.out;
    // No --particles is given, so N is the full start lattice of this box, the 98 sites that the
    // refusal of --particles 99 names.
    EXPECT_EQ(out[1].rfind("run 1: N = 98  coincident pairs = ", 0), 0u) << out[1];
    EXPECT_EQ(out[2].rfind("  last configuration: E/N = ", 0), 0u) << out[2];
    EXPECT_NE(out[2].find(" K  E/(N epsilon) = "), std::string::npos) << out[2];
    EXPECT_EQ(out[3].rfind("  mean over steps 1001..2000: E/(N epsilon) = ", 0), 0u) << out[3];

    const std::vector<std::string> trace = Lines(ReadFile(file("trace.csv")));
    ASSERT_EQ(trace.size(), 6u);  // header, steps 0, 500, 1000, 1500, 2000
    EXPECT_EQ(trace[0], "run,step,energy_K,energy_per_particle_K,acceptance,temperature_K");
    // The last row must be the end of the run itself: 2000 is a multiple of 500, so the fourth
    // interval closes exactly there.
    EXPECT_EQ(trace[5].rfind("1,2000,", 0), 0u) << trace[5];

    const std::vector<std::string> rdf = Lines(ReadFile(file("rdf.csv")));
    EXPECT_EQ(rdf[0], "run,r_A,g,error,error_known");
    // One header line and 40 rows of g(r).
    EXPECT_EQ(rdf.size(), 41u);

    const std::vector<std::string> csv = Lines(ReadFile(file("runs.csv")));
    ASSERT_EQ(csv.size(), 2u);
    // Compared with the library's own header, so a column added to its table needs no change here.
    EXPECT_EQ(csv[0], gas::CsvHeader());
    // The row's final energy is the one the result line shows.
    const std::string energy = out[0].substr(9, out[0].find(" Fraction") - 9);
    // Not const, because operator[] needs a map it may add to. A column name that is not there
    // reads as an empty string, and std::stod then throws, which gtest reports as a failure of the
    // test.
    std::map<std::string, std::string> fields = CsvFields(csv[0], csv[1]);
    ASSERT_FALSE(fields.empty()) << csv[1];
    // The tolerance is relative, one part in a million: an energy of -5000 K may differ by 0.005
    // K. A fixed tolerance would be too tight or too loose once the settings change the size of
    // the energy.
    EXPECT_NEAR(std::stod(fields["energy_K"]), std::stod(energy),
                1e-6 * std::abs(std::stod(energy)));
    EXPECT_EQ(fields["average_from"], "1001");
    // "0" marks a start step given by the user; a start that the program picks from the energy
    // series is marked "1", as the test of auto checks.
    EXPECT_EQ(fields["average_from_data"], "0");
    // The 1000 steps averaged are too short for an error bar: the line says
    // so, and the CSV leaves the error empty.
    EXPECT_NE(out[3].find("(too short for an error bar: run at least "), std::string::npos)
        << out[3];
    EXPECT_EQ(fields["mean_energy_error_K"], "");
    EXPECT_EQ(fields["error_known"], "0");
}

// --average-from auto names the step it chose, and the mean is taken from
// there: helium at 20 K climbs from the lattice for some 5,000 steps.
TEST_F(RunnerOptions, AverageFromAutoChoosesAndNamesTheStart) {
    const Outcome outcome = Run({"--species", "He", "--temperature", "20", "--box", "40",
                                 "--configurations", "40000", "--generator", "independent",
                                 "--average-from", "auto", "--csv", file("auto.csv").string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> out = Lines(outcome.out);
    ASSERT_GE(out.size(), 4u) << outcome.out;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        out[3], match,
        std::regex(
            R"(^  mean over steps (\d+)\.\.40000 \(the start chosen from the energy series\): )"
            R"(E/\(N epsilon\) = -?[0-9.]+ )"
            "\u00b1"
            R"( [0-9.]+ \(tau_int \d+ steps, \d+ effective )"
            R"(samples\)  E = -?\d+ )"
            "\u00b1"
            R"( \d+ K$)")))
        << out[3];
    // Set somewhat below the climb of about 5,000 steps, so the exact choice may move a little
    // while a start still on the climb's early part fails.
    EXPECT_GT(std::stoi(match[1]), 4000);
    const std::vector<std::string> csv = Lines(ReadFile(file("auto.csv")));
    ASSERT_EQ(csv.size(), 2u);
    std::map<std::string, std::string> fields = CsvFields(csv[0], csv[1]);
    ASSERT_FALSE(fields.empty()) << csv[1];
    // The file must carry the very step that the line names, compared as text.
    EXPECT_EQ(fields["average_from"], match[1].str());
    EXPECT_EQ(fields["average_from_data"], "1");
    EXPECT_EQ(fields["error_known"], "1");
}

// A sweep prints a line per setting; on all cores it prints and writes exactly
// what it does on one.
// A sampled observable asked for by name: its line under the run, and its
// five columns at the end of the CSV with the value the line rounds.
TEST_F(RunnerOptions, AnObservableAskedForPrintsItsLineAndItsColumns) {
    // No --average-from is given: asking for the observable is enough to get its mean and error.
    // The run is twenty times as long as the 2000 steps of kBase so that an error bar can be
    // worked out.
    const Outcome outcome =
        Run({"--species", "He", "--temperature", "100", "--box", "40", "--configurations", "40000",
             "--generator", "independent", "--minimum-image", "--observe", "nearest_neighbour_A",
             "--csv", file("runs.csv").string()});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::smatch line;
    // The pattern begins and ends with a newline, so a whole line must match, its two leading
    // spaces included, and not just a piece of a longer one.
    ASSERT_TRUE(std::regex_search(
        outcome.out, line,
        std::regex("\n  mean nearest-neighbour distance = ([0-9.]+) \u00b1 [0-9.]+ A \\(tau_int "
                   "[0-9]+ steps, [0-9]+ effective samples\\)\n")))
        << outcome.out;
    const std::vector<std::string> csv = Lines(ReadFile(file("runs.csv")));
    ASSERT_EQ(csv.size(), 2u);
    // Asking for an observable changes the header, so the expected one is built from the same list
    // of names that the command was given.
    EXPECT_EQ(csv[0], gas::CsvHeader(std::vector<std::string>{"nearest_neighbour_A"}));
    std::map<std::string, std::string> fields = CsvFields(csv[0], csv[1]);
    ASSERT_FALSE(fields.empty()) << csv[1];
    // One percent leaves room for the rounding of the printed line: a distance of 4 A may differ
    // by 0.04 A.
    EXPECT_NEAR(std::stod(fields["nearest_neighbour_A"]), std::stod(line[1]),
                0.01 * std::stod(line[1]));
    EXPECT_EQ(fields["nearest_neighbour_A_error_known"], "1");
    EXPECT_GT(std::stod(fields["nearest_neighbour_A_tau_int_steps"]), 0.0);
}

// --pressure: its lines under the run and its columns by name; with plain
// distances the reason once instead of numbers; a list of particle counts is
// a sweep whose lines name N.
TEST_F(RunnerOptions, PressureAndParticleCountsAskedFor) {
    // Run twice, once with --minimum-image and once without, so that the way distances are taken
    // is all that differs. The mean covers steps 10001 to 60000, and two sweeps of 20 particles
    // put the pressure samples 40 steps apart.
    const std::vector<std::string> dilute = {"--species",
                                             "Ar",
                                             "--temperature",
                                             "124",
                                             "--box",
                                             "100",
                                             "--configurations",
                                             "60000",
                                             "--generator",
                                             "independent",
                                             "--particles",
                                             "20",
                                             "--hard-core",
                                             "--average-from",
                                             "10001",
                                             "--pressure",
                                             "--pressure-sweeps",
                                             "2"};
    const Outcome periodic =
        Run(With({"--minimum-image", "--csv", file("runs.csv").string()}, dilute));
    ASSERT_EQ(periodic.exitCode, 0) << periodic.err;
    std::smatch z;
    ASSERT_TRUE(std::regex_search(
        periodic.out, z,
        std::regex("\n  Z = PA/\\(NkT\\) = ([0-9.]+) \u00b1 [0-9.]+ \\(tau_int [0-9]+ steps, "
                   "[0-9]+ effective samples\\)\n")))
        << periodic.out;
    // The value is exact for the model and not sampled, so all its printed digits are compared. It
    // belongs to argon at 124 K with the hard core; another species or temperature in the command
    // needs another number here.
    EXPECT_NE(periodic.out.find("\n  B2 of the model (exact) = -12.5535 A^2\n"), std::string::npos)
        << periodic.out;
    const std::vector<std::string> csv = Lines(ReadFile(file("runs.csv")));
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_EQ(csv[0], gas::CsvHeader(gas::PressureNames()));
    std::map<std::string, std::string> fields = CsvFields(csv[0], csv[1]);
    ASSERT_FALSE(fields.empty()) << csv[1];
    EXPECT_EQ(fields["particles"], "20");
    EXPECT_NEAR(std::stod(fields["compressibility_factor"]), std::stod(z[1]), 0.001);
    // "1" means an error was worked out, "0" that the run was too short for one. An empty field,
    // as in the run with plain distances below, means the quantity was not measured at all.
    EXPECT_EQ(fields["compressibility_factor_error_known"], "1");
    // Samples 40 steps apart (two sweeps of 20).
    EXPECT_GT(std::stod(fields["compressibility_factor_tau_int_steps"]), 19.0);
    EXPECT_EQ(fields["second_virial_A2_err"], "0");
    // The pressure column is Z N T / A with Boltzmann's constant left out. N = 20, A = 100 x 100 =
    // 10000 and T = 124 make it 0.248 Z, so Z = 0.95 gives 0.2356.
    EXPECT_NEAR(std::stod(fields["pressure"]),
                std::stod(fields["compressibility_factor"]) * 20 / 10000.0 * 124, 1e-9);

    const Outcome plain = Run(With({"--csv", file("plain.csv").string()}, dilute));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::vector<std::string> plainCsv = Lines(ReadFile(file("plain.csv")));
    ASSERT_EQ(plainCsv.size(), 2u);
    fields = CsvFields(plainCsv[0], plainCsv[1]);
    ASSERT_FALSE(fields.empty()) << plainCsv[1];
    // The columns stay in the file although there is no pressure to give, and they are empty, so a
    // reader of the CSV cannot take a zero for a result.
    for (const std::string& name : gas::PressureNames()) {
        EXPECT_EQ(fields[name], "") << name;
        EXPECT_EQ(fields[name + "_error_known"], "") << name;
    }
    const std::string reason = "  no pressure: with plain distances";
    ASSERT_NE(plain.out.find(reason), std::string::npos) << plain.out;
    // The first and the last place found are the same, so the reason is printed exactly once.
    EXPECT_EQ(plain.out.find(reason), plain.out.rfind(reason)) << plain.out;
    EXPECT_EQ(plain.out.find(" = PA/(NkT)"), std::string::npos) << plain.out;

    // 98 is the largest count this box accepts. With no --repeat each setting is a single run,
    // which its line still states.
    const Outcome sweep =
        Run({"--species", "He", "--temperature", "50", "--box", "40", "--configurations", "2000",
             "--generator", "independent", "--particles", "5,98"});
    ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
    const std::vector<std::string> lines = Lines(sweep.out);
    ASSERT_EQ(lines.size(), 2u) << sweep.out;
    EXPECT_EQ(lines[0].rfind("He  T = 50 K  box = 40 A  N = 5  runs = 1  ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("He  T = 50 K  box = 40 A  N = 98  runs = 1  ", 0), 0u) << lines[1];
}

// An isotherm set from one command: particle counts times temperatures, one
// Z line per setting and one CSV row per run, each carrying its density and
// the virial line 1 + B2 (N - 1) / A that a Z-rho chart draws beside it.
TEST_F(RunnerOptions, IsothermSetFromOneCommand) {
    // Two temperatures times two particle counts make four settings, and two repeats of each make
    // eight runs.
    const Outcome set = Run({"--species",
                             "Ar",
                             "--temperatures",
                             "124,248",
                             "--box",
                             "40",
                             "--particles",
                             "5,30",
                             "--repeat",
                             "2",
                             "--configurations",
                             "8000",
                             "--generator",
                             "independent",
                             "--hard-core",
                             "--minimum-image",
                             "--average-from",
                             "2001",
                             "--pressure",
                             "--csv",
                             file("isotherms.csv").string()});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // The four groups are, in order, Z, its error, the density and the virial line. Z and its
    // error may be printed with an exponent, and Z and the virial line may be negative.
    const std::regex zLine(
        "\n  Z = (-?[0-9.e-]+) \u00b1 ([0-9.e-]+) \\(mean of 2 runs, error from their scatter\\) "
        "at rho sigma\\^2 = ([0-9.]+); virial line 1 \\+ B2 \\(N-1\\)/A = (-?[0-9.]+), ideal gas "
        "1\n");
    std::vector<std::smatch> points;
    // Each match takes the newline on both sides, so two Z lines directly after one another would
    // be found as one. The count of four relies on other output standing between them. The matches
    // point into set.out, which has to outlive them.
    for (auto it = std::sregex_iterator(set.out.begin(), set.out.end(), zLine);
         it != std::sregex_iterator(); ++it)
        points.push_back(*it);
    ASSERT_EQ(points.size(), 4u) << set.out;

    const std::vector<std::string> csv = Lines(ReadFile(file("isotherms.csv")));
    // The header and one row for each of the eight runs.
    ASSERT_EQ(csv.size(), 9u);
    // Argon's sigma is 3.42 A, so sigma squared is 11.6964 A^2. With 5 particles on 1600 A^2 the
    // density is 5 x 11.6964 / 1600 = 0.0366, and with 30 it is 0.2193.
    const double sigma2 = 3.42 * 3.42;
    for (std::size_t row = 1; row < csv.size(); ++row) {
        std::map<std::string, std::string> fields = CsvFields(csv[0], csv[row]);
        ASSERT_FALSE(fields.empty()) << csv[row];
        const double n = std::stod(fields["particles"]);
        const double area = 40.0 * 40.0;
        // Settings in the command's order, temperatures outer.
        EXPECT_EQ(fields["temperature_K"], row <= 4 ? "124" : "248");
        // Rows come in blocks of four for each temperature: rows 1 and 2 give remainders 0 and 1
        // and hold 5 particles, rows 3 and 4 give 2 and 3 and hold 30, and row 5 starts over.
        EXPECT_EQ(n, (row - 1) % 4 < 2 ? 5.0 : 30.0);
        EXPECT_NEAR(std::stod(fields["density_sigma2"]), n * sigma2 / area, 1e-9);
        // The factor is N - 1, not N, since a particle has no pair with itself. For 5 particles
        // and a B2 of -12 A^2 the line is 1 - 12 x 4 / 1600 = 0.97.
        EXPECT_NEAR(std::stod(fields["virial_Z"]),
                    1.0 + std::stod(fields["second_virial_A2"]) * (n - 1) / area, 1e-12);
        EXPECT_EQ(fields["virial_Z_err"], "0");
        // The setting's line: the same density and line, and Z the mean of its two runs.
        const std::smatch& point = points[(row - 1) / 2];
        EXPECT_NEAR(std::stod(point[3]), n * sigma2 / area, 1e-5);
        EXPECT_NEAR(std::stod(point[4]), std::stod(fields["virial_Z"]), 1e-5);
        // An even row is the second run of its setting, so the row before it is the first run and
        // both values are at hand.
        if (row % 2 == 0) {
            // Printed to the precision of the error, which is the scatter of
            // two runs over root 2: half their difference.
            const std::map<std::string, std::string> before = CsvFields(csv[0], csv[row - 1]);
            const double a = std::stod(before.at("compressibility_factor"));
            const double b = std::stod(fields["compressibility_factor"]);
            const double error = std::stod(point[2]);
            EXPECT_NEAR(std::stod(point[1]), 0.5 * (a + b), error);
            // Runs of 0.95 and 0.97 have a standard deviation of 0.02 / root 2, and over root 2
            // again that is 0.01, half their difference. The 30 percent allowed covers the
            // rounding of the printed error.
            EXPECT_NEAR(error, 0.5 * std::abs(a - b), 0.3 * error);
        }
    }
    // Argon's B2 is negative at epsilon/k and positive at twice it.
    EXPECT_LT(std::stod(points[1][4]), 1.0);
    // Points 1 and 3 are the 30-particle settings at 124 K and 248 K. Their factor N - 1 = 29
    // moves the line further from 1 than 4 does, so the sign of B2 shows clearly in the printed
    // digits.
    EXPECT_GT(std::stod(points[3][4]), 1.0);
}

// The same sweep is run once with --threads 1 and once without the option, and both outputs are
// compared whole. That demands that lines and rows come out in the order of the settings and runs,
// whichever run finishes first, and that no run's numbers depend on its neighbours.
TEST_F(RunnerOptions, SweepOnAllCoresEqualsTheSerialSweep) {
    const std::vector<std::string> sweep = {
        "--species",        "He,Ar", "--temperatures", "20,100", "--box",       "20",
        "--configurations", "3000",  "--repeat",       "3",      "--generator", "independent"};
    const Outcome serial = Run(With({"--threads", "1", "--csv", file("one.csv").string()}, sweep));
    const Outcome parallel = Run(With({"--csv", file("all.csv").string()}, sweep));
    ASSERT_EQ(serial.exitCode, 0) << serial.err;
    ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(ReadFile(file("all.csv")), ReadFile(file("one.csv")));
    const std::vector<std::string> lines = Lines(serial.out);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("He  T = 20 K  box = 20 A  runs = 3  Energy: mean ", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find(" K, standard deviation "), std::string::npos) << lines[0];
    // No --seed is given, so the range shows the fixed default seed and one more for each repeat:
    // three runs end two above the first.
    EXPECT_NE(lines[0].find("seeds 20261215..20261217"), std::string::npos) << lines[0];
    // The species is the outer loop and the temperature the inner one: He at 20 and 100, then Ar
    // at 20 and 100.
    EXPECT_EQ(lines[3].rfind("Ar  T = 100 K", 0), 0u) << lines[3];
    // Two species, two temperatures and three repeats make 12 rows, and the header makes 13.
    EXPECT_EQ(Lines(ReadFile(file("one.csv"))).size(), 13u);

    // With --average-from each setting's runs' means are set against the
    // errors the runs print.
    const Outcome means =
        Run({"--species", "He", "--temperature", "30", "--box", "20", "--configurations", "20000",
             "--generator", "independent", "--repeat", "4", "--average-from", "10001"});
    ASSERT_EQ(means.exitCode, 0) << means.err;
    const std::vector<std::string> meanLines = Lines(means.out);
    ASSERT_EQ(meanLines.size(), 2u) << means.out;
    // regex_match demands the whole line. How many of the four runs are long enough for an error
    // is left open, from 0 to 4, because that depends on how correlated each run turns out to be.
    EXPECT_TRUE(std::regex_match(
        meanLines[1], std::regex(R"(  mean energy over the part averaged: mean -?[0-9.]+ K, )"
                                 R"(standard deviation [0-9.]+ K; rms of the errors printed )"
                                 R"([0-9.]+ K \([0-4] of 4 runs long enough for an error\))")))
        << meanLines[1];
}

// A species list sweeps in every mode: alone it prints one line a species.
TEST_F(RunnerOptions, ASpeciesListSweepsWithoutAnyOtherOption) {
    // Written out in full because kBase already has a --species, and a second one would be
    // refused.
    const Outcome outcome = Run(
        {"--species", "He,Ar", "--temperature", "100", "--box", "20", "--configurations", "1000"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::vector<std::string> lines = Lines(outcome.out);
    ASSERT_EQ(lines.size(), 2u) << outcome.out;
    EXPECT_EQ(lines[0].rfind("He  T = 100 K  box = 20 A  runs = 1  Energy: mean ", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("Ar  T = 100 K  box = 20 A  runs = 1  Energy: mean ", 0), 0u)
        << lines[1];
    EXPECT_EQ(outcome.err, "");
}

// Texts the window reads otherwise than they look run as the window runs
// them, and standard error says what was run; plain numbers say nothing.
TEST_F(RunnerOptions, TemperaturesTheWindowRaisesOrReadsAreNamedOnStandardError) {
    struct Case {
        // The option and its value; the first entry also decides below whether the results are
        // compared.
        std::vector<std::string> temperature;
        std::string runsAs;  // the --temperature text of the same run
        // Follows "tamrix-gas: " in standard error; some cases give only the beginning of the
        // note.
        std::string note;
    };
    // The reading takes the number at the front of the text and the floor of 0.1 K comes after it:
    // "12abc" reads as 12 and runs at 12 K, while "0x1p3" reads as 0 and is raised to 0.1 K.
    // "1e999" is beyond the range of a double and so stands for itself.
    const Case cases[] = {
        {{"--temperature", "0"},
         "0.1",
         "--temperature \"0\" is below 0.1 K; the run is made at 0.1 K, as the window makes it."},
        {{"--temperature", "-40"}, "0.1", "--temperature \"-40\" is below 0.1 K"},
        {{"--temperature", "abc"},
         "0.1",
         "--temperature \"abc\" is not a plain number; read as the window reads it, the run is "
         "made at 0.1 K."},
        {{"--temperature", "nan"}, "0.1", "--temperature \"nan\" is not a plain number"},
        {{"--temperature", "inf"}, "0.1", "--temperature \"inf\" is not a plain number"},
        {{"--temperature", "12abc"},
         "12",
         "--temperature \"12abc\" is not a plain number; read as the window reads it, the run is "
         "made at 12 K."},
        {{"--temperature", "1e999"},
         "1e999",
         "--temperature \"1e999\" is not a plain number; read as the window reads it, the run "
         "is made at a temperature too large for a number."},
        {{"--temperature", "0x1p3"},
         "0.1",
         "--temperature \"0x1p3\" is not a plain number; read as the window reads it, the run "
         "is made at 0.1 K."},
        {{"--temperatures", "0.05"}, "0.1", "--temperatures \"0.05\" is below 0.1 K"},
    };
    const std::vector<std::string> rest = {"--species",        "He",  "--box",       "20",
                                           "--configurations", "500", "--generator", "independent"};
    for (const Case& c : cases) {
        const Outcome outcome = Run(With(c.temperature, rest));
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_NE(outcome.err.find("tamrix-gas: " + c.note), std::string::npos) << outcome.err;
        // The same run asked for with the temperature it should come down to. No seed is given, so
        // the fixed default makes the two outputs comparable character by character.
        const Outcome same = Run(With({"--temperature", c.runsAs}, rest));
        // The list option asks for a sweep, whose lines are laid out differently from a single
        // run's, so there only the note is checked.
        if (c.temperature[0] == "--temperature") {
            EXPECT_EQ(outcome.out, same.out) << c.temperature[1];
        }
        // "1e999" is itself not a plain number and gets a note of its own. The other texts must be
        // silent, which includes 0.1, the lowest temperature that is not raised.
        if (c.runsAs != "1e999") {
            EXPECT_EQ(same.err, "") << c.runsAs;
        }
    }
}

// A run of one step in a small box leaves strips empty: the contrast is no number to print.
TEST_F(RunnerOptions, AnEmptyStripPrintsNotApplicableRatherThanInfinity) {
    const Outcome outcome = Run({"--species", "He", "--temperature", "100", "--box", "20",
                                 "--configurations", "1", "--average-from", "1"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("strip contrast = n/a"), std::string::npos) << outcome.out;
    // Searches the whole output, so a word containing these three letters added to any line of it
    // would fail this test too.
    EXPECT_EQ(outcome.out.find("inf"), std::string::npos) << outcome.out;
}

// The manual page's list of CSV columns and sampled observables is the
// table's, word for word: on a difference the test prints the list to paste
// between the page's two marker lines.
TEST(RunnerManual, ListsTheTablesColumnsInOrder) {
    using testing_support::ManualItem;
    std::string expected;
    for (const gas::Column& column : gas::Columns())
        expected += ManualItem(column.Name, column.Words, column.Unit);
    // This wording must change together with the page. The five column names are the ones the
    // observable tests read from the CSV, with NAME standing for the observable.
    expected +=
        ".PP\nEach name given to\n.B \\-\\-observe\nadds five columns after these, "
        "in the order given:\nNAME, NAME_err, NAME_tau_int_steps, "
        "NAME_effective_samples and NAME_error_known.\nThe observables:\n";
    for (const gas::SampledObservable& observable : gas::SampledObservables())
        expected += ManualItem(observable.Name, observable.Words, observable.Unit);
    // The page is read from the source tree, so the test sees an edit without anything being
    // installed.
    const fs::path page = fs::path(TAMRIX_SOURCE_DIR) / "data" / "man" / "tamrix-gas.1";
    EXPECT_EQ(testing_support::ManualColumns(page.string()), expected)
        << "The page's list should read:\n"
        << expected;
}

// The manual page's OPTIONS are --help's options, word for word.
TEST(RunnerManual, ListsExactlyTheOptionsOfHelp) {
    const fs::path page = fs::path(TAMRIX_SOURCE_DIR) / "data" / "man" / "tamrix-gas.1";
    const std::string man = ReadFile(page);
    // A page that cannot be read comes back empty; stopping here names the path instead of
    // reporting every option as absent from the manual.
    ASSERT_FALSE(man.empty()) << page;
    std::vector<std::string> manOptions;
    const std::vector<std::string> manLines = Lines(man);
    // Looks at each line together with the next, hence i + 1 in the condition, which also holds
    // for a page with no lines.
    for (std::size_t i = 0; i + 1 < manLines.size(); ++i) {
        // In a manual page .TP starts an item whose tag is on the following line. Only tags that
        // open in bold with two escaped dashes are options; other items are passed over.
        if (manLines[i] != ".TP" || manLines[i + 1].rfind("\\fB\\-\\-", 0) != 0) continue;
        std::string item = manLines[i + 1];
        // Takes out the font switches, and the next step turns the escaped dashes into plain ones:
        // \fB\-\-seed\fR \fIN\fR becomes --seed N, the form in which --help prints it.
        item = std::regex_replace(item, std::regex(R"(\\f[BIR])"), "");
        item = std::regex_replace(item, std::regex(R"(\\-)"), "-");
        manOptions.push_back(item);
    }

    std::string helpText;
    // The quotes keep a path with spaces in one piece for the shell. Only standard output comes
    // through the pipe, so help printed on standard error would leave the list empty.
    FILE* pipe = popen((std::string("'") + TAMRIX_GAS_RUNNER + "' --help").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    // The buffer has no closing null character, so the count that fread returns must go with it. A
    // count of 0 ends the loop.
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        helpText.append(buffer, read);
    pclose(pipe);
    std::vector<std::string> helpOptions;
    for (const std::string& line : Lines(helpText)) {
        std::smatch match;
        // An option line is indented by exactly two spaces; the option may have one value word
        // after a single space, and two or more spaces part it from its description. Continuation
        // lines of a description do not fit and are skipped. Help laid out in another way would
        // need a new pattern.
        if (std::regex_match(line, match, std::regex(R"(  (--\S+(?: \S+)?)\s{2,}.*)")))
            helpOptions.push_back(match[1]);
    }
    // Two empty lists would be equal, so a floor on the count keeps the comparison below from
    // passing when neither pattern finds anything.
    EXPECT_GE(helpOptions.size(), 20u);
    // Vectors compare entry by entry, so the order of the options has to agree as well as their
    // wording.
    EXPECT_EQ(manOptions, helpOptions);
}

}  // namespace
