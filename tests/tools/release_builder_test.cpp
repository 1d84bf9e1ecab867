// The release builder's output read back by the installer's own reader and decoders: the header,
// every file record with its size, times, flags and parts, and parts that decode to the files.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "release_fixture.h"
#include "support/temp_home.h"
#include "tool_process.h"

namespace {

using namespace tooltest;

// Writes generated files to a source folder, runs the release builder on it, and reads the result
// back with the installer's code. The Release table serves twice, as the input to write and as the
// expectation for the records read. The order is fixed: WriteGameFiles, then the builder, then
// Info, which loads the filelist.bin that the run left behind. The refusal tests call the tool
// directly, because their output folder and base URL vary.
constexpr const char* kBuilder = "release-builder/starter-release";
constexpr int64_t kBaseTime = 1620284889123456789;  // 2021-05-06, with a fraction of a second
constexpr size_t kPartSize = 65536;

// A name of two folders and a file, 202 + lastLength bytes long.
std::string NestedName(size_t lastLength) {
  // 100 + 1 + 100 + 1 gives the 202 bytes before the last part, so 57 makes 259 and 58 makes 260.
  // Folders are needed because common Linux file systems limit a single name to 255 bytes.
  return std::string(100, 'a') + "/" + std::string(100, 'b') + "/" + std::string(lastLength, 'c');
}

struct Expected {
  GameFile file;
  const char* readName;  // as the reader gives it: backslashes, UTF-8
  bool stored;
  // Counted over the file's own bytes, not the compressed ones.
  int parts;
};

// Builds the list anew on each call. The tests write the files from one call and compare with
// another, so the contents and times must come out the same.
std::vector<Expected> Release() {
  auto file = [](const char* name, std::string bytes, int index) {
    // The step is a little over one second, so no two files share a time and a mixed-up record
    // shows.
    return GameFile{name, std::move(bytes), kBaseTime + index * 1000000007ll};
  };
  // With parts of 65536 bytes, 300000 bytes need 5 parts and 150000 need 3. exact.bin fills one
  // part to the last byte, and one byte more in over.bin makes a second. An empty file still has
  // one part and is not marked as stored.
  return {
      {file("readme.txt", "Kardena\n", 0), "readme.txt", true, 1},  // a container would be larger
      {file("empty.cfg", "", 1), "empty.cfg", false, 1},
      {file("data/map.bin", CompressibleBytes(300000, 1), 2), "data\\map.bin", false, 5},
      {file("data/exact.bin", CompressibleBytes(kPartSize, 2), 3), "data\\exact.bin", false, 1},
      {file("data/over.bin", CompressibleBytes(kPartSize + 1, 3), 4), "data\\over.bin", false, 2},
      {file("sound/noise.ogg", NoiseBytes(150000, 4), 5), "sound\\noise.ogg", true, 3},
      {file("late/extra.pak", CompressibleBytes(70000, 5), 6), "late\\extra.pak", false, 2},
      {file("データ/地図データ.dat", CompressibleBytes(20000, 6), 7), "データ\\地図データ.dat", false, 1},
  };
}

class ReleaseBuilderTest : public ::testing::Test {
 protected:
  // Does not check the outcome itself; the callers assert the status before they read the release.
  ToolResult Build(std::vector<std::string> extra) {
    std::vector<std::string> args = {source_.string(), release_.string(), "--base-url", "http://127.0.0.1:8765/game/"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTool(kBuilder, args);
  }
  std::string Info() const { return ReadBytes(release_ / "filelist.bin"); }

  testsupport::TempDir dir_{"release"};
  // The two folders are siblings, since the builder refuses an output folder inside the source.
  fs::path source_ = dir_ / "source";
  fs::path release_ = dir_ / "release";
};

class ReleaseBuilderRead : public ReleaseBuilderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReleaseBuilderRead, EveryFileComesBackFromTheInstallersReader) {
  const bool packedInfo = GetParam();
  std::vector<GameFile> files;
  for (const Expected& e : Release()) files.push_back(e.file);
  WriteGameFiles(source_, files);
  std::vector<std::string> extra = {"--part-size", std::to_string(kPartSize), "--late", "late/*",
                                    "--list-number", "0x1FFFFFFFE", "--version-numbers", "255", "65535"};
  if (packedInfo) extra.push_back("--packed-info");
  const ToolResult built = Build(extra);
  ASSERT_EQ(built.status, 0) << built.err;

