// Reads the version resource of a PE file: DOS header -> PE headers -> resource
// directory (type 16, name, language) -> data entry. Every read is checked
// against the file's size; the walk has a fixed depth and a budget of entries.
#include "platform/version/Version.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/filesearch/FileSearch.h"

namespace platform {
namespace {

// Random-access, bounds-checked reads of untrusted bytes.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // False (and nothing read) unless [offset, offset + count) lies in the source.
    virtual bool read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const = 0;

    // The bytes are joined by hand, low byte first, so the result depends on neither the host's
    // byte order nor its alignment: 0B 01 gives 0x10B. On a failed read `value` keeps what the
    // caller put there.
    bool u16(std::uint64_t offset, std::uint16_t& value) const {
        std::uint8_t b[2];
        if (!read(offset, 2, b)) return false;
        value = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool u32(std::uint64_t offset, std::uint32_t& value) const {
        std::uint8_t b[4];
        if (!read(offset, 4, b)) return false;
        // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a top byte of
        // 0x80 or more shifted by 24 would run into the sign bit.
        value = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
                (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }

  protected:
    // Written as a subtraction because offset + count could wrap round and pass. The first test
    // keeps size() - offset from wrapping in turn. With size 100, offset 98 and count 4, the
    // second test is 4 <= 2 and the read is refused.
    bool inside(std::uint64_t offset, std::size_t count) const {
        return offset <= size() && count <= size() - offset;
    }
};

// Borrows the bytes without copying them, so the buffer must outlive the source.
class MemorySource final : public ByteSource {
  public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override {
        if (!inside(offset, count)) return false;
        if (count != 0) std::memcpy(out, data_ + offset, count);
        return true;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A file that cannot be opened or measured gets size 0, so reads of one byte or more fail in
// inside() and callers need no separate check for opening.
class FileSource final : public ByteSource {
  public:
    explicit FileSource(const std::filesystem::path& path) : stream_(path, std::ios::binary) {
        std::error_code error;
        const std::uintmax_t length = std::filesystem::file_size(path, error);
        size_ = (error || !stream_) ? 0 : length;
    }
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const override {
        if (!inside(offset, count)) return false;
        // An earlier short read leaves the stream's end and fail flags set, and seekg would then
        // fail; clearing them keeps one failed read from spoiling the next.
        stream_.clear();
        stream_.seekg(static_cast<std::streamoff>(offset));
        stream_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        // The size was taken when the file was opened; if the file has shrunk since, the short
        // count turns into a failed read.
        return static_cast<std::size_t>(stream_.gcount()) == count;
    }

  private:
    // Mutable because a read, const to its callers, moves the stream's position. Two threads
    // therefore cannot share one FileSource without a lock.
    mutable std::ifstream stream_;
    std::uint64_t size_ = 0;
};

constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kVersionResourceId = 1;
// The same top bit serves two fields: in an entry's target it marks another directory instead of a
// data entry, in its name a text name instead of a numeric id.
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t kNamedEntryFlag = 0x80000000u;
constexpr std::size_t kSectionHeaderSize = 40;
// More directory entries than any real file holds; stops hostile trees whose
// counts claim tens of thousands of entries at each level.
constexpr int kEntryBudget = 4096;

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// Turns an address in the loaded image into an offset in the file. With a section at address
// 0x3000, raw size 0x200 and raw offset 0x800, 0x3010 becomes 0x810, while 0x3200 is past the
// section's file bytes and finds nothing. If sections overlap, the first in the table wins.
std::optional<std::uint64_t> RvaToOffset(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& s : sections) {
        const std::uint64_t span = s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            return std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
        }
    }
    return std::nullopt;
}

// Both words are kept as stored, flag bits included; callers test the flag and mask it off before
// using a target as a directory offset.
struct DirectoryEntry {
    std::uint32_t name;
    std::uint32_t target;
};

// One walker serves one pass over one tree: the visited set and the entry budget carry over
// between calls, so asking for the same directory twice gives nothing the second time. It refers
// to the source, which must outlive it.
class ResourceWalker {
  public:
    ResourceWalker(const ByteSource& source, std::uint64_t base) : source_(source), base_(base) {}

    // The entries of the directory at `offset` (relative to the resource base);
    // empty for a directory already seen, unreadable, or past the budget.
    std::vector<DirectoryEntry> entries(std::uint32_t offset) {
        std::vector<DirectoryEntry> result;
        // The offset is marked before anything is read, so a directory that points back to itself
        // or to a parent ends there instead of looping.
        if (!visited_.insert(offset).second) return result;
        std::uint16_t named = 0;
        std::uint16_t ids = 0;
        const std::uint64_t at = base_ + offset;
        // The counts of named and numbered entries close the 16-byte directory header. The two
        // groups follow it back to back, 8 bytes an entry, so one loop covers both.
        if (!source_.u16(at + 12, named) || !source_.u16(at + 14, ids)) return result;
        const int count = named + ids;
        for (int i = 0; i < count && budget_ > 0; ++i, --budget_) {
            DirectoryEntry entry{};
            const std::uint64_t entryAt = at + 16 + 8 * static_cast<std::uint64_t>(i);
            if (!source_.u32(entryAt, entry.name) || !source_.u32(entryAt + 4, entry.target)) {
                // Entries read before the failure are kept, so a truncated directory still yields
                // its readable start.
                break;
            }
            result.push_back(entry);
        }
        return result;
    }

    // The first data entry below `directory` that reads: (rva, size).
    std::optional<std::pair<std::uint32_t, std::uint32_t>> firstData(std::uint32_t directory) {
        for (const DirectoryEntry& language : entries(directory)) {
            if ((language.target & kSubdirectoryFlag) != 0) continue;  // too deep: not a leaf
            std::uint32_t rva = 0;
            std::uint32_t size = 0;
            // The flag bit is known to be clear here, so the target serves unmasked as an offset
            // from the resource base. The language id is not compared: the first readable entry is
            // taken.
            const std::uint64_t at = base_ + language.target;
            if (source_.u32(at, rva) && source_.u32(at + 4, size)) return std::pair{rva, size};
        }
        return std::nullopt;
    }

  private:
    const ByteSource& source_;
    std::uint64_t base_;
    std::set<std::uint32_t> visited_;
    int budget_ = kEntryBudget;
};

// Shared by the memory and file lookups. Each header gives the position of the next, so the steps
// cannot be reordered; a failed header check ends the search, while a bad entry in the name
// directory only moves it on to the next name.
std::optional<ResourceLocation> Locate(const ByteSource& source) {
    std::uint8_t mz[2];
    if (!source.read(0, 2, mz) || mz[0] != 'M' || mz[1] != 'Z') return std::nullopt;
    std::uint32_t peOffset = 0;
    if (!source.u32(0x3C, peOffset)) return std::nullopt;
    std::uint8_t signature[4];
    if (!source.read(peOffset, 4, signature) || std::memcmp(signature, "PE\0\0", 4) != 0) {
        return std::nullopt;
    }
    // Widened to 64 bits before adding, so a PE offset near the 32-bit limit cannot wrap back to
    // the start of the file.
    const std::uint64_t coff = std::uint64_t{peOffset} + 4;
    std::uint16_t sectionCount = 0;
    std::uint16_t optionalSize = 0;
    if (!source.u16(coff + 2, sectionCount) || !source.u16(coff + 16, optionalSize)) {
        return std::nullopt;
    }
    const std::uint64_t optional = coff + 20;
    std::uint16_t magic = 0;
    if (!source.u16(optional, magic)) return std::nullopt;
    std::uint64_t countField = 0;
    std::uint64_t directories = 0;
    if (magic == kPe32Magic) {
        // The two formats differ in the width of some earlier fields, which moves the directory
        // count and the table right after it by 16 bytes. The size check below thus asks for at
        // least 120 bytes in PE32 and 136 in PE32+.
        countField = 92;
        directories = 96;
    } else if (magic == kPe32PlusMagic) {
        countField = 108;
        directories = 112;
    } else {
        return std::nullopt;
    }
    // The resource directory is the third data directory; it must lie inside
    // the optional header that the file declares.
    if (optionalSize < directories + 3 * 8) return std::nullopt;
    std::uint32_t directoryCount = 0;
    std::uint32_t resourceRva = 0;
    if (!source.u32(optional + countField, directoryCount) || directoryCount < 3 ||
        !source.u32(optional + directories + 16, resourceRva) || resourceRva == 0) {
        return std::nullopt;
    }

    std::vector<Section> sections;
    // The section table starts where the declared optional header ends, so the declared size is
    // used, not a fixed one for each format.
    const std::uint64_t table = optional + optionalSize;
    for (std::uint32_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = table + i * kSectionHeaderSize;
        Section s{};
        if (!source.u32(at + 8, s.virtualSize) || !source.u32(at + 12, s.virtualAddress) ||
            !source.u32(at + 16, s.rawSize) || !source.u32(at + 20, s.rawOffset)) {
            return std::nullopt;
        }
        sections.push_back(s);
    }
    const std::optional<std::uint64_t> base = RvaToOffset(sections, resourceRva);
    if (!base) return std::nullopt;

    ResourceWalker walker(source, *base);
    std::optional<std::uint32_t> versionType;
    for (const DirectoryEntry& type : walker.entries(0)) {
        if ((type.name & kNamedEntryFlag) == 0 && type.name == kResourceTypeVersion &&
            (type.target & kSubdirectoryFlag) != 0) {
            versionType = type.target & ~kSubdirectoryFlag;
            break;
        }
    }
    if (!versionType) return std::nullopt;
    // The version resource is the one with id 1; other names are tried after it.
    std::vector<DirectoryEntry> names = walker.entries(*versionType);
    // Stable, so the names other than id 1 are still tried in the file's order.
    std::stable_partition(names.begin(), names.end(), [](const DirectoryEntry& e) {
        return (e.name & kNamedEntryFlag) == 0 && e.name == kVersionResourceId;
    });
    for (const DirectoryEntry& name : names) {
        if ((name.target & kSubdirectoryFlag) == 0) continue;
        const auto data = walker.firstData(name.target & ~kSubdirectoryFlag);
        if (!data) continue;
        const auto [rva, size] = *data;
        if (size == 0 || size > kMaxVersionResourceSize) continue;
        // Directory and data entry offsets count from the resource base, but the address inside a
        // data entry counts from the image base, so it needs the section lookup again.
        const std::optional<std::uint64_t> offset = RvaToOffset(sections, rva);
        if (!offset || *offset > source.size() || size > source.size() - *offset) continue;
        return ResourceLocation{static_cast<std::size_t>(*offset), size};
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> RegularFile(const char* fileName) {
    if (fileName == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> host = FindHostPath(fileName);
    std::error_code error;
    if (!host || !std::filesystem::is_regular_file(*host, error)) return std::nullopt;
    return host;
}

}  // namespace

std::optional<ResourceLocation> FindVersionResource(const std::uint8_t* image, std::size_t size) {
    if (image == nullptr) return std::nullopt;
    return Locate(MemorySource(image, size));
}

DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle) {
    if (handle != nullptr) *handle = 0;
    const std::optional<std::filesystem::path> host = RegularFile(fileName);
    if (!host) return 0;
    // The temporary source lives until Locate returns; the result holds plain numbers and does not
    // refer to it.
    const std::optional<ResourceLocation> location = Locate(FileSource(*host));
    return location ? static_cast<DWORD>(location->size) : 0;
}

bool GetFileVersionInfo(const char* fileName, DWORD /*handle*/, DWORD length, void* data) {
    if (data == nullptr) return false;
    const std::optional<std::filesystem::path> host = RegularFile(fileName);
    if (!host) return false;
    const FileSource source(*host);
    const std::optional<ResourceLocation> location = Locate(source);
    if (!location) return false;
    // A short buffer gets the start of the resource and the call still succeeds: length 100
    // against a resource of 800 bytes copies 100.
    const std::size_t count = std::min<std::size_t>(length, location->size);
    return source.read(location->offset, count, static_cast<std::uint8_t*>(data));
}

bool VerQueryValue(const void* block, DWORD blockSize, const char* subBlock, const void** buffer,
                   UINT* length) {
    if (block == nullptr || subBlock == nullptr || buffer == nullptr || length == nullptr) {
        return false;
    }
    if (std::string_view(subBlock) != "\\") return false;
    const MemorySource source(static_cast<const std::uint8_t*>(block), blockSize);
    std::uint16_t declaredLength = 0;
    std::uint16_t valueLength = 0;
    if (!source.u16(0, declaredLength) || !source.u16(2, valueLength)) return false;
    // Later checks use the smaller of the block's own length and the caller's, so neither an
    // overstated header nor padding after the block is read as content.
    const std::uint64_t limit = std::min<std::uint64_t>(declaredLength, blockSize);

    // The root's key is the UTF-16 text "VS_VERSION_INFO" with its NUL.
    constexpr std::string_view kRootKey = "VS_VERSION_INFO";
    std::uint64_t at = 6;
    for (const char expected : kRootKey) {
        std::uint16_t unit = 0;
        if (at + 2 > limit || !source.u16(at, unit) ||
            unit != static_cast<std::uint8_t>(expected)) {
            return false;
        }
        at += 2;
    }
    std::uint16_t terminator = 0;
    if (at + 2 > limit || !source.u16(at, terminator) || terminator != 0) return false;
    at += 2;
    // The value starts at the next multiple of 4. The 6-byte header, 15 key characters of 2 bytes
    // and the terminator end at 38, so it starts at 40; a 52-byte value then needs a limit of at
    // least 92.
    const std::uint64_t valueAt = (at + 3) & ~std::uint64_t{3};
    if (valueLength == 0 || valueAt > limit || valueLength > limit - valueAt) return false;
    *buffer = static_cast<const std::uint8_t*>(block) + valueAt;
    *length = valueLength;
    return true;
}

}  // namespace platform
