// Run-time classes, exceptions, the framework's allocation, the heap and kernel handles.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/afxnew.h"
#include "platform/base/exceptions.h"
#include "platform/base/handles.h"
#include "platform/base/heap.h"
#include "platform/base/lasterror.h"
#include "platform/test/faults.h"
#include "platform/test/reset.h"

namespace {

// Exercises the framework's object layer: class checks at run time, exceptions thrown by pointer,
// failing allocations, heap blocks and kernel handles. Ownership is by hand in much of it: whoever
// catches an exception deletes it, and whoever opens a handle closes it. Fault points count calls
// from the last Reset, so the tests using them reset at both ends to keep counts and planned
// failures from reaching other tests. The last error is read right after the call that should have
// set it.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)
};
class CSquare : public CShape {
  DECLARE_DYNAMIC(CSquare)
};
// The second argument is the link that IsKindOf climbs. It has to match the C++ base class: with
// CObject named for CSquare, the check against CShape would fail.
IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNAMIC(CSquare, CShape)

TEST(RuntimeClass, IsKindOfFollowsTheChain) {
  CSquare square;
  CShape shape;
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_TRUE(square.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(shape.IsKindOf(RUNTIME_CLASS(CSquare)));
  EXPECT_FALSE(square.IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_STREQ(square.GetRuntimeClass()->m_lpszClassName, "CSquare");
  CFileException file;
  EXPECT_TRUE(file.IsKindOf(RUNTIME_CLASS(CException)));
}

TEST(Exceptions, AreThrownByPointerAndCarryTheirTexts) {
  try {
    AfxThrowFileException(CFileException::accessDenied, ERROR_ACCESS_DENIED, "C:\\game\\表.dat");
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(CFileException)));
    // The cast is valid because the ASSERT above has confirmed the class; on a mismatch the test
    // ends there.
    auto* fe = static_cast<CFileException*>(e);
    EXPECT_EQ(fe->m_cause, CFileException::accessDenied);
    EXPECT_EQ(fe->m_lOsError, 5);
    char text[256];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "ファイル C:\\game\\表.dat の処理中にエラーが発生しました。");
    // Eight bytes leave seven for text. ファ takes six and the next character needs three more, so
    // the seventh byte stays unused.
    char small[8];
    EXPECT_TRUE(e->GetErrorMessage(small, sizeof small));
    EXPECT_STREQ(small, "ファ");  // cut between characters
    // The exception is thrown as a pointer, so it leaks unless the handler deletes it.
    e->Delete();
  }
  try {
    AfxThrowMemoryException();
  } catch (CException* e) {
    char text[64];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "メモリが不足しています。");
    e->Delete();
  }
  try {
    AfxThrowUserException();
  } catch (CException* e) {
    // Filled beforehand, so the empty text below proves that the call clears the buffer even when
    // it returns FALSE.
    char text[16] = "x";
    EXPECT_FALSE(e->GetErrorMessage(text, sizeof text));
    EXPECT_STREQ(text, "");
    e->Delete();
  }
}

struct Record {
  int value = 7;
};

TEST(AfxNew, FaultPointNewFailsBothForms) {
  plat::test::Reset();
  // Fails two calls starting with the second: call 1 succeeds, call 2 throws, call 3 returns null
  // and call 4 succeeds. Both forms of new share this counter, and failed calls count, which makes
  // 4 in the end.
  plat::test::Fail("new", 2, 2);
  Record* first = new (afx) Record;
  EXPECT_EQ(first->value, 7);
  delete first;
  bool thrown = false;
  try {
    Record* never = new (afx) Record;
    delete never;
  } catch (CMemoryException* e) {
    thrown = true;
    e->Delete();
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(new (afx_nothrow) Record, nullptr);
  Record* fourth = new (afx_nothrow) Record;
  ASSERT_NE(fourth, nullptr);
  delete fourth;
  EXPECT_EQ(plat::test::FaultCalls("new"), 4);
  plat::test::Reset();
  EXPECT_EQ(plat::test::FaultCalls("new"), 0);
}

TEST(Heap, RemembersSizesAndRefusesForeignBlocks) {
  plat::test::Reset();
  HANDLE heap = GetProcessHeap();
  auto* block = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 300));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], 0);
  EXPECT_EQ(HeapSize(heap, 0, block), 300u);
  // A stack address the heap never gave out; it must be refused with an error code, not freed.
  int foreign = 0;
  EXPECT_FALSE(HeapFree(heap, 0, &foreign));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(HeapSize(heap, 0, &foreign), static_cast<SIZE_T>(-1));
  EXPECT_TRUE(HeapFree(heap, 0, block));
  EXPECT_FALSE(HeapFree(heap, 0, block));  // a second free is refused, not a crash
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));

  // Calls count from the last reset: the block above was the first.
  plat::test::Fail("HeapAlloc", 2);
  // This is the second HeapAlloc since the reset, so it fails; the third succeeds, as one failure
  // is planned when no count is given.
  EXPECT_EQ(HeapAlloc(heap, 0, 10), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  void* later = HeapAlloc(heap, 0, 10);
  EXPECT_NE(later, nullptr);
  HeapFree(heap, 0, later);
  plat::test::Reset();
}

class CountingObject : public plat::KernelObject {
 public:
  // The counter belongs to the test, so it can still be read after the object is gone.
  explicit CountingObject(int* closes) : KernelObject(plat::HandleKind::File), closes_(closes) {}
  BOOL Close() override {
    ++*closes_;
    return TRUE;
  }

 private:
  int* closes_;
};

TEST(KernelHandles, CloseDispatchesOnceAndStaleHandlesFail) {
  int closes = 0;
  // Counts are compared with this starting value, so handles left open elsewhere don't matter.
  std::size_t before = plat::LiveHandleCount();
  HANDLE h = plat::NewHandle(std::make_shared<CountingObject>(&closes));
  EXPECT_EQ(plat::LiveHandleCount(), before + 1);
  EXPECT_NE(plat::HandleObjectAs<CountingObject>(h, plat::HandleKind::File), nullptr);
  // The object has the right C++ type, but the kind differs, so the lookup gives null and sets the
  // last error.
  EXPECT_EQ(plat::HandleObjectAs<CountingObject>(h, plat::HandleKind::Event), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(WAIT_FAILED, plat::HandleObject(h)->Wait(0));  // files cannot be waited on
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closes, 1);
  // The closed handle is no longer known, so Close isn't run again and the count stays at 1.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(plat::LiveHandleCount(), before);
  // A new value means that a stale copy of h can't reach the new object by accident.
  HANDLE again = plat::NewHandle(std::make_shared<CountingObject>(&closes));
  EXPECT_NE(again, h);  // never reused
  CloseHandle(again);
}

}  // namespace
