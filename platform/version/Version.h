// File-version resources of Portable Executable files (DLL, OCX, EXE; 32- and
// 64-bit), read from the file's resource section. Files are untrusted input:
// anything malformed reads as "no version resource".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

using DWORD = std::uint32_t;
using UINT = std::uint32_t;

// The fixed part of a version resource: 13 little-endian 32-bit fields, 52 bytes.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// Version resources larger than this are refused as damaged (a well-formed one
// cannot exceed 65535 bytes; the margin allows for trailing padding).
inline constexpr DWORD kMaxVersionResourceSize = 1u << 20;

// The size in bytes of the version resource of the file that a Z:\ path names,
// or 0 when the file is missing, is not a PE file or has no usable version
// resource. *handle (may be null) is set to 0.
DWORD GetFileVersionInfoSize(const char* fileName, DWORD* handle);

// Copies up to `length` bytes of the version resource into `data`. False when
// the file has no version resource (the buffer is then untouched).
bool GetFileVersionInfo(const char* fileName, DWORD handle, DWORD length, void* data);

// Looks up a value in a version block of `blockSize` bytes, as returned by
// GetFileVersionInfo. Only the root block "\" is supported: *buffer points at its
// VS_FIXEDFILEINFO inside `block` and *length gives the value's size. The size
// argument keeps the lookup inside the caller's buffer whatever the block's own
// length fields claim.
bool VerQueryValue(const void* block, DWORD blockSize, const char* subBlock, const void** buffer,
                   UINT* length);

// Where the version resource lies in a PE image held in memory.
struct ResourceLocation {
    std::size_t offset;
    std::size_t size;
};
std::optional<ResourceLocation> FindVersionResource(const std::uint8_t* image, std::size_t size);

}  // namespace platform
