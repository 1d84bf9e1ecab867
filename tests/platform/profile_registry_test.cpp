// The registry store and the Reg* calls.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/profile/registry_calls.h"
#include "platform/profile/registry_store.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

// Tests the registry calls from end to end against the JSON file at StorePath. Most tests set up
// keys through Create or Open, act on the handle, then check the answer with Query or the file
// itself with StoreBytes. SetUp wipes the store's folder, so each test begins without a store and
// has to create the keys it reads. Later tests damage the file, hold its lock from outside, write
// from two processes and inject a failure.
const char* const kAppKey = "Software\\BRELSTONE\\Kardena Online HD";

class Registry : public ::testing::Test {
 protected:
  // Removes the whole folder and not just the store, so lock and temporary files go too and the
  // first write has to make the folder again. The mode check on the folder depends on that.
  void SetUp() override { std::filesystem::remove_all(std::filesystem::path(plat::registry::StorePath()).parent_path()); }
  void TearDown() override { plat::test::Reset(); }

  static std::string StoreBytes() { return testsupport::ReadFile(plat::registry::StorePath()); }

  // Opens the key or makes it, along with the store on first use. The caller has to close the
  // handle.
  static HKEY Create(const char* path, REGSAM access = KEY_READ | KEY_WRITE) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, access, nullptr, &key, nullptr), ERROR_SUCCESS);
    return key;
  }
  // Unlike Create, this expects the key to exist already. The default access is read-only, so
  // tests that set or delete values must ask for KEY_WRITE.
  static HKEY Open(const char* path, REGSAM access = KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, access, &key), ERROR_SUCCESS);
    return key;
  }
  // Asks twice: a null buffer first yields the size, then the second call fills a string of that
  // size. The result holds the raw stored bytes, so a text value normally comes back with its
  // terminating zero.
  static std::string Query(HKEY key, const char* name, DWORD* type = nullptr) {
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
    std::string bytes(size, '\0');
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size), ERROR_SUCCESS);
    bytes.resize(size);
    return bytes;
  }
};

TEST_F(Registry, EachTypeRoundTripsItsExactBytes) {
  // The readable form is used only when it can reproduce the bytes exactly; otherwise the store
  // falls back to hex. Text needs valid UTF-8 with a single zero, at the end, so "abc" without one
  // becomes 616263. A number needs four bytes: 78 56 34 12 is little-endian 0x12345678, or
  // 305419896, while two bytes stay hex. REG_MULTI_SZ is written by its number, 7.
  struct Case {
    const char* name;
    DWORD type;
    // The rows give explicit lengths where data holds zeros, since a plain literal would end at
    // the first one.
    std::string bytes;
    const char* stored;  // the value's form in the store
  } const cases[] = {
      {"Sz", REG_SZ, std::string("C:\\home\\me\\\xE8\xA1\xA8") + '\0', "\"type\": \"REG_SZ\", \"text\": \"C:\\\\home\\\\me\\\\\xE8\xA1\xA8\""},
      {"Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7), "\"type\": \"REG_EXPAND_SZ\", \"text\": \"%HOME%\""},
      {"Bin", REG_BINARY, std::string("\x00\xff\x10", 3), "\"type\": \"REG_BINARY\", \"hex\": \"00ff10\""},
      {"Dw", REG_DWORD, std::string("\x78\x56\x34\x12", 4), "\"type\": \"REG_DWORD\", \"dword\": 305419896"},
      {"Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5), "\"type\": 7, \"hex\": \"6100620000\""},
      {"SzNoTerminator", REG_SZ, "abc", "\"type\": \"REG_SZ\", \"hex\": \"616263\""},
      {"SzInnerZero", REG_SZ, std::string("a\0b\0", 4), "\"type\": \"REG_SZ\", \"hex\": \"61006200\""},
      {"SzNotUtf8", REG_SZ, std::string("\x95\x5C\0", 3), "\"type\": \"REG_SZ\", \"hex\": \"955c00\""},
      {"DwordShort", REG_DWORD, std::string("\x01\x02", 2), "\"type\": \"REG_DWORD\", \"hex\": \"0102\""},
      {"Empty", REG_BINARY, "", "\"type\": \"REG_BINARY\", \"hex\": \"\""},
  };
  HKEY key = Create(kAppKey);
  for (const Case& c : cases)
    ASSERT_EQ(RegSetValueExA(key, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                             static_cast<DWORD>(c.bytes.size())),
              ERROR_SUCCESS);
  RegCloseKey(key);

  std::string store = StoreBytes();
  // Reads go through a new handle, opened after the writing one was closed.
  key = Open(kAppKey);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DWORD type = 0;
    EXPECT_EQ(Query(key, c.name, &type), c.bytes);
    EXPECT_EQ(type, c.type);
    // Matches name, braces and spacing together, so an extra member inside the value's object
    // would also fail.
    EXPECT_NE(store.find(std::string("\"") + c.name + "\": {" + c.stored + "}"), std::string::npos) << store;
  }
  RegCloseKey(key);
}

