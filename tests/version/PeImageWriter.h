// Writes small but complete PE images (32- or 64-bit) whose resource section
// holds one version resource, and tells where each structure lies so that tests
// can damage one field at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

struct FileVersion {
    std::uint16_t major;
    std::uint16_t minor;
    std::uint16_t build;
    std::uint16_t revision;
};

struct PeImageOptions {
    bool sixtyFourBit = false;
    FileVersion version{1, 0, 0, 0};
    bool withVersionResource = true;  // false: the resource tree holds only an icon-type entry
    bool withResourceSection = true;  // false: no resource directory at all
    std::size_t resourcePadding = 0;  // zero bytes counted into the resource after the block
};

struct PeImage {
    std::vector<std::uint8_t> bytes;
    // File offsets of the structures, for tests that damage them.
    std::size_t peHeader = 0;          // "PE\0\0"
    std::size_t optionalHeader = 0;    // magic
    std::size_t resourceDirEntry = 0;  // data directory 2: RVA, size
    std::size_t sectionTable = 0;
    std::size_t resourceBase = 0;  // root resource directory
    std::size_t typeEntry = 0;     // root entry: id, target
    std::size_t nameDirectory = 0;
    std::size_t nameEntry = 0;
    std::size_t languageDirectory = 0;
    std::size_t languageEntry = 0;
    std::size_t dataEntry = 0;  // RVA, size of the version block
    std::size_t versionBlock = 0;
    std::size_t versionBlockSize = 0;

    void put16(std::size_t offset, std::uint16_t value);
    void put32(std::size_t offset, std::uint32_t value);
    std::string text() const { return std::string(bytes.begin(), bytes.end()); }
};

// The version block alone: root "VS_VERSION_INFO" with its fixed information.
std::vector<std::uint8_t> VersionBlock(const FileVersion& version);

PeImage WritePeImage(const PeImageOptions& options);

}  // namespace testing_support