  ReadRelease read(Info(), TRUE);
  // Plain information makes the unpack step return 3, which is no failure here: parsing must still
  // return 0 in both forms.
  EXPECT_EQ(read.unpackResult, packedInfo ? 0 : 3);
  ASSERT_EQ(read.parseResult, 0);
  // The number given, 0x1FFFFFFFE, needs 33 bits; the reader returns its low 32 bits, 0xFFFFFFFE.
  EXPECT_EQ(read.Worker().GetListNumber(), 0xFFFFFFFEu);
  DWORD first = 0, second = 0;
  read.Worker().GetVersionNumbers(first, second);
  EXPECT_EQ(first, 255u);
  EXPECT_EQ(second, 65535u);
  // This is the base URL without its leading "http:/", followed by the "parts/" folder.
  EXPECT_EQ(Text(read.Worker().GetUrlPath()), "/127.0.0.1:8765/game/parts/");
  // The equal count, together with the lookup of each name below, rules out extra records.
  ASSERT_EQ(read.Files().size(), files.size());

  // Declared outside the loop, because part names must be unique across the whole release, as all
  // parts share one folder. The insert below reports false for a name already used.
  std::set<std::string> partNames;
  for (const Expected& e : Release()) {
    SCOPED_TRACE(e.file.name);
    const CCheckFile* record = read.File(e.readName);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_qwSize, e.file.bytes.size());
    EXPECT_EQ(TicksOf(record->m_ftLastWrite), FileTimeOf(e.file.mtimeNs));
    EXPECT_EQ(TicksOf(record->m_ftCreation), FileTimeOf(e.file.mtimeNs)) << "Linux keeps no creation time";
    EXPECT_EQ(record->m_dwFlags, e.stored ? DWORD(CHECKFILE_UNCOMPRESSED) : DWORD(0));
    // The checksum is taken over the original file, before any compression or splitting.
    EXPECT_EQ(record->m_dwValue,
              crc32(0, reinterpret_cast<const Bytef*>(e.file.bytes.data()), static_cast<uInt>(e.file.bytes.size())));
    ASSERT_EQ(record->m_parts.GetSize(), e.parts);
    for (INT_PTR i = 0; i < record->m_parts.GetSize(); ++i) {
      const CDLFileInfo& part = record->m_parts[i];
      const std::string name = Text(part.m_strPartName);
      EXPECT_TRUE(partNames.insert(name).second) << name;
      EXPECT_EQ(part.m_qwDownloadSize, fs::file_size(release_ / "parts" / name)) << name;
      // The long form marks stored parts; the short form copies the file's flags.
      EXPECT_EQ(part.m_dwFlags & CHECKFILE_UNCOMPRESSED, e.stored ? DWORD(CHECKFILE_UNCOMPRESSED) : DWORD(0)) << name;
    }
    EXPECT_EQ(DecodeParts(*record, release_ / "parts"), e.file.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(InfoForms, ReleaseBuilderRead, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PackedInfo" : "PlainInfo"; });

TEST_F(ReleaseBuilderTest, LateFilesAreLeftOutOfAnEarlyInstallButCounted) {
  std::vector<GameFile> files;
  uint64_t total = 0;
  for (const Expected& e : Release()) {
    files.push_back(e.file);
    total += e.file.bytes.size();
  }
  WriteGameFiles(source_, files);
  // The --late option can be repeated and the patterns add up. "*.ogg" also matches
  // sound/noise.ogg, a file inside a folder.
  const ToolResult built = Build({"--part-size", std::to_string(kPartSize), "--late", "late/*", "--late", "*.ogg"});
  ASSERT_EQ(built.status, 0) << built.err;

  // FALSE leaves out the late files, so 6 of the 8 remain.
  ReadRelease early(Info(), FALSE);
  ASSERT_EQ(early.parseResult, 0);
  EXPECT_EQ(early.Files().size(), files.size() - 2);
  EXPECT_EQ(early.File("late\\extra.pak"), nullptr);
  EXPECT_EQ(early.File("sound\\noise.ogg"), nullptr);
  EXPECT_NE(early.File("data\\map.bin"), nullptr);
  // The late files still count: the total is 671081 bytes, of which 220000 belong to the two files
  // left out.
  EXPECT_EQ(early.Worker().GetBytesNeeded(), total);

  ReadRelease all(Info(), TRUE);
  EXPECT_EQ(all.Files().size(), files.size());
}

TEST_F(ReleaseBuilderTest, StoreAndPartLimitsShapeTheParts) {
  WriteGameFiles(source_, {{"text.txt", CompressibleBytes(5000, 1), kBaseTime}, {"tiny.bin", NoiseBytes(1000, 2), kBaseTime}});
  // One byte per part would need more parts than the one-byte count holds: the parts grow to 20 and
  // 4 bytes, 250 of each.
  const ToolResult built = Build({"--part-size", "1", "--store", "*.txt"});
  ASSERT_EQ(built.status, 0) << built.err;
  ReadRelease read(Info(), TRUE);
  ASSERT_EQ(read.parseResult, 0);

  const CCheckFile* text = read.File("text.txt");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->m_dwFlags, DWORD(CHECKFILE_UNCOMPRESSED)) << "--store keeps a compressible file raw";
  // A one-byte count ends at 255. 5000 / 255 is about 19.6, rounded up to 20 bytes a part, and
  // 5000 / 20 gives 250 parts.
  EXPECT_EQ(text->m_parts.GetSize(), 250);
  EXPECT_EQ(DecodeParts(*text, release_ / "parts"), CompressibleBytes(5000, 1));

  const CCheckFile* tiny = read.File("tiny.bin");
  ASSERT_NE(tiny, nullptr);
  // The same rule with 1000 bytes: about 3.9 rounds up to 4, which again gives 250 parts.
  EXPECT_EQ(tiny->m_parts.GetSize(), 250);
  EXPECT_EQ(DecodeParts(*tiny, release_ / "parts"), NoiseBytes(1000, 2));
}

TEST_F(ReleaseBuilderTest, NameOf259BytesIsWrittenAndReadBack) {
  // 202 + 57 is 259 bytes, the longest name accepted; the refusal cases try one byte more.
  WriteGameFiles(source_, {{NestedName(57), "x", kBaseTime}});
  const ToolResult built = Build({});
  ASSERT_EQ(built.status, 0) << built.err;
  ReadRelease read(Info(), TRUE);
  ASSERT_EQ(read.parseResult, 0);
  ASSERT_EQ(read.Files().size(), 1u);
  // The reader's backslashes take one byte each, like the slashes they replace, so the length is
  // unchanged.
  EXPECT_EQ(Text(read.Files()[0]->m_strName).size(), 259u);
}

// The state of the output folder before the run: untouched, already holding a file, or placed
// within the source.
enum class Output { Fresh, NotEmpty, InsideSource };

struct Refusal {
  const char* name;
  std::vector<GameFile> files;
  std::string baseUrl;
  Output output;
  // A piece of the expected error output, searched for anywhere in it, so the rest of the message
  // may change.
  const char* says;
  // Has a default so that cases without further options can leave it out.
  std::vector<std::string> extra = {};
};

class ReleaseBuilderRefuses : public ReleaseBuilderTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ReleaseBuilderRefuses, WithAMessageAndNoFileInformation) {
  const Refusal& c = GetParam();
  WriteGameFiles(source_, c.files);
  fs::path output = release_;
  if (c.output == Output::NotEmpty) testsupport::WriteFile(release_ / "old", "x");
  if (c.output == Output::InsideSource) output = source_ / "out";

