// Game files for the release builder, and what the installer's own reader and decoders make of a
// release: the parsed header and file records, and the bytes that a record's parts decode to.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "install/checker_app.h"
#include "install/checker_core.h"

// The worker's private reader, as the tests of this folder reach it.
struct CCheckerCoreTestAccess {
  static int ParseFileList(CCheckerCore& worker, const BYTE* data, size_t size) {
    return worker.ParseFileList(data, size);
  }
  static CCheckFileList& AllFiles(CCheckerCore& worker) { return worker.m_allFiles; }
};

namespace tooltest {

namespace fs = std::filesystem;

struct GameFile {
  std::string name;  // relative, UTF-8, folders separated by '/'
  std::string bytes;
  int64_t mtimeNs = 0;  // since 1970
};

// Writes the files below the folder, each with its modification time.
void WriteGameFiles(const fs::path& folder, const std::vector<GameFile>& files);

// Bytes that zlib shrinks well, and bytes it cannot shrink; the same for the same seed.
std::string CompressibleBytes(size_t size, uint32_t seed);
std::string NoiseBytes(size_t size, uint32_t seed);

// A time since 1970 in ns as FILETIME ticks, and a FILETIME as one number.
uint64_t FileTimeOf(int64_t ns);
uint64_t TicksOf(const FILETIME& time);

std::string Text(const CString& text);
std::string ReadBytes(const fs::path& file);

// The application's services as the reader sees them: only the install-all flag matters.
class ReaderApp : public ICheckerAppServices {
 public:
  explicit ReaderApp(BOOL allFiles) : allFiles_(allFiles) {}
  BOOL GetGameFolder(CString& folder) override {
    folder.Empty();
    return FALSE;
  }
  const BYTE* GetBufferData() override { return nullptr; }
  DWORD GetBufferSize() override { return 0; }
  BOOL IsAllFilesSelected() override { return allFiles_; }

 private:
  BOOL allFiles_;
};

// One file information read as the install worker reads it: a package container is unpacked
// first, plain data is parsed as it is.
class ReadRelease {
 public:
  ReadRelease(const std::string& info, BOOL allFiles);
  ReadRelease(const ReadRelease&) = delete;
  ReadRelease& operator=(const ReadRelease&) = delete;

  int unpackResult = 0;  // XvdDecompressBuffer's result: 0 a container, 3 plain data
  int parseResult = 0;
  CCheckerCore& Worker() { return worker_; }
  std::vector<CCheckFile*> Files();
  // The records by their relative names (as the reader decodes them).
  CCheckFile* File(const std::string& name);

 private:
  ReaderApp app_;
  CCheckerCore worker_;
};

// The file's bytes as its parts give them: raw parts as they are, compressed parts each through a
// stream decoder fed in chunks of chunkSize. Nothing when a part is missing or fails to decode
// (the decoder's result or an error through its receiver), or when a compressed part's zlib stream
// does not end.
std::optional<std::string> DecodeParts(const CCheckFile& record, const fs::path& partsFolder, size_t chunkSize = 4096);

}  // namespace tooltest
