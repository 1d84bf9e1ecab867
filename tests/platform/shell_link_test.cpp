// Shell links saved as desktop entries: the exact bytes, the .lnk → .desktop name, replacement of a
// read-only entry and the failures of Save.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/lasterror.h"
#include "platform/base/textconv.h"
#include "platform/shell/com.h"
#include "platform/shell/shell_link.h"
#include "platform/test/com_objects.h"
#include "platform/test/drives.h"
#include "platform/test/reset.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;

// Drives the shell link object through its two COM interfaces and compares the desktop entry that
// Save leaves on disk. SetUp mounts a temporary folder as drive C, initialises COM and fetches
// both interfaces of one object: fields are set through link_, and file_ writes them out. TearDown
// releases both before it counts live objects, so a leaked reference fails the test that caused
// it. One test skips the object and calls the text builder directly.
class ShellLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(c_ / "Menu");
    plat::test::SetDrive('C', c_.string(), plat::DriveKind::Fixed);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                               reinterpret_cast<void**>(&link_)),
              S_OK);
    ASSERT_EQ(link_->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file_)), S_OK);
  }
  void TearDown() override {
    // TearDown also runs when an assertion in SetUp has failed, so either pointer may still be
    // null.
    if (file_ != nullptr) file_->Release();
    if (link_ != nullptr) link_->Release();
    CoUninitialize();
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    plat::test::Reset();
  }

  HRESULT Save(const std::string& windowsPath) {
    // Save takes UTF-16, and the converted temporary lives until the call has returned.
    return file_->Save(plat::Utf8ToUtf16(windowsPath).c_str(), TRUE);
  }

  testsupport::TempDir dir_{"links"};
  // Built from dir_, so it has to stay declared after it.
  fs::path c_ = dir_ / "c";
  IShellLinkA* link_ = nullptr;
  IPersistFile* file_ = nullptr;
};

TEST_F(ShellLinks, EntryBytesForATargetWithBlankQuoteAndBackslash) {
  // The temporary folder's name needs no escaping, so the expected bytes can be written out.
  ASSERT_EQ(c_.string().find_first_of(" \"\\$`%"), std::string::npos);
  ASSERT_EQ(link_->SetPath("C:\\Games\\My \"K\" Game\\kardoHD.exe"), S_OK);
  // The inner quotes only group: the Exec line gets two arguments, -e and the path with its blank
  // joined to nothing else, then 100%$x` as the third.
  ASSERT_EQ(link_->SetArguments("-e \"C:\\a b\\x\" 100%$x`"), S_OK);
  // An empty description yields no Comment line in the expected text.
  ASSERT_EQ(link_->SetDescription(""), S_OK);
  ASSERT_EQ(Save("C:\\Menu\\カルデナ Online HD の起動環境設定.lnk"), S_OK);

  const fs::path entry = c_ / "Menu" / "カルデナ Online HD の起動環境設定.desktop";
  ASSERT_TRUE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(c_ / "Menu" / "カルデナ Online HD の起動環境設定.lnk"));
  const std::string host = c_.string();
  // Exec is escaped twice, first for its quoted arguments and then as an entry string. One
  // backslash thus becomes four, a quote, dollar sign or backquote gets two backslashes before it,
  // and a percent sign is doubled. The two X-Starter lines keep the Windows text and are escaped
  // once, so there a backslash is only doubled and quotes stay plain.
  EXPECT_EQ(testsupport::ReadFile(entry),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=カルデナ Online HD の起動環境設定\n"
            "Exec=\"" + host + "/Games/My \\\\\"K\\\\\" Game/kardoHD.exe\" \"-e\" \"C:\\\\\\\\a b\\\\\\\\x\" "
            "\"100%%\\\\$x\\\\`\"\n"
            "X-Starter-Target=C:\\\\Games\\\\My \"K\" Game\\\\kardoHD.exe\n"
            "X-Starter-Arguments=-e \"C:\\\\a b\\\\x\" 100%$x`\n");
  struct stat info {};
  ASSERT_EQ(::stat(entry.c_str(), &info), 0);
  // The mask drops the file type bits. The entry must be readable by everyone, writable by its
  // owner and not executable.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ShellLinks, CommentOnlyWithADescription) {
  plat::shell::DesktopEntryFields fields{"Name", "/opt/k/k.exe", "\\opt\\k\\k.exe", "", "two\nlines\tand tab"};
  // Line breaks and tabs in the description become \n and \t, as a raw line break would end the
  // Comment line early.
  EXPECT_EQ(plat::shell::DesktopEntryText(fields),
            "[Desktop Entry]\nType=Application\nName=Name\nExec=\"/opt/k/k.exe\"\n"
            "Comment=two\\nlines\\tand tab\nX-Starter-Target=\\\\opt\\\\k\\\\k.exe\nX-Starter-Arguments=\n");
  fields.description.clear();
  // A leading blank has to be written as \s, because blanks after the equals sign are not part of
  // the value.
  fields.name = " lead";
  EXPECT_EQ(plat::shell::DesktopEntryText(fields),
            "[Desktop Entry]\nType=Application\nName=\\slead\nExec=\"/opt/k/k.exe\"\n"
            "X-Starter-Target=\\\\opt\\\\k\\\\k.exe\nX-Starter-Arguments=\n");
}

TEST_F(ShellLinks, AReadOnlyEntryIsReplaced) {
  const fs::path entry = c_ / "Menu" / "Checker.desktop";
  testsupport::WriteFile(entry, "old");
  // The replace option leaves the owner's read bit as the only permission, so the old entry cannot
  // simply be opened for writing.
  fs::permissions(entry, fs::perms::owner_read, fs::perm_options::replace);
  ASSERT_EQ(link_->SetPath("C:\\k\\filechecker\\filechkHD.exe"), S_OK);
  ASSERT_EQ(link_->SetArguments(""), S_OK);
  // The upper-case ending must be recognised too, or the result would not land on Checker.desktop.
  ASSERT_EQ(Save("C:\\Menu\\Checker.LNK"), S_OK);
  const std::string text = testsupport::ReadFile(entry);
  EXPECT_NE(text.find("Exec=\"" + c_.string() + "/k/filechecker/filechkHD.exe\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Starter-Arguments=\n"), std::string::npos);
}

TEST_F(ShellLinks, SaveFailures) {
  // This has to come before the first successful SetPath, since it checks a link without a target.
  EXPECT_EQ(Save("C:\\Menu\\NoTarget.lnk"), E_FAIL);
  EXPECT_EQ(file_->Save(nullptr, TRUE), E_INVALIDARG);
  EXPECT_EQ(link_->SetPath(nullptr), E_INVALIDARG);

  ASSERT_EQ(link_->SetPath("C:\\k\\kardoHD.exe"), S_OK);
  EXPECT_EQ(Save("C:\\Missing\\Folder\\K.lnk"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(Save("\\\\server\\share\\K.lnk"), HRESULT_FROM_WIN32(ERROR_BAD_NETPATH));
  // The failed Save must not have created the missing folders on its way.
  EXPECT_FALSE(fs::exists(c_ / "Missing"));

  const IID other = {0xABCDEF01, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  // Starting from a non-null value proves that a refused QueryInterface clears the pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(link_->QueryInterface(other, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

}  // namespace
