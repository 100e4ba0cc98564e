// The System Information tool's reading of the kernel's /proc texts.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/sysinfo/SystemFacts.h"

namespace {

// Feeds fixed texts to the /proc parsers, so their results do not depend on the machine, then
// collects the real facts and checks only what holds on any machine: the labels, their order and
// that no value is blank. Text that cannot be understood gives 0 or an empty string.
TEST(SystemFacts, TotalMemoryFromMeminfoText) {
    struct Case {
        const char* text;
        qint64 bytes;
    };
    // A kB unit, in either case, multiplies by 1024; without a unit the number is taken as bytes.
    // Missing, negative, non-numeric or overflowing amounts give 0.
    const Case cases[] = {
        {"MemTotal:       16318036 kB\nMemFree:  1 kB\n", 16318036LL * 1024},
        {"MemFree:  1 kB\nMemTotal: 2048 kB", 2048LL * 1024},
        {"MemTotal: 123\n", 123},
        {"memtotal: 1 KB\n", 1024},
        {"", 0},
        {"MemFree: 5 kB\n", 0},
        {"MemTotal: lots kB\n", 0},
        {"MemTotal: -5 kB\n", 0},
        {"MemTotal: 99999999999999999999999 kB\n", 0},
        {"MemTotal: 999999999999999 kB\n", 999999999999999LL * 1024},
        {"MemTotal", 0},
        {":::\n\n:", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sysinfo::TotalMemoryBytes(QString::fromUtf8(c.text)), c.bytes) << c.text;
    }
}

TEST(SystemFacts, ProcessorModelFromCpuinfoText) {
    struct Case {
        const char* text;
        const char* model;
    };
    // The model name line is used where there is one, and the bare model number 85 is not mistaken
    // for it. Other processors are named by their Hardware or cpu line.
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 85\n"
         "model name\t: Intel(R) Xeon(R) CPU @ 2.20GHz\ncpu MHz\t\t: 2200.000\n",
         "Intel(R) Xeon(R) CPU @ 2.20GHz"},
        {"processor : 0\nBogoMIPS : 38.40\nHardware : BCM2835\n", "BCM2835"},
        {"processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\n",
         "POWER9 (raw), altivec supported"},
        {"", ""},
        {"no colons here\n", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sysinfo::ProcessorModel(QString::fromUtf8(c.text)), c.model) << c.text;
    }
}

TEST(SystemFacts, MemoryTextAndTheSixFacts) {
    EXPECT_EQ(sysinfo::MemoryText(0), "0 bytes");
    EXPECT_EQ(sysinfo::MemoryText(1536), "1.5 KiB");
    // 16318036 x 1024 bytes divided by 1024 three times is 15.56, shown with one decimal.
    EXPECT_EQ(sysinfo::MemoryText(16318036LL * 1024), "15.6 GiB");

    const auto facts = sysinfo::CollectSystemFacts();
    QStringList labels;
    for (const auto& [label, value] : facts) {
        labels << label;
        EXPECT_FALSE(value.trimmed().isEmpty()) << label.toStdString();
    }
    EXPECT_EQ(labels, QStringList({"Operating system", "Kernel", "Processor", "Memory", "Display",
                                   "Qt version"}));
}

}  // namespace
