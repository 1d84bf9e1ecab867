// Containers for the decoder tests: a 12-byte header and a zlib stream made with the system's zlib.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

namespace xvdtest {

using Bytes = std::vector<unsigned char>;

// Deterministic data that compresses like game files do: runs of text-like records mixed with
// stretches of noise.
inline Bytes GameLikeData(size_t size, std::uint32_t seed = 1) {
  Bytes out;
  out.reserve(size);
  std::uint32_t state = seed;
  auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  static const char* const kWords[] = {"model", "texture", "sound", "map", "npc", "item", "quest", "\r\n", " ", "="};
  while (out.size() < size) {
    if (next() % 4 == 0) {
      for (int i = next() % 64; i > 0 && out.size() < size; --i) {
        out.push_back(static_cast<unsigned char>(next()));
      }
    } else {
      const std::string word = kWords[next() % 10];
      for (char c : word) {
        if (out.size() < size) out.push_back(static_cast<unsigned char>(c));
      }
    }
  }
  return out;
}

inline Bytes ZlibCompress(const Bytes& data, int level = 6) {
  uLongf length = compressBound(static_cast<uLong>(data.size()));
  Bytes out(length);
  if (compress2(out.data(), &length, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
    return {};
  }
  out.resize(length);
  return out;
}

// A zlib stream that needs the given preset dictionary.
inline Bytes ZlibCompressWithDictionary(const Bytes& data, const std::string& dictionary) {
  z_stream s{};
  deflateInit(&s, 6);
  deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
  Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
  s.next_in = const_cast<Bytef*>(data.data());
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

inline void PutLe32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Header (magic, decompressed size, compressed size) and the stream; each size can be overridden.
inline Bytes Container(const Bytes& stream, std::uint32_t decompressedSize,
                       std::optional<std::uint32_t> compressedSize = std::nullopt) {
  Bytes out;
  PutLe32(out, 0x1A43574D);
  PutLe32(out, decompressedSize);
  PutLe32(out, compressedSize.value_or(static_cast<std::uint32_t>(stream.size())));
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

inline Bytes ContainerOf(const Bytes& data) {
  return Container(ZlibCompress(data), static_cast<std::uint32_t>(data.size()));
}

}  // namespace xvdtest
