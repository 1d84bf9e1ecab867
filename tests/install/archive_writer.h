// Writes the local archive format for fixtures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "filelist_writer.h"

namespace archive_fixture {

// Entries lie end to end in the output with no index, so a reader finds the next one only by the
// size written before the data.
struct Entry {
  std::string name;  // code page 932 bytes
  std::string data;
  uint64_t creation = filelist_fixture::kFileTime2020;
  uint64_t lastWrite = filelist_fixture::kFileTime2020;
  // Changes the written number only. With data "abc" and size 5, the entry announces 5 bytes and
  // still holds 3.
  std::optional<uint32_t> size = std::nullopt;  // when it differs from data.size()
};

struct Archive {
  uint16_t magic = 0x4C43;
  uint64_t listNumber = 7;
  uint64_t version1 = 3;
  uint64_t version2 = 4;
  uint32_t field = 0x55AA;
  std::optional<uint32_t> fileCount;  // defaults to entries.size()
  std::vector<Entry> entries;

  // The header comes first: magic, three packed numbers, field and count. A fileCount that differs
  // from the entries adds and removes none.
  std::string Build() const {
    using namespace filelist_fixture;
    std::string out = U16(magic) + PackedNumber(listNumber) + PackedNumber(version1) + PackedNumber(version2) +
                      U32(field) + U32(fileCount.value_or(static_cast<uint32_t>(entries.size())));
    for (const Entry& entry : entries)
      out += U32(entry.size.value_or(static_cast<uint32_t>(entry.data.size()))) + U64(entry.creation) +
             U64(entry.lastWrite) + PackedString(entry.name) + entry.data;
    return out;
  }
};

}  // namespace archive_fixture
