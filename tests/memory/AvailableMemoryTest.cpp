// The memory a run can count on: the figures Linux gives, and the setting that lowers them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory/AvailableMemory.h"

namespace {

// Pins down how the memory figure is read and limited. Fixed strings and numbers drive the two
// parsers and the limit arithmetic, while the SystemAvailableMemory tests ask the running machine,
// so they check only presence and bounds. The last test changes the process environment, which the
// earlier live test also depends on.
TEST(MemAvailableBytes, ReadsTheKilobyteLineAndNothingElse) {
    struct Case {
        const char* name;
        std::string meminfo;
        std::optional<std::int64_t> bytes;
    };
    const std::string head = "MemTotal:       24572176 kB\nMemFree:         1048576 kB\n";
    // Sizes become bytes by a factor of 1024, so 7 kB gives 7168; a product past INT64_MAX is
    // clamped, not wrapped.
    const std::vector<Case> cases = {
        {"plain", head + "MemAvailable:    2000000 kB\nBuffers: 12 kB\n", 2000000LL * 1024},
        {"last line without a line feed", head + "MemAvailable: 7 kB", 7 * 1024},
        {"missing (kernels before 3.14)", head, std::nullopt},
        {"a longer name is another line", "MemAvailableX: 5 kB\n", std::nullopt},
        {"no number", "MemAvailable: kB\n", std::nullopt},
        {"another unit", "MemAvailable: 5 MB\n", std::nullopt},
        {"beyond 64 bits of bytes saturates", "MemAvailable: 9223372036854775807 kB\n", INT64_MAX},
        {"empty text", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::MemAvailableBytes(c.meminfo), c.bytes) << c.name;
}

TEST(RoomUnder, IsTheLimitLessWhatIsUsedAndNothingWhenUnlimited) {
    EXPECT_EQ(platform::RoomUnder({std::nullopt, 123}), std::nullopt);
    EXPECT_EQ(platform::RoomUnder({1000, 300}), 700);
    // Use above the limit gives 0, not 1000 - 5000 = -4000.
    EXPECT_EQ(platform::RoomUnder({1000, 5000}), 0);
}

TEST(SystemAvailableMemory, IsAFigureThisMachineReports) {
    const std::optional<std::int64_t> available = platform::SystemAvailableMemory();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0);
}

TEST(MemorySetting, IsAWholeNumberOfBytesOrNothing) {
    EXPECT_EQ(platform::MemorySetting("3000000000"), 3000000000LL);
    EXPECT_EQ(platform::MemorySetting("0"), 0);
    // The twenty-digit value exceeds 64 bits and is refused here, whereas an oversized meminfo
    // figure saturates.
    for (const char* text : {"", "3G", "-5", " 5", "1e9", "99999999999999999999"})
        EXPECT_EQ(platform::MemorySetting(text), std::nullopt) << text;
    EXPECT_EQ(platform::MemorySetting(nullptr), std::nullopt);
}

TEST(SystemAvailableMemory, TheSettingLowersTheFigureButNeverRaisesIt) {
    const std::optional<std::int64_t> system = platform::SystemAvailableMemory();
    ASSERT_TRUE(system.has_value());
    setenv("TAMRIX_AVAILABLE_MEMORY", "1000", 1);
    EXPECT_EQ(platform::SystemAvailableMemory(), 1000);
    // The largest setting must not win: the result has to stay below it.
    setenv("TAMRIX_AVAILABLE_MEMORY", "9223372036854775807", 1);
    EXPECT_LT(*platform::SystemAvailableMemory(), INT64_MAX);
    // The environment is shared by the whole process, so a leftover value would cap later tests.
    unsetenv("TAMRIX_AVAILABLE_MEMORY");
}

}  // namespace
