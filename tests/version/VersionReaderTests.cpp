// The version-resource reader on PE files written by the test itself: well-formed
// 32- and 64-bit files, files without a version resource, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/version/Version.h"
#include "tests/support/TestEnvironment.h"
#include "tests/version/PeImageWriter.h"

namespace {

using platform::DWORD;
using platform::UINT;
using platform::VS_FIXEDFILEINFO;
using testing_support::FileVersion;
using testing_support::PeImage;
using testing_support::PeImageOptions;
using testing_support::WritePeImage;

// Checks the version reader against images made by WritePeImage, both through files in a temporary
// folder and directly in memory. This helper takes the route of a normal caller: ask for the size,
// read the resource into a buffer of that size, then query the root value. It returns nothing when
// there is no version information, so a test can compare the outcome with its expectation. The
// damage tests start from a well-formed image, change one thing and state whether the version must
// still be found. Memory checks use heap blocks of the exact size, so that a read past the end is
// noticed.
std::optional<VS_FIXEDFILEINFO> ReadFixedInfo(const std::string& programPath) {
    // Starts as a non-zero value so that the check below proves the call has cleared it.
    DWORD handle = 7;
    const DWORD size = platform::GetFileVersionInfoSize(programPath.c_str(), &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return std::nullopt;
    std::vector<std::uint8_t> buffer(size);
    if (!platform::GetFileVersionInfo(programPath.c_str(), handle, size, buffer.data())) {
        // A size was promised, so a failing read is an error in itself and not just a file without
        // a version.
        ADD_FAILURE() << "size reported but the resource could not be read";
        return std::nullopt;
    }
    const void* value = nullptr;
    UINT length = 0;
    if (!platform::VerQueryValue(buffer.data(), size, "\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    VS_FIXEDFILEINFO info;
    // Copied out because the value points into the buffer, which is freed on return. memcpy also
    // avoids relying on the alignment of a pointer into raw bytes.
    std::memcpy(&info, value, sizeof(info));
    return info;
}

struct GoodFile {
    const char* name;
    bool sixtyFourBit;
    FileVersion version;
};

TEST(VersionReader, ReadsTheFixedInformationOf32And64BitFiles) {
    // Parts of 32768 and above have their top bit set and would come out wrong if they were
    // sign-extended. The all-zero version has to count as found, not as missing.
    const GoodFile files[] = {
        {"hhctrl.ocx", false, {4, 74, 8702, 0}},
        {"shdocvw.dll", true, {5, 2, 3790, 2847}},
        {"high parts.dll", true, {65535, 40000, 32768, 65535}},
        {"zero.dll", false, {0, 0, 0, 0}},
    };
    testing_support::TempFolder folder;
    for (const GoodFile& file : files) {
        SCOPED_TRACE(file.name);
        PeImageOptions options;
        options.sixtyFourBit = file.sixtyFourBit;
        options.version = file.version;
        const PeImage image = WritePeImage(options);
        folder.write(file.name, image.text());
        const std::string path = folder.program() + "\\" + file.name;

        // The reported size is the exact length from the data entry, without the zeros that fill
        // the section. The null handle pointer is accepted.
        EXPECT_EQ(platform::GetFileVersionInfoSize(path.c_str(), nullptr), image.versionBlockSize);
        const std::optional<VS_FIXEDFILEINFO> info = ReadFixedInfo(path);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->dwSignature, platform::VS_FFI_SIGNATURE);
        EXPECT_EQ(info->dwFileVersionMS, (DWORD{file.version.major} << 16) | file.version.minor);
        EXPECT_EQ(info->dwFileVersionLS, (DWORD{file.version.build} << 16) | file.version.revision);
    }
}

TEST(VersionReader, FindsTheFileWhateverTheCaseOfItsName) {
    testing_support::TempFolder folder;
    folder.write("HhCtrl.ocx", WritePeImage({false, {1, 2, 3, 4}, true, true}).text());
    // The file is written as "HhCtrl.ocx" and asked for in capitals, so the lookup must ignore
    // case even where the file system does not.
    const std::optional<VS_FIXEDFILEINFO> info = ReadFixedInfo(folder.program() + "\\HHCTRL.OCX");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->dwFileVersionLS, 0x00030004u);
}

TEST(VersionReader, FilesWithoutAVersionResourceGiveSizeZero) {
    testing_support::TempFolder folder;
    PeImageOptions noResources;
    noResources.withResourceSection = false;
    PeImageOptions iconsOnly;
    iconsOnly.withVersionResource = false;
    struct Row {
        const char* name;
        std::optional<std::string> bytes;  // nothing: the file is not written
    };
    // These rows stop at different stages: no file, no bytes, no PE header, no resource directory,
    // and a resource tree whose only type is not the version type.
    const Row rows[] = {
        {"missing.dll", std::nullopt},
        {"empty.dll", std::string()},
        {"text.dll", std::string("This is not a program file.\n")},
        {"no resources.dll", WritePeImage(noResources).text()},
        {"icons only.dll", WritePeImage(iconsOnly).text()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.bytes) folder.write(row.name, *row.bytes);
        const std::string path = folder.program() + "\\" + row.name;
        EXPECT_EQ(platform::GetFileVersionInfoSize(path.c_str(), nullptr), 0u);
        // The 0xAA pattern shows whether a failing call wrote into the caller's buffer; it has to
        // stay as it was.
        std::vector<std::uint8_t> buffer(64, 0xAA);
        EXPECT_FALSE(platform::GetFileVersionInfo(path.c_str(), 0, 64, buffer.data()));
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0xAA));
    }
    // A folder, and a path outside the Z:\ view.
    folder.write("sub\\x", "x");
    EXPECT_EQ(platform::GetFileVersionInfoSize(folder.program().c_str(), nullptr), 0u);
    EXPECT_EQ(platform::GetFileVersionInfoSize("C:\\Windows\\hhctrl.ocx", nullptr), 0u);
    EXPECT_EQ(platform::GetFileVersionInfoSize(nullptr, nullptr), 0u);
}

