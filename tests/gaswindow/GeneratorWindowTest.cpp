// tamrix --generator independent [--seed N]: the main window as always, its gas
// runs on the independent generator, the status line naming generator and seed
// and equal to tamrix-gas's line for the same seed. Bad options never open it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "shell/StartOptions.h"
#include "tests/support/MainWindowFixture.h"
#include "tests/support/ModalBoxes.h"

namespace {

// Starts the runner that sits beside the test binary and returns its standard output split into
// lines, with empty parts dropped. If the runner can't start or needs more than ten minutes, the
// result is one line saying so, and the caller's size check then prints that text.
QStringList RunnerLines(const QStringList& arguments) {
    QProcess runner;
    runner.start(QCoreApplication::applicationDirPath() + "/tamrix-gas", arguments);
    if (!runner.waitForFinished(600000)) return {"tamrix-gas did not finish"};
    return QString::fromUtf8(runner.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

class GeneratorWindowTest : public testing_support::MainWindowFixture {
  protected:
    // Types the same run that the runner is given: 1500 configurations, box 40, temperature 100. A
    // run shows a modal box, so the caller must have a ModalBoxAnswerer alive. The click returns
    // after the run has ended, which lets the tests read the status line straight away.
    void runOnce() {
        control<QLineEdit>("Text4")->setText("1500");
        control<QLineEdit>("Text2")->setText("40");
        control<QLineEdit>("Text1")->setText("100");
        // Index 0 has to be helium, since the runner's lines are made with --species He.
        control<QComboBox>("Combo1")->setCurrentIndex(0);
        control<QPushButton>("cmdCompute")->click();
    }
    QString status() const { return control<QLabel>("Label8")->text(); }
};

TEST_F(GeneratorWindowTest, IndependentRunsNameTheirSeedAndMatchTheRunner) {
    // One runner process makes both runs, so its second line shows how the seed moves on between
    // runs: 42, then 43.
    const QStringList expected =
        RunnerLines({"--species", "He", "--temperature", "100", "--box", "40", "--configurations",
                     "1500", "--generator", "independent", "--seed", "42", "--runs", "2"});
    // An assertion rather than an expectation, because expected[0] and expected[1] are read below.
    ASSERT_EQ(expected.size(), 2) << expected.join("|").toStdString();

    // The options pass through the real parser, so this test covers the way from command-line
    // words to the window's gas runs.
    StartOptions options = ParseStartOptions({"--generator", "independent", "--seed", "42"});
    ASSERT_TRUE(options.Accepted) << options.Error;
    window->setGasRunOptions(options.Gas);
    testing_support::ModalBoxAnswerer answerer;
    runOnce();
    EXPECT_EQ(status(), expected[0]);
    EXPECT_TRUE(status().endsWith("  [independent generator, seed 42]")) << status().toStdString();
    // Nothing is set between the two clicks: the window itself has to move its seed from 42 to 43.
    runOnce();
    EXPECT_EQ(status(), expected[1]);
    EXPECT_TRUE(status().endsWith("seed 43]")) << status().toStdString();
    EXPECT_EQ(answerer.boxes().size(), 2u);  // the "Enter or OK to Begin" box, as always
}

// A refused run (box 0) does not use up a seed: the next run still has seed 7.
TEST_F(GeneratorWindowTest, RefusedRunKeepsItsSeed) {
    // Built by hand, without the parser. The fields not set here keep their defaults.
    gas::ExperimentOptions options;
    options.Kind = gas::Generator::Independent;
    options.Seed = 7;
    window->setGasRunOptions(options);
    testing_support::ModalBoxAnswerer answerer;
    // Only the box length is typed before this click. runOnce later replaces the 0 with 40, which
    // makes the next run acceptable.
    control<QLineEdit>("Text2")->setText("0");
    control<QPushButton>("cmdCompute")->click();
    // Checked before the good run, because a run that goes ahead moves the seed on.
    EXPECT_EQ(window->gasRunOptions().Seed, 7u);
    runOnce();
    EXPECT_TRUE(status().endsWith("[independent generator, seed 7]")) << status().toStdString();
}

TEST(StartOptions, ReadsTheGeneratorAndSeed) {
    // For an accepted case the kind and seed are compared and the error is ignored. For a refused
    // one only the error counts, so its kind and seed are placeholders.
    struct Case {
        std::vector<std::string> arguments;
        bool accepted;
        gas::Generator kind;
        std::uint64_t seed;
        const char* error;
    };
    // The accepted rows show that a missing --seed gives the default seed and that the options may
    // come in either order. A seed without the independent generator is refused, since it would
    // have no effect on the program's own generator.
    const Case cases[] = {
        {{}, true, gas::Generator::Program, montecarlo::kDefaultSeed, ""},
        {{"--generator", "program"}, true, gas::Generator::Program, montecarlo::kDefaultSeed, ""},
        {{"--generator", "independent"},
         true,
         gas::Generator::Independent,
         montecarlo::kDefaultSeed,
         ""},
        {{"--seed", "5", "--generator", "independent"}, true, gas::Generator::Independent, 5, ""},
        {{"--generator", "pcg"}, false, {}, 0, "unknown generator \"pcg\""},
        {{"--generator"}, false, {}, 0, "--generator needs a value"},
        {{"--generator", "independent", "--seed", "x1"}, false, {}, 0, "is not a whole number"},
        {{"--generator", "independent", "--seed"}, false, {}, 0, "--seed needs a value"},
        {{"--seed", "5"}, false, {}, 0, "--seed goes with --generator independent"},
        {{"--hard-core"}, false, {}, 0, "unknown option --hard-core"},
        {{"stray"}, false, {}, 0, "unknown option stray"},
    };
    for (const Case& c : cases) {
        const StartOptions options = ParseStartOptions(c.arguments);
        std::string where;
        for (const std::string& a : c.arguments) where += a + " ";
        EXPECT_EQ(options.Accepted, c.accepted) << where;
        if (c.accepted) {
            EXPECT_EQ(options.Gas.Kind, c.kind) << where;
            EXPECT_EQ(options.Gas.Seed, c.seed) << where;
            // Choosing a generator must not switch on a change to the model or the observations.
            EXPECT_FALSE(options.Gas.Model.HardCore || options.Gas.Model.MinimumImage ||
                         options.Gas.Observe)
                << where;
        } else {
            // The error is searched for a fragment, so a row need not repeat the whole message. An
            // empty fragment would match any text, which is why each refused row has one.
            EXPECT_NE(options.Error.find(c.error), std::string::npos) << where << options.Error;
        }
    }
}

// The program itself: a bad option is a message on standard error and exit 2,
// before any window (it needs no display for that).
TEST(StartOptions, ProgramRefusesBadOptionsWithExitTwo) {
    const QStringList bad[] = {{"--generator", "mersenne"},
                               {"--generator", "independent", "--seed", "-1"},
                               {"--seed", "3"},
                               {"--frobnicate"}};
    for (const QStringList& arguments : bad) {
        QProcess program;
        // The change is made to a copy handed to the child process. The test's own environment
        // stays as it was.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DISPLAY");
        environment.insert("QT_QPA_PLATFORM", "xcb");  // no display: only a refusal can succeed
        program.setProcessEnvironment(environment);
        program.start(QCoreApplication::applicationDirPath() + "/tamrix", arguments);
        // A program that went on running instead of refusing would end up here after a minute.
        ASSERT_TRUE(program.waitForFinished(60000)) << arguments.join(' ').toStdString();
        // The exit code has a meaning only after a normal exit, so a crash has to be told apart
        // first.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 2) << arguments.join(' ').toStdString();
        const QString err = QString::fromUtf8(program.readAllStandardError());
        EXPECT_TRUE(err.startsWith("tamrix: ")) << err.toStdString();
        EXPECT_TRUE(err.contains("usage: tamrix")) << err.toStdString();
    }
}

}  // namespace
