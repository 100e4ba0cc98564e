// Lays out: DOS header, PE headers, one ".rsrc" section at RVA 0x1000 holding
// type -> name -> language directories, a data entry and the version block.
#include "tests/version/PeImageWriter.h"

namespace testing_support {
namespace {

// Builds a PE file in a byte vector, writing every number at an explicit offset in little-endian
// order. WritePeImage fills the headers first, then the three-level resource tree and the version
// block from VersionBlock, and only then the section sizes, which depend on the final length.
// Along the way it stores each structure's file offset in the PeImage. File offsets and RVAs
// differ: the section lies at 0x200 in the file but at 0x1000 in memory, and offsets inside the
// resource tree count from the start of the section.
constexpr std::uint32_t kSectionRva = 0x1000;
// The headers have to end before this offset. In the 64-bit layout, the longer one, the section
// table starts at 0x148 and its single 40-byte entry ends at 0x170.
constexpr std::size_t kSectionFileOffset = 0x200;

// Low byte first. A write past the end enlarges the vector with zeros, so gaps between fields need
// no filling, and a write inside it leaves the length alone.
void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, static_cast<std::uint16_t>(v));
    Put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

}  // namespace

// Grows the image like the helper does, so a test that writes beyond the end lengthens the file.
void PeImage::put16(std::size_t offset, std::uint16_t value) {
    Put16(bytes, offset, value);
}
void PeImage::put32(std::size_t offset, std::uint32_t value) {
    Put32(bytes, offset, value);
}

std::vector<std::uint8_t> VersionBlock(const FileVersion& v) {
    std::vector<std::uint8_t> b;
    const std::string key = "VS_VERSION_INFO";
    // 52 is the 13 fields of 4 bytes written below.
    Put16(b, 2, 52);  // value length
    Put16(b, 4, 0);   // binary value
    std::size_t at = 6;
    // The key is stored as UTF-16, two bytes for each character: 15 characters from offset 6 end
    // at 36, and the terminator takes 36 and 37.
    for (char c : key) {
        Put16(b, at, static_cast<std::uint8_t>(c));
        at += 2;
    }
    Put16(b, at, 0);
    at += 2;
    // The value must start on a 4-byte boundary, so 38 is rounded up to 40.
    at = (at + 3) & ~std::size_t{3};
    const std::uint32_t ms = (std::uint32_t{v.major} << 16) | v.minor;
    const std::uint32_t ls = (std::uint32_t{v.build} << 16) | v.revision;
    // ms and ls appear twice: first as the file version, then as the product version.
    const std::uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, ms, ls, ms, ls, 0x3F,
                                     0,          0x40004,    2,  0,  0,  0};
    for (std::uint32_t field : fixed) {
        Put32(b, at, field);
        at += 4;
    }
    // The total length is known only now: 40 bytes up to the value plus 52 gives 92.
    Put16(b, 0, static_cast<std::uint16_t>(at));
    return b;
}