  std::vector<std::string> args = {source_.string(), output.string(), "--base-url", c.baseUrl};
  args.insert(args.end(), c.extra.begin(), c.extra.end());
  const ToolResult built = RunTool(kBuilder, args);
  // Exactly 1 is expected, so another failure status does not pass for a refusal.
  EXPECT_EQ(built.status, 1) << built.err;
  EXPECT_NE(built.err.find(c.says), std::string::npos) << built.err;
  // Looks in the folder handed to the tool, which for InsideSource is not release_.
  EXPECT_FALSE(fs::exists(output / "filelist.bin"));
}

const std::string kLocalBase = "http://127.0.0.1:8765/";

// Each case departs from a valid call in one respect, and the message must name that one.
// NestedName(58) is 260 bytes, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseBuilderRefuses,
    ::testing::Values(Refusal{"NameOf260Bytes", {{NestedName(58), "x", 0}}, kLocalBase, Output::Fresh, "the limit is 259"},
                      Refusal{"NameOutsideCodePage932", {{"\xF0\x9F\x98\x80.txt", "x", 0}}, kLocalBase, Output::Fresh,
                              "code page 932"},
                      Refusal{"HttpsBaseUrl", {{"a.txt", "x", 0}}, "https://127.0.0.1/", Output::Fresh, "http://"},
                      Refusal{"OutputNotEmpty", {{"a.txt", "x", 0}}, kLocalBase, Output::NotEmpty, "new or empty"},
                      Refusal{"OutputInsideSource", {{"a.txt", "x", 0}}, kLocalBase, Output::InsideSource,
                              "outside the source"},
                      Refusal{"InfoNameWithAFolder", {{"a.txt", "x", 0}}, kLocalBase, Output::Fresh, "plain file name",
                              {"--info-name", "../filelist.bin"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
