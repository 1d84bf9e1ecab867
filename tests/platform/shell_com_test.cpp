// COM basics: per-thread initialisation, the once-per-process security call, object creation,
// BSTR, VARIANT, _bstr_t and the live-object count.
#include <gtest/gtest.h>

#include <thread>

#include "platform/os/wmi.h"
#include "platform/shell/com.h"
#include "platform/shell/shell_link.h"
#include "platform/test/com_objects.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"

namespace {

// Tests the layer's COM basics: initialisation counted per thread, security set once per process,
// object creation with reference counts, and the string and variant helpers. Most calls depend on
// what ran before them, so the order inside a test matters: a thread has to initialise before it
// can set security or create objects, and it balances each successful initialisation with
// CoUninitialize. TearDown expects no live objects, so a test must release every interface it
// obtained.
class Com : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(plat::test::LiveComObjects(), 0);
    plat::test::Reset();
  }
};

// Keeps the arguments fixed, so differing answers come from the state of thread and process alone.
HRESULT InitializeSecurity() {
  return CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                              nullptr, EOAC_NONE, nullptr);
}

TEST_F(Com, InitialisationCountsPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // S_FALSE is still a success and adds to the count, which is why two CoUninitialize calls
  // follow.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
  HRESULT other = E_FAIL;
  // A new thread starts with its own count of zero and may choose the other threading model. The
  // join makes its result ready to read.
  std::thread([&] {
    other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CoUninitialize();
  }).join();
  EXPECT_EQ(other, S_OK);
  CoUninitialize();
  CoUninitialize();
  // Both counts are gone: the next one is the first again.
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST_F(Com, AnotherThreadingModelIsRefused) {
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  EXPECT_EQ(CoInitializeEx(nullptr, 0x80), E_INVALIDARG);
  // The refused calls did not count, so a single call ends the initialisation and frees the thread
  // to choose another model.
  CoUninitialize();
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

TEST_F(Com, SecurityIsSetOncePerProcess) {
  EXPECT_EQ(InitializeSecurity(), CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(InitializeSecurity(), S_OK);
  EXPECT_EQ(InitializeSecurity(), RPC_E_TOO_LATE);
  // Starts as S_OK, so the check fails unless the thread really stored the refusal.
  HRESULT onOtherThread = S_OK;
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    onOtherThread = InitializeSecurity();
    CoUninitialize();
  }).join();
  EXPECT_EQ(onOtherThread, RPC_E_TOO_LATE);
  CoUninitialize();
}

TEST_F(Com, CreatesOnlyTheLayersClasses) {
  // A non-null start shows that a failed creation clears the pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  const CLSID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), REGDB_E_CLASSNOTREG);
  // The class is known but lacks this interface. The count of zero below shows that no half-made
  // object stays behind.
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(plat::test::LiveComObjects(), 0);

  IShellLinkA* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  EXPECT_EQ(plat::test::LiveComObjects(), 2);

  IPersistFile* file = nullptr;
  // Adds a reference to the same object, so the live count stays at 2: it counts objects, not
  // interfaces.
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(link->Release(), 1u);  // the persist-file interface still holds the object
  EXPECT_EQ(plat::test::LiveComObjects(), 2);
  EXPECT_EQ(file->Release(), 0u);
  EXPECT_EQ(locator->Release(), 0u);
  EXPECT_EQ(plat::test::LiveComObjects(), 0);
  CoUninitialize();
}

TEST_F(Com, EachCallFailsAtItsFaultPoint) {
  // Both faults are armed together, yet each is used up only by the call it names.
  plat::test::Fail("CoInitialize");
  plat::test::Fail("CoInitializeEx");
  EXPECT_EQ(CoInitialize(nullptr), E_FAIL);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), E_FAIL);
  // Neither counted: the next initialisation is the first.
  ASSERT_EQ(CoInitialize(nullptr), S_OK);

  plat::test::Fail("CoInitializeSecurity");
  EXPECT_EQ(InitializeSecurity(), E_FAIL);
  EXPECT_EQ(InitializeSecurity(), S_OK);  // the failed call set nothing

  plat::test::Fail("CoCreateInstance");
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator, &object), E_FAIL);
  EXPECT_EQ(object, nullptr);

  IWbemLocator* locator = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                             reinterpret_cast<void**>(&locator)),
            S_OK);
  plat::test::Fail("CoSetProxyBlanket");
  // The same call runs twice: the first meets the fault, the second goes through.
  auto blanket = [&] {
    return CoSetProxyBlanket(locator, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                             RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
  };
  EXPECT_EQ(blanket(), E_FAIL);
  EXPECT_EQ(blanket(), S_OK);
  locator->Release();
  CoUninitialize();
}

TEST_F(Com, StringsAndVariants) {
  BSTR text = SysAllocString(u"表示");
  ASSERT_NE(text, nullptr);
  // Lengths are in UTF-16 units without the terminator, which sits at index 2 here.
  EXPECT_EQ(SysStringLen(text), 2u);
  EXPECT_EQ(text[2], 0);
  SysFreeString(text);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);

  const _bstr_t converted("カルデナ x");
  // The UTF-8 input becomes four kana, a space and an x, so 6 units.
  EXPECT_EQ(converted.length(), 6u);
  EXPECT_EQ(std::u16string(converted), u"カルデナ x");
  const _bstr_t copy = converted;
  // A copy has its own buffer, so each object can free its text independently.
  EXPECT_NE(copy.GetBSTR(), converted.GetBSTR());
  EXPECT_EQ(std::u16string(copy), u"カルデナ x");
  // The cast picks the constructor for narrow text; null gives a null BSTR, not an empty one.
  const _bstr_t none(static_cast<const char*>(nullptr));
  EXPECT_EQ(none.GetBSTR(), nullptr);

  VARIANT value;
  VariantInit(&value);
  EXPECT_EQ(value.vt, VT_EMPTY);
  value.vt = VT_BSTR;
  // From here the variant owns the text, so it must not be freed separately as well.
  value.bstrVal = SysAllocString(u"owned");
  EXPECT_EQ(VariantClear(&value), S_OK);  // frees the text (the sanitizer sees a leak otherwise)
  EXPECT_EQ(value.vt, VT_EMPTY);
}

}  // namespace