PeImage WritePeImage(const PeImageOptions& options) {
    PeImage image;
    auto& b = image.bytes;
    b.assign(kSectionFileOffset, 0);
    b[0] = 'M';
    b[1] = 'Z';
    image.peHeader = 0x40;
    Put32(b, 0x3C, static_cast<std::uint32_t>(image.peHeader));
    b[0x40] = 'P';
    b[0x41] = 'E';
    const std::size_t coff = image.peHeader + 4;
    Put16(b, coff, options.sixtyFourBit ? 0x8664 : 0x14C);
    Put16(b, coff + 2, 1);  // one section
    // The fixed part plus 16 data directories of 8 bytes: 112 + 128 = 240, or 96 + 128 = 224.
    const std::uint16_t optionalSize = options.sixtyFourBit ? 240 : 224;
    Put16(b, coff + 16, optionalSize);
    Put16(b, coff + 18, 0x2102);  // executable, DLL
    image.optionalHeader = coff + 20;
    Put16(b, image.optionalHeader, options.sixtyFourBit ? 0x20B : 0x10B);
    const std::size_t countField = options.sixtyFourBit ? 108 : 92;
    const std::size_t directories = options.sixtyFourBit ? 112 : 96;
    Put32(b, image.optionalHeader + 32, 0x1000);  // section alignment
    Put32(b, image.optionalHeader + 36, 0x200);   // file alignment
    Put32(b, image.optionalHeader + countField, 16);
    image.resourceDirEntry = image.optionalHeader + directories + 2 * 8;
    image.sectionTable = image.optionalHeader + optionalSize;
    const std::size_t s = image.sectionTable;
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (int i = 0; i < 8; ++i) b[s + i] = static_cast<std::uint8_t>(name[i]);

    image.resourceBase = kSectionFileOffset;
    const std::size_t base = image.resourceBase;
    // Root directory: one id entry.
    Put16(b, base + 14, 1);
    image.typeEntry = base + 16;
    // A directory here is a 16-byte header plus one 8-byte entry, 0x18 in all. The three therefore
    // start at 0, 0x18 and 0x30, and the data entry follows at 0x48.
    image.nameDirectory = base + 0x18;
    Put32(b, image.typeEntry, options.withVersionResource ? 16 : 3);
    // The high bit says that the target is another directory. The language entry further down
    // leaves it clear, because it leads to the data entry.
    Put32(b, image.typeEntry + 4, 0x80000000u | 0x18);
    Put16(b, image.nameDirectory + 14, 1);
    image.nameEntry = image.nameDirectory + 16;
    image.languageDirectory = base + 0x30;
    Put32(b, image.nameEntry, 1);
    Put32(b, image.nameEntry + 4, 0x80000000u | 0x30);
    Put16(b, image.languageDirectory + 14, 1);
    image.languageEntry = image.languageDirectory + 16;
    image.dataEntry = base + 0x48;
    Put32(b, image.languageEntry, 0x409);
    Put32(b, image.languageEntry + 4, 0x48);
    image.versionBlock = base + 0x58;
    const std::vector<std::uint8_t> block = VersionBlock(options.version);
    image.versionBlockSize = block.size();
    // Unlike the tree's own links, the data entry holds an RVA, so the section's address is added.
    Put32(b, image.dataEntry, kSectionRva + 0x58);
    Put32(b, image.dataEntry + 4,
          static_cast<std::uint32_t>(block.size() + options.resourcePadding));
    Put32(b, image.dataEntry + 8, 1252);
    // The last write ended at 0x54 within the section. This adds the data entry's zero fourth
    // field, so that the block starts at 0x58.
    b.resize(image.versionBlock);
    b.insert(b.end(), block.begin(), block.end());
    b.resize(b.size() + options.resourcePadding);
    // Rounds the file up to the 0x200 alignment. Without padding the section holds 0x58 + 92 = 180
    // bytes and grows to 512.
    b.resize((b.size() + 0x1FF) & ~std::size_t{0x1FF});

    const auto rawSize = static_cast<std::uint32_t>(b.size() - kSectionFileOffset);
    Put32(b, s + 8, rawSize);  // virtual size
    Put32(b, s + 12, kSectionRva);
    Put32(b, s + 16, rawSize);
    Put32(b, s + 20, static_cast<std::uint32_t>(kSectionFileOffset));
    Put32(b, s + 36, 0x40000040);  // initialised data, readable
    // When this is off the tree is still in the file, but the directory entry stays zero and
    // nothing points to it.
    if (options.withResourceSection) {
        Put32(b, image.resourceDirEntry, kSectionRva);
        Put32(b, image.resourceDirEntry + 4, rawSize);
    }
    Put32(b, image.optionalHeader + 56, kSectionRva + rawSize);
    Put32(b, image.optionalHeader + 60, static_cast<std::uint32_t>(kSectionFileOffset));
    return image;
}

}  // namespace testing_support