TEST_F(Registry, StoreFileHasTheFormatSortedIgnoringCaseWithPrivateModes) {
  // Creating Login is enough for its parent to be opened below, without a Create for it.
  HKEY login = Create("Software\\BRELSTONE\\Kardena Online HD\\Login");
  // sizeof counts the terminator, which the text form in the store requires.
  const char server[] = "login.example:9070";
  RegSetValueExA(login, "Server", 0, REG_SZ, reinterpret_cast<const BYTE*>(server), sizeof server);
  RegCloseKey(login);
  HKEY app = Open(kAppKey, KEY_READ | KEY_WRITE);
  const char folder[] = "C:\\home\\me\\Games\\Kardena";
  // Written before GameFolder but expected after it, which shows that values are sorted and not
  // kept in call order.
  RegSetValueExA(app, "zeta", 0, REG_SZ, reinterpret_cast<const BYTE*>("z"), 2);
  RegSetValueExA(app, "GameFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder);
  RegCloseKey(app);
  // A key without values is still stored, as an empty object.
  HKEY empty = Create("Software\\aaa");
  RegCloseKey(empty);

  // Ignoring case puts "aaa" before "BRELSTONE"; plain byte order would reverse them, since 'B' is
  // 0x42 and 'a' is 0x61.
  EXPECT_EQ(StoreBytes(),
            "{\"format\": \"starter-registry/1\",\n"
            " \"HKEY_CURRENT_USER\": {\n"
            "   \"Software\\\\aaa\": {},\n"
            "   \"Software\\\\BRELSTONE\\\\Kardena Online HD\": {\"GameFolder\": {\"type\": \"REG_SZ\", \"text\": "
            "\"C:\\\\home\\\\me\\\\Games\\\\Kardena\"}, \"zeta\": {\"type\": \"REG_SZ\", \"text\": \"z\"}},\n"
            "   \"Software\\\\BRELSTONE\\\\Kardena Online HD\\\\Login\": {\"Server\": {\"type\": \"REG_SZ\", \"text\": "
            "\"login.example:9070\"}}}}\n");
  struct stat info {};
  ASSERT_EQ(::stat(plat::registry::StorePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(std::filesystem::path(plat::registry::StorePath()).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // The temporary file carries the process id in its name and must be gone once the write is done.
  EXPECT_FALSE(std::filesystem::exists(plat::registry::StorePath() + ".tmp." + std::to_string(::getpid())));
}

TEST_F(Registry, SmallBufferAnswers234WithTheSizeAndCopiesNothing) {
  HKEY key = Create(kAppKey);
  const char text[] = "0123456789";
  ASSERT_EQ(RegSetValueExA(key, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  // The value takes 11 bytes, ten digits and a zero, so 8 are too few. The fill shows whether any
  // byte was copied before the refusal.
  BYTE buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  DWORD size = sizeof buffer;
  DWORD type = 0;
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  // The size is an in-out argument: it went in as 8 and comes back as the 11 needed for a retry.
  EXPECT_EQ(size, sizeof text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), sizeof buffer), std::string(8, 'x'));
  size = sizeof text;
  // A buffer of exactly the needed size must be accepted, which guards against an off-by-one in
  // the comparison.
  BYTE exact[sizeof text];
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, sizeof text);
  RegCloseKey(key);
}

TEST_F(Registry, NamesMatchIgnoringCaseAndKeepTheirFirstSpelling) {
  HKEY key = Create(kAppKey);
  RegSetValueExA(key, "GameFolder", 0, REG_SZ, reinterpret_cast<const BYTE*>("a"), 2);
  // Replaces the data of the value above instead of adding a second one; the stored name stays
  // "GameFolder".
  RegSetValueExA(key, "GAMEFOLDER", 0, REG_SZ, reinterpret_cast<const BYTE*>("b"), 2);
  RegCloseKey(key);
  // The new subkey takes its parent's stored spelling, and only the last part, Login, is spelled
  // as given here.
  HKEY other = Create("software\\brelstone\\kardena online hd\\Login");
  RegCloseKey(other);
  HKEY lower = Open("SOFTWARE\\brelstone\\KARDENA ONLINE HD");
  EXPECT_EQ(Query(lower, "gamefolder"), std::string("b\0", 2));
  RegCloseKey(lower);
  std::string store = StoreBytes();
  EXPECT_NE(store.find("\"GameFolder\": {\"type\": \"REG_SZ\", \"text\": \"b\"}"), std::string::npos);
  EXPECT_NE(store.find("\"Software\\\\BRELSTONE\\\\Kardena Online HD\\\\Login\": {}"), std::string::npos) << store;
}

TEST_F(Registry, MissingKeysValuesOtherHivesAndAccessAnswerWindowsNumbers) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The machine hive looks empty to readers and refuses writers, so opening answers "not found"
  // and creating answers "access denied".
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\X", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_ACCESS_DENIED);
  RegCloseKey(Create(kAppKey));
  HKEY parent = Open("Software\\BRELSTONE");  // above a stored key: it exists
  RegCloseKey(parent);

  // Access belongs to the handle: the key was created with write access, but this handle cannot
  // set values.
  HKEY readOnly = Open(kAppKey, KEY_READ);
  EXPECT_EQ(RegSetValueExA(readOnly, "V", 0, REG_DWORD, reinterpret_cast<const BYTE*>("\1\0\0\0"), 4),
            ERROR_ACCESS_DENIED);
  DWORD size = 0;
  // "Not found" also proves that the refused write above stored nothing.
  EXPECT_EQ(RegQueryValueExA(readOnly, "V", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(readOnly);
  // A closed handle must be recognised as such, both here and in the query at the end.
  EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
  // Values are not accepted directly on the hive root, even in a healthy store.
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "AtTheRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_SUCCESS);  // the store stays usable
  RegCloseKey(key);
  EXPECT_EQ(RegQueryValueExA(readOnly, "V", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// A missing store counts as an empty registry, unlike a store file of zero bytes, which counts as
// corrupt.
TEST_F(Registry, ReadsCreateNothing) {
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(plat::registry::StorePath()));
}

TEST_F(Registry, DeletingKeysAndValues) {
  RegCloseKey(Create("Software\\A\\B"));
  HKEY a = Open("Software\\A", KEY_READ | KEY_WRITE);
  RegSetValueExA(a, "V", 0, REG_BINARY, reinterpret_cast<const BYTE*>("x"), 1);
  // Deleting matches names ignoring case too: "v" removes "V".
  EXPECT_EQ(RegDeleteValueA(a, "v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(a, "v"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(a);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A"), ERROR_ACCESS_DENIED);  // it has a subkey
  // Subkeys have to go first; after this the parent can be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A\\B"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, CorruptStoreAnswers1009AndStaysByteIdentical) {
  // Almost every row breaks one rule of the format: a value without data, another format number,
  // an unknown member, two keys that differ only in case, a number one above the 32-bit maximum, a
  // bad hex digit, a path ending in a backslash, text and hex together. The last three are cut
  // short, empty, or not JSON at all.
  const std::string corrupt[] = {
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"Software\\\\A\": {\"V\": {\"type\": \"REG_SZ\"}}}}",
      "{\"format\": \"starter-registry/2\", \"HKEY_CURRENT_USER\": {}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {}, \"extra\": 1}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"A\": {}, \"a\": {}}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"A\": {\"V\": {\"type\": \"REG_DWORD\", \"dword\": 4294967296}}}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"A\": {\"V\": {\"type\": 1, \"hex\": \"0g\"}}}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"A\\\\\": {}}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {\"A\": {\"V\": {\"type\": 1, \"text\": \"x\", \"hex\": \"00\"}}}}",
      "{\"format\": \"starter-registry/1\", \"HKEY_CURRENT_USER\": {",
      "",
      "\xFF\xFE garbage",
  };
  for (const std::string& bytes : corrupt) {
    SCOPED_TRACE(bytes);
    // SetUp removed this folder, and no registry call has run yet to make it.
    std::filesystem::create_directories(std::filesystem::path(plat::registry::StorePath()).parent_path());
    testsupport::WriteFile(plat::registry::StorePath(), bytes);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "A", 0, KEY_READ, &key), static_cast<LONG>(ERROR_BADDB));
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "B", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              static_cast<LONG>(ERROR_BADDB));
    // In a healthy store this call on the root answers "access denied". Error 1009 here shows that
    // the store is checked first.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
              static_cast<LONG>(ERROR_BADDB));
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A"), static_cast<LONG>(ERROR_BADDB));
    // None of the four calls may repair, replace or truncate a store it cannot read.
    EXPECT_EQ(StoreBytes(), bytes);
  }
}

TEST_F(Registry, LockHeldElsewhereAnswers1009WhenTheWaitEnds) {
  // Makes the lock file as well as the store; the open below does not pass O_CREAT and would fail
  // without it.
  RegCloseKey(Create(kAppKey));
  std::string before = StoreBytes();
  int fd = ::open((plat::registry::StorePath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // flock locks belong to the open file description, so this separate descriptor blocks the
  // store's own lock even within one process.
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  // Shortens the wait so that each blocked call gives up after about 50 ms.
  plat::registry::SetLockWait(std::chrono::milliseconds(50));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), static_cast<LONG>(ERROR_BADDB));
  EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "V", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2),
            static_cast<LONG>(ERROR_BADDB));
  ::close(fd);
  // Closing the descriptor released the lock. The blocked calls must have left the store alone,
  // and the next open must work again.
  EXPECT_EQ(StoreBytes(), before);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

// A set has to load, change and save the store under one lock. Otherwise one process could write
// back a copy that lacks a value the other had just added.
TEST_F(Registry, TwoProcessesSetting200ValuesAtOnceLoseNone) {
  RegCloseKey(Create(kAppKey));
  constexpr int kValues = 200;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      int failures = 0;
      HKEY key = nullptr;
      // Each child opens its own handle after the fork. It leaves through _exit so that it does
      // not go on to run the parent's remaining tests or exit handlers; status 100 means the open
      // failed, 1 that a set failed.
      if (RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) ::_exit(100);
      for (int i = 0; i < kValues; ++i) {
        // The names differ by child, so both sets must survive. The numbers cannot collide either:
        // 0 to 199 for the first child and 1000 to 1199 for the second.
        std::string name = "p" + std::to_string(c) + "_" + std::to_string(i);
        DWORD number = static_cast<DWORD>(c * 1000 + i);
        if (RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4) != ERROR_SUCCESS)
          ++failures;
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
  }
  // Both children must finish before the parent reads, or values still on their way would look
  // lost.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  HKEY key = Open(kAppKey);
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kValues; ++i) {
      std::string name = "p" + std::to_string(c) + "_" + std::to_string(i);
      DWORD number = 0;
      DWORD size = sizeof number;
      ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(number, static_cast<DWORD>(c * 1000 + i));
    }
  }
  RegCloseKey(key);
}

// The armed fault hits one call only: the next open fails and leaves the handle null, and the one
// after it succeeds on the same key.
TEST_F(Registry, OpenFaultAnswersAFailure) {
  RegCloseKey(Create(kAppKey));
  plat::test::Fail("RegOpenKeyExA");
  HKEY key = nullptr;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kAppKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
