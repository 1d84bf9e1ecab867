// Writes the file-information format for fixtures: packed numbers and strings, header, file records
// in the short and the long part form. Header-only, so the benchmarks build their lists with it too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace filelist_fixture {

inline std::string Le(uint64_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return out;
}

inline std::string U8(uint8_t value) { return Le(value, 1); }
inline std::string U16(uint16_t value) { return Le(value, 2); }
inline std::string U32(uint32_t value) { return Le(value, 4); }
inline std::string U64(uint64_t value) { return Le(value, 8); }

// The shortest packed form of the value: 1, 3, 7 or 15 bytes.
inline std::string PackedNumber(uint64_t value) {
  if (value < 0xFF) return U8(static_cast<uint8_t>(value));
  std::string out = U8(0xFF);
  if (value < 0xFFFF) return out + U16(static_cast<uint16_t>(value));
  out += U16(0xFFFF);
  if (value < 0xFFFFFFFFull) return out + U32(static_cast<uint32_t>(value));
  return out + U32(0xFFFFFFFF) + U64(value);
}

inline std::string PackedString(std::string_view text) { return PackedNumber(text.size()) + std::string(text); }

// 2020-01-01 00:00:00 UTC as a FILETIME, a convenient base for listed times.
constexpr uint64_t kFileTime2020 = 132223104000000000ull;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000ull;

struct Part {
  uint8_t flags = 0;  // long form only
  uint32_t value1 = 0;
  uint64_t size1 = 0;
  uint32_t value2 = 0;
  uint64_t downloadSize = 0;
  std::string name;
};

struct File {
  uint8_t flags = 0;
  uint32_t value = 0;
  uint64_t size = 0;
  uint64_t creation = kFileTime2020;
  uint64_t lastWrite = kFileTime2020;
  std::string name;  // code page 932 bytes
  // The short form: exactly one part, written with value2, downloadSize and name.
  bool shortForm = true;
  std::vector<Part> parts;
  // The long form's part count when it differs from parts.size() (more parts announced than written).
  std::optional<uint8_t> partCount;

  // The record as pieces: the whole record in the short form; in the long form the record up to its
  // name, then one piece per part. A reader may stop quietly between long-form pieces.
  std::vector<std::string> Pieces() const {
    const uint8_t count = shortForm ? 0 : partCount.value_or(static_cast<uint8_t>(parts.size()));
    std::string head =
        U8(count) + U8(flags) + U32(value) + PackedNumber(size) + U64(creation) + U64(lastWrite) + PackedString(name);
    if (shortForm) {
      const Part part = parts.empty() ? Part{} : parts.front();
      return {head + U32(part.value2) + PackedNumber(part.downloadSize) + PackedString(part.name)};
    }
    std::vector<std::string> pieces{head};
    for (const Part& part : parts)
      pieces.push_back(U8(part.flags) + U32(part.value1) + PackedNumber(part.size1) + U32(part.value2) +
                       PackedNumber(part.downloadSize) + PackedString(part.name));
    return pieces;
  }

  std::string Build() const {
    std::string out;
    for (const std::string& piece : Pieces()) out += piece;
    return out;
  }
};

struct ExtraRecord {
  uint32_t value = 0;
  uint64_t number = 0;
  std::string text;
};

struct FileList {
  uint64_t listNumber = 7;
  uint64_t version1 = 1;
  uint64_t version2 = 2;
  std::string urlPath = "/127.0.0.1/parts/";
  uint64_t unused = 0;
  std::optional<uint64_t> recordCount;  // defaults to files.size()
  std::vector<ExtraRecord> extra;       // written with the extra flag when not empty (two records)
  std::vector<File> files;

  std::string Header() const {
    std::string out = PackedNumber(listNumber) + PackedNumber(version1) + PackedNumber(version2) +
                      PackedString(urlPath) + PackedNumber(unused) + PackedNumber(recordCount.value_or(files.size()));
    out += U8(extra.empty() ? 0 : 1);
    for (const ExtraRecord& record : extra) out += U32(record.value) + PackedNumber(record.number) + PackedString(record.text);
    return out;
  }

  std::string Build() const {
    std::string out = Header();
    for (const File& file : files) out += file.Build();
    return out;
  }
};

// A plain file of the given name and size with one short-form part.
inline File SimpleFile(std::string name, uint64_t size, uint64_t lastWrite = kFileTime2020) {
  File file;
  file.name = std::move(name);
  file.size = size;
  file.lastWrite = lastWrite;
  file.parts.push_back(Part{.downloadSize = size / 2 + 1, .name = file.name + ".xvd"});
  return file;
}

}  // namespace filelist_fixture