TEST(VersionReader, ShortBufferReceivesOnlyWhatItCanHold) {
    testing_support::TempFolder folder;
    const PeImage image = WritePeImage({});
    folder.write("a.dll", image.text());
    const std::string path = folder.program() + "\\a.dll";
    std::vector<std::uint8_t> buffer(200, 0xAA);
    // The limit of 20 is smaller than the 92-byte block, yet the call succeeds and delivers the
    // first 20 bytes. The other 180 bytes of the buffer must keep their pattern.
    ASSERT_TRUE(platform::GetFileVersionInfo(path.c_str(), 0, 20, buffer.data()));
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 20,
                           image.bytes.begin() + static_cast<long>(image.versionBlock)));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin() + 20, buffer.end()),
              std::vector<std::uint8_t>(180, 0xAA));
}

// Reads an image from a heap block of exactly its size, so that AddressSanitizer
// sees any read past the end.
std::optional<platform::ResourceLocation> LocateExactly(const std::vector<std::uint8_t>& bytes,
                                                        std::size_t size) {
    std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size == 0 ? 1 : size]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for a
    // length of zero.
    if (size != 0) std::memcpy(copy.get(), bytes.data(), size);
    return platform::FindVersionResource(copy.get(), size);
}

TEST(VersionReader, EveryTruncationOfAFileReadsSafely) {
    for (const bool sixtyFourBit : {false, true}) {
        PeImageOptions options;
        options.sixtyFourBit = sixtyFourBit;
        const PeImage image = WritePeImage(options);
        // For the default image the block starts at 0x258 (600) and ends at 692, while the file is
        // 1024 bytes long. Cuts from 692 upwards remove only filling zeros, so the version must
        // still be found although the section claims more bytes than the file has.
        const std::size_t blockEnd = image.versionBlock + image.versionBlockSize;
        // The bound is inclusive, so the last round checks the uncut image.
        for (std::size_t size = 0; size <= image.bytes.size(); ++size) {
            const auto location = LocateExactly(image.bytes, size);
            EXPECT_EQ(location.has_value(), size >= blockEnd)
                << (sixtyFourBit ? "64-bit" : "32-bit") << " image cut to " << size << " bytes";
        }
    }
}

// One kind of damage and its expected outcome. The function receives a freshly built image and
// uses the offsets stored in it, so the same row works for 32-bit and 64-bit files.
struct HostileRow {
    const char* name;
    std::function<void(PeImage&)> damage;
    bool stillReadable;  // the damage leaves the version resource intact and reachable
};

