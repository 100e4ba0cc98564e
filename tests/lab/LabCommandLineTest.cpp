// tamrix-lab's command line: every value checked as the other programs check
// theirs, before any window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lab/LabCommandLine.h"

namespace {

// Passes argument lists, without a program name, to lab::ReadLabCommandLine and checks the reading
// that comes back. A reading either has a Line with the values or has none and says why in
// Refusal. One test walks a table of bad command lines and looks for a piece of each refusal; the
// other gives a single long, valid command line and checks the fields it should fill. No window or
// program is started, so both test the reading alone.
lab::LabCommandLineReading Read(const std::vector<std::string>& arguments) {
    return lab::ReadLabCommandLine(arguments);
}

TEST(LabCommandLine, RefusesWhatTheLabCouldNotTake) {
    struct Case {
        // Must not be empty, since the first argument labels a failure.
        std::vector<std::string> arguments;
        // Only a part of the message, found anywhere in it, so rows that repeat a kind of refusal
        // can give a shorter piece.
        std::string refusal;
    };
    // Many rows sit just past a limit: 18446744073709551616 is one more than the largest 64-bit
    // seed, 201 points one more than a sweep takes, 101 just above the highest temperature. Others
    // have a fitting value in a form that is refused, such as "1e3" sweeps or the space in "1,
    // 3,5". "-1" after --seed must be taken as its value and not as another option, and the
    // repeated --run shows that options without a value may not be doubled either.
    const Case cases[] = {
        {{"--seed", "-1"}, "--seed: \"-1\" is not a whole number from 0 to 18446744073709551615."},
        {{"--seed", "abc"}, "--seed: \"abc\" is not a whole number"},
        {{"--seed", "18446744073709551616"}, "is not a whole number"},
        {{"--seed", ""}, "is not a whole number"},
        {{"--sweep", "nan,inf,3"}, "--sweep: \"nan,inf,3\" is not FROM,TO,POINTS"},
        {{"--sweep", "1,3,0"}, "--sweep: \"1,3,0\" is not FROM,TO,POINTS"},
        {{"--sweep", "1,3,201"}, "is not FROM,TO,POINTS"},
        {{"--sweep", "2,2,5"}, "is not FROM,TO,POINTS"},
        {{"--sweep", "0.05,3,5"}, "is not FROM,TO,POINTS"},
        {{"--sweep", "1,3"}, "is not FROM,TO,POINTS"},
        {{"--sweep", "1,3,5,7"}, "is not FROM,TO,POINTS"},
        {{"--sweep", "1, 3,5"}, "is not FROM,TO,POINTS"},
        {{"--species", "Ne"}, "--species: unknown species \"Ne\"; choose one of He, Ar, Xe"},
        {{"--generator", "mersenne"}, "--generator: unknown generator \"mersenne\""},
        {{"--refresh", "10"}, "--refresh: enter a whole number of milliseconds from 20 to 5000."},
        {{"--pace", "0"}, "--pace: \"0\" is not a number of steps a second from 1 to 100000."},
        {{"--pace", "100001"}, "--pace: \"100001\" is not a number of steps a second"},
        {{"--pace", "fast"}, "--pace: \"fast\" is not a number"},
        {{"--pace", "inf"}, "--pace: \"inf\" is not a number"},
        {{"--lesson", "Melt"}, "--lesson: unknown lesson \"Melt\"; choose melt, random"},
        {{"--lesson", ""}, "--lesson: unknown lesson \"\""},
        {{"--refresh", "20.5"}, "--refresh: enter a whole number"},
        {{"--ising-temperature", "0"}, "--ising-temperature: \"0\" is not a temperature"},
        {{"--ising-temperature", "nan"}, "is not a temperature from 0.1 to 100."},
        {{"--ising-temperature", "101"}, "is not a temperature"},
        {{"--size", "5000"}, "--size: \"5000\" is not a whole number from 2 to 1000."},
        {{"--size", "1"}, "--size: \"1\" is not a whole number"},
        {{"--sweeps", "0"}, "--sweeps: \"0\" is not a whole number from 1 to 10000000."},
        {{"--sweeps", "1e3"}, "--sweeps: \"1e3\" is not a whole number"},
        {{"--seed", "5", "--seed", "6"}, "--seed is given twice; give each option once."},
        {{"--run", "--run"}, "--run is given twice"},
        {{"--seed"}, "--seed needs a value."},
        {{"--colour", "red"}, "unknown option --colour"},
    };
    for (const Case& c : cases) {
        const lab::LabCommandLineReading reading = Read(c.arguments);
        EXPECT_FALSE(reading.Line) << c.arguments[0];
        // Prints the whole refusal on failure, as the search alone would not show what was said
        // instead.
        EXPECT_NE(reading.Refusal.find(c.refusal), std::string::npos)
            << c.arguments[0] << ": " << reading.Refusal;
    }
}

TEST(LabCommandLine, ReadsEveryOptionItKnows) {
    // Several values sit exactly on a limit and must be accepted: the largest 64-bit seed, a
    // refresh of 20, a size of 1000 and 10000000 sweeps. Options without a value, such as
    // --compare and --run, stand between those with one, so a flag that took the next argument as
    // its value would upset the reading.
    const lab::LabCommandLineReading reading = Read({"--species",
                                                     "ccl4",
                                                     "--temperature",
                                                     "cold",
                                                     "--box",
                                                     "40.5",
                                                     "--configurations",
                                                     "1e9",
                                                     "--generator",
                                                     "independent",
                                                     "--seed",
                                                     "18446744073709551615",
                                                     "--refresh",
                                                     "20",
                                                     "--compare",
                                                     "--run",
                                                     "--ising-temperature",
                                                     "2.27",
                                                     "--size",
                                                     "1000",
                                                     "--sweeps",
                                                     "10000000",
                                                     "--ising-run",
                                                     "--sweep",
                                                     "3,1,5",
                                                     "--pace",
                                                     "2.5",
                                                     "--lesson",
                                                     "hysteresis",
                                                     "--time"});
    // Has to stop the test here, because the next line dereferences Line.
    ASSERT_TRUE(reading.Line) << reading.Refusal;
    const lab::LabCommandLine& line = *reading.Line;
    // The species is kept as a number, not as its name, and the name is accepted in lower case.
    EXPECT_EQ(line.Species, 7);
    // Texts the boxes read, as tamrix-gas reads them: their boxes say what they make of them.
    EXPECT_EQ(line.Temperature, "cold");
    EXPECT_EQ(line.Box, "40.5");
    // Still the text "1e9", not a number; --sweeps, in contrast, is checked as a whole number here
    // and refuses "1e3".
    EXPECT_EQ(line.Configurations, "1e9");
    EXPECT_EQ(line.Independent, true);
    // The ull suffix is needed: 2^64 - 1 does not fit a signed 64-bit integer, and a seed read
    // through a signed type or a double would not come back exactly.
    EXPECT_EQ(line.Seed, 18446744073709551615ull);
    EXPECT_EQ(line.Refresh, 20);
    EXPECT_TRUE(line.Compare && line.Run && line.IsingRun && line.Timing);
    // Exact equality is meant: the text must give the same double as the literal 2.27.
    EXPECT_EQ(line.IsingTemperature, 2.27);
    EXPECT_EQ(line.Size, 1000);
    EXPECT_EQ(line.Sweeps, 10000000);
    EXPECT_EQ(line.Pace, 2.5);
    EXPECT_EQ(line.Lesson, "hysteresis");
    // A sweep downward is a cooling sweep, as the page makes it.
    ASSERT_TRUE(line.Sweep);
    // The ends stay in the order given, 3 then 1, and are not sorted; equal ends are refused, as
    // the row "2,2,5" above shows.
    EXPECT_EQ(line.Sweep->From, 3.0);
    EXPECT_EQ(line.Sweep->To, 1.0);
    EXPECT_EQ(line.Sweep->Points, 5);
    // Neither option was given, so both must be left false by a reading that sets nearly
    // everything else.
    EXPECT_FALSE(line.Help || line.Version);
}

}  // namespace
