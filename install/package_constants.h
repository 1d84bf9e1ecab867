// Layout and working sizes of the package container: a 12-byte header, then one zlib stream.
// These are fixed by the server's format and by the decoders' call pattern; they never change.
#pragma once

#include <cstddef>
#include <cstdint>

// The header's first four bytes, 4D 57 43 1A read little-endian.
inline constexpr std::uint32_t kXvdMagic = 0x1A43574D;
inline constexpr std::size_t kXvdHeaderSize = 12;
inline constexpr std::size_t kXvdDecompressedSizeOffset = 4;
inline constexpr std::size_t kXvdCompressedSizeOffset = 8;

// The most bytes XvdDecompressBuffer decodes a container into. The header's decompressed size comes
// from the server and is allocated at once: a file information declaring more, far above any real
// list, is refused as a bad size (result 6, the worker's -184) before anything is allocated.
inline constexpr std::uint32_t kXvdMostDecodedBytes = 64u * 1024 * 1024;

// The stream decoder hands its output on in blocks of this size.
inline constexpr std::size_t kXvdOutputBlockSize = 0x80000;

// XvdDecompressBuffer inflates in steps of at most this many bytes of input and of output.
inline constexpr std::size_t kXvdInflateStep = 8196;

// The zlib version text handed to inflateInit_; zlib checks only its major number.
inline constexpr char kXvdZlibVersion[] = "1.2.1";
