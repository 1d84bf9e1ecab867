/*
 * Makes game files with repeatable bytes and set times, and reads a finished release back with the
 * installer's own parser and decoder. Next drives both byte makers, so the same size and seed give
 * the same bytes on each run. The ReadRelease constructor does all its work at once: it unpacks,
 * parses and leaves two result codes, and the file records come from its worker. DecodeParts takes
 * such a record and rebuilds the file from the part files on disk.
 */
#include "release_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "install/xvd_decoder.h"

namespace tooltest {
namespace {

// The Unix epoch counted in FILETIME ticks of 100 ns, which start in 1601.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

// A linear congruential step modulo 2^32. Its lowest bits repeat after very few steps, so they are
// shifted out.
uint32_t Next(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return state >> 8;
}

// Keeps what the decoder reports, so that DecodeParts can tell a stream that reached its end from
// one that merely stopped.
class CollectingReceiver : public IXvdReceiver {
 public:
  int OnData(const BYTE* block, DWORD count, UINT_PTR) override {
    bytes.append(reinterpret_cast<const char*>(block), count);
    return 0;
  }
  int OnEnd(UINT_PTR) override {
    ended = true;
    return 0;
  }
  int OnError(int code, UINT_PTR) override {
    error = code;
    return 0;
  }

  std::string bytes;
  bool ended = false;
  int error = 0;
};

}  // namespace

void WriteGameFiles(const fs::path& folder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files) {
    const fs::path path = folder / file.name;
    fs::create_directories(path.parent_path());
    // The stream is a temporary, closed at the end of this statement. A later flush would
    // overwrite the time set below.
    std::ofstream(path, std::ios::binary).write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
    const timespec times[2] = {{file.mtimeNs / 1000000000, file.mtimeNs % 1000000000},
                               {file.mtimeNs / 1000000000, file.mtimeNs % 1000000000}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("cannot set the time of " + file.name);
  }
}

std::string CompressibleBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"model ", "texture ", "sound ", "map=", "npc ", "item\r\n", "quest "};
  std::string out;
  uint32_t state = seed;
  while (out.size() < size) out += kWords[Next(state) % 7];
  // The last word may run past the size, so it is cut.
  out.resize(size);
  return out;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t state = seed;
  for (char& c : out) c = static_cast<char>(Next(state));
  return out;
}

// Anything below 100 ns is dropped: 1620284889123456789 ns gives 16202848891234567 ticks, and
// 132647584891234567 with the epoch added.
uint64_t FileTimeOf(int64_t ns) { return kFileTimeOf1970 + static_cast<uint64_t>(ns / 100); }

// The high half is widened before the shift, as a 32-bit value cannot be shifted by 32.
uint64_t TicksOf(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

std::string Text(const CString& text) { return std::string(text.GetString(), static_cast<size_t>(text.GetLength())); }

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ReadRelease::ReadRelease(const std::string& info, BOOL allFiles) : app_(allFiles) {
  // The worker keeps using app_, which is declared before it and so is destroyed after it.
  worker_.SetAppServices(&app_);
  BYTE* block = nullptr;
  DWORD size = 0;
  unpackResult = XvdDecompressBuffer(info.data(), info.size(), &block, &size);
  if (unpackResult == 3) {
    parseResult = CCheckerCoreTestAccess::ParseFileList(worker_, reinterpret_cast<const BYTE*>(info.data()), info.size());
  } else if (unpackResult == 0) {
    parseResult = CCheckerCoreTestAccess::ParseFileList(worker_, block, size);
  } else {
    // Nothing was parsed here, and a nonzero result keeps the caller from taking the empty list
    // for a good one.
    parseResult = -184;
  }
  // Only freed now, because the parser reads from the block.
  XvdFreeBuffer(block);
}

std::vector<CCheckFile*> ReadRelease::Files() {
  std::vector<CCheckFile*> files;
  CCheckFileList& list = CCheckerCoreTestAccess::AllFiles(worker_);
  for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) files.push_back(list.GetNext(pos));
  return files;
}

CCheckFile* ReadRelease::File(const std::string& name) {
  for (CCheckFile* file : Files())
    if (Text(file->m_strName) == name) return file;
  return nullptr;
}

std::optional<std::string> DecodeParts(const CCheckFile& record, const fs::path& partsFolder, size_t chunkSize) {
  const bool compressed = (record.m_dwFlags & CHECKFILE_UNCOMPRESSED) == 0;
  std::string out;
  for (INT_PTR i = 0; i < record.m_parts.GetSize(); ++i) {
    const fs::path file = partsFolder / Text(record.m_parts[i].m_strPartName);
    if (!fs::is_regular_file(file)) return std::nullopt;
    const std::string sent = ReadBytes(file);
    if (!compressed) {
      out += sent;
      continue;
    }
    // Each compressed part is a zlib stream of its own, so each gets a new decoder and receiver.
    CollectingReceiver receiver;
    CXvdStreamDecoder decoder(&receiver, 0);
    for (size_t at = 0; at < sent.size() && receiver.error == 0; at += chunkSize) {
      // The last chunk is shorter: 10000 bytes go in as 4096, 4096 and 1808.
      const size_t length = std::min(chunkSize, sent.size() - at);
      if (decoder.Decode(sent.data() + at, static_cast<UINT>(length)) != 0) return std::nullopt;
    }
    if (receiver.error != 0 || !receiver.ended) return std::nullopt;
    out += receiver.bytes;
  }
  return out;
}

}  // namespace tooltest