// The rows go through the file in reading order: DOS and PE headers, optional header, section
// table, resource tree and data entry. Those marked true have an exaggerated size or count, but
// the genuine entry is still in place and must be found.
std::vector<HostileRow> HostileRows() {
    // The high bit marks a resource entry's target as a directory. The lambdas capture it by value
    // because they are called after this function has returned.
    const std::uint32_t subdirectory = 0x80000000u;
    return {
        {"empty file", [](PeImage& i) { i.bytes.clear(); }, false},
        {"only the MZ mark", [](PeImage& i) { i.bytes.resize(2); }, false},
        {"PE header offset past the end", [](PeImage& i) { i.put32(0x3C, 0xFFFFFFF0u); }, false},
        {"PE header offset on the last bytes",
         [](PeImage& i) { i.put32(0x3C, static_cast<std::uint32_t>(i.bytes.size() - 2)); }, false},
        {"wrong PE signature", [](PeImage& i) { i.bytes[i.peHeader + 1] = 'X'; }, false},
        {"unknown optional-header magic", [](PeImage& i) { i.put16(i.optionalHeader, 0x107); },
         false},
        {"optional header too small to hold the resource directory",
         [](PeImage& i) { i.put16(i.peHeader + 20, 100); }, false},
        {"fewer than three data directories",
         [](PeImage& i) {
             // The magic is stored low byte first, 0x20B as 0B 02 and 0x10B as 0B 01, so its
             // second byte tells the two widths apart. The directory count lies at 108 or 92
             // accordingly.
             const bool wide = i.bytes[i.optionalHeader + 1] == 0x02;
             // With a count of 2 only directories 0 and 1 exist. The resource directory is number
             // 2, so its bytes must be ignored although they are still filled in.
             i.put32(i.optionalHeader + (wide ? 108 : 92), 2);
         },
         false},
        {"65535 sections, table running past the end",
         [](PeImage& i) { i.put16(i.peHeader + 6, 0xFFFF); }, false},
        {"resource RVA in no section", [](PeImage& i) { i.put32(i.resourceDirEntry, 0x90000); },
         false},
        {"section raw data past the end",
         [](PeImage& i) { i.put32(i.sectionTable + 20, 0x7FFFFFF0u); }, false},
        {"section raw size of 4 GiB", [](PeImage& i) { i.put32(i.sectionTable + 16, 0xFFFFFFFFu); },
         true},
        {"section at the top of the address space",
         [](PeImage& i) {
             // Section start plus size no longer fits in 32 bits: 0xFFFFFF00 + 0x200 wraps round
             // to 0x100. The data entry still names an address near 0x1000, which now belongs to
             // no section.
             i.put32(i.sectionTable + 12, 0xFFFFFF00u);
             i.put32(i.resourceDirEntry, 0xFFFFFF00u);
         },
         false},
        {"root directory claims 131070 entries",
         [](PeImage& i) {
             // Named and numbered entries are counted separately, 65535 each. At 8 bytes an entry
             // the claimed table is about 1 MB, far past the end of the file, but its first entry
             // is the real one.
             i.put16(i.resourceBase + 12, 0xFFFF);
             i.put16(i.resourceBase + 14, 0xFFFF);
         },
         true},
        {"name directory claims 131070 entries, none usable",
         [](PeImage& i) {
             i.put16(i.nameDirectory + 12, 0xFFFF);
             i.put16(i.nameDirectory + 14, 0xFFFF);
             // Cuts the only genuine path, so the search cannot stop early at a match and has to
             // cope with the whole claimed count.
             i.put32(i.nameEntry + 4, 0);
         },
         false},
        {"type entry loops back to the root",
         [=](PeImage& i) { i.put32(i.typeEntry + 4, subdirectory | 0); }, false},
        {"name entry points at its own directory",
         [=](PeImage& i) { i.put32(i.nameEntry + 4, subdirectory | 0x18); }, false},
        {"language entry is a directory (tree too deep)",
         [=](PeImage& i) { i.put32(i.languageEntry + 4, subdirectory | 0x30); }, false},
        {"subdirectory offset past the end",
         [=](PeImage& i) { i.put32(i.typeEntry + 4, subdirectory | 0x7FFFFFF0u); }, false},
        {"data entry offset past the end",
         [](PeImage& i) { i.put32(i.languageEntry + 4, 0x7FFFFFF0u); }, false},
        {"data RVA in no section", [](PeImage& i) { i.put32(i.dataEntry, 0x50000); }, false},
        {"data size beyond the file", [](PeImage& i) { i.put32(i.dataEntry + 4, 0x10000); }, false},
        {"data size of 4 GiB", [](PeImage& i) { i.put32(i.dataEntry + 4, 0xFFFFFFFFu); }, false},
        {"data size zero", [](PeImage& i) { i.put32(i.dataEntry + 4, 0); }, false},
    };
}

TEST(VersionReader, HostileFilesReadWithoutACrash) {
    testing_support::TempFolder folder;
    for (const bool sixtyFourBit : {false, true}) {
        for (const HostileRow& row : HostileRows()) {
            SCOPED_TRACE(std::string(row.name) + (sixtyFourBit ? " (64-bit)" : " (32-bit)"));
            PeImageOptions options;
            options.sixtyFourBit = sixtyFourBit;
            options.version = {9, 8, 7, 6};
            // Built anew for each row because the damage changes the image in place and must not
            // carry over to the next one.
            PeImage image = WritePeImage(options);
            row.damage(image);

            // Checks the search on its own first, in a block of exact size. The file written below
            // then takes the same bytes through the public calls, and both have to agree with the
            // row.
            EXPECT_EQ(LocateExactly(image.bytes, image.bytes.size()).has_value(),
                      row.stillReadable);
            folder.write("hostile.dll", image.text());
            const std::optional<VS_FIXEDFILEINFO> info =
                ReadFixedInfo(folder.program() + "\\hostile.dll");
            // Version 9.8 gives 0x00090008 in the check that follows, so a surviving resource must
            // also hold the right numbers and not merely be found.
            ASSERT_EQ(info.has_value(), row.stillReadable);
            if (info) {
                EXPECT_EQ(info->dwFileVersionMS, 0x00090008u);
            }
        }
    }
}

TEST(VersionReader, QueryStaysInsideTheCallersBlock) {
    // The offsets used in the rows come from this 92-byte block: total length at 0, value length
    // at 2, key at 6, terminator at 36 and value at 40.
    const std::vector<std::uint8_t> good = testing_support::VersionBlock({1, 2, 3, 4});
    struct Row {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::size_t blockSize;  // 0: the whole block
        bool found;
    };
    // A total length of 0xFFFF is still accepted, as the buffer size limits it. A length of 10
    // ends inside the key, a buffer of 60 ends inside the value, which needs 40 + 52 = 92, and a
    // value length of 255 exceeds the 52 bytes left after offset 40.
    const Row rows[] = {
        {"well-formed", [](auto&) {}, 0, true},
        {"declared length beyond the buffer", [](auto& b) { b[0] = 0xFF, b[1] = 0xFF; }, 0, true},
        {"fixed information cut by the buffer", [](auto&) {}, 60, false},
        {"buffer smaller than the header", [](auto&) {}, 4, false},
        {"declared length shorter than the key", [](auto& b) { b[0] = 10, b[1] = 0; }, 0, false},
        {"wrong key", [](auto& b) { b[6] = 'X'; }, 0, false},
        {"key without its terminator", [](auto& b) { b[36] = 'Z'; }, 0, false},
        {"no value", [](auto& b) { b[2] = 0, b[3] = 0; }, 0, false},
        {"value longer than the block", [](auto& b) { b[2] = 0xFF, b[3] = 0x00; }, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> block = good;
        row.damage(block);
        const std::size_t size = row.blockSize == 0 ? block.size() : row.blockSize;
        // Allocated at exactly the size passed to the call, so that a read beyond a shortened
        // block leaves the allocation.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[size]);
        std::memcpy(exact.get(), block.data(), size);
        const void* value = nullptr;
        UINT length = 0;
        const bool found =
            platform::VerQueryValue(exact.get(), static_cast<DWORD>(size), "\\", &value, &length);
        EXPECT_EQ(found, row.found);
        if (found) {
            EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
            // The result points into the caller's own block, at the aligned offset after the key,
            // so it is valid only as long as that block is.
            EXPECT_EQ(static_cast<const std::uint8_t*>(value), exact.get() + 40);
        }
    }
    const void* value = nullptr;
    UINT length = 0;
    // The block has no children, only the root value, so any deeper path must fail even though the
    // block itself is well formed.
    EXPECT_FALSE(platform::VerQueryValue(good.data(), static_cast<DWORD>(good.size()),
                                         "\\StringFileInfo", &value, &length));
    // The size of 100 claims data that a null block does not have, so the pointer must be checked
    // before anything is read.
    EXPECT_FALSE(platform::VerQueryValue(nullptr, 100, "\\", &value, &length));
}

}  // namespace
