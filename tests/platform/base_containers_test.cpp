// The framework's containers: cleared new elements, growth with real objects, list order.
#include <gtest/gtest.h>

#include <vector>

#include "platform/base/containers.h"
#include "platform/base/cstring.h"

namespace {

// Like the installer's records: a constructor that sets only some members.
struct PartRecord {
  // Sets name alone, so the zeros the test expects in flags and size have to come from the array
  // clearing its storage before it constructs an element.
  PartRecord() : name("part") {}
  DWORD flags;
  ULONGLONG size;
  CString name;
};

TEST(CArray, NewElementsStartCleared) {
  CArray<PartRecord, const PartRecord&> parts;
  // Round 0 sees fresh storage, while rounds 1 and 2 see storage filled with ones by the round
  // before. SetSize(0) is needed in between: without it the next SetSize(40) would change nothing
  // and the dirty elements would still be there.
  for (int round = 0; round < 3; ++round) {
    parts.SetSize(0);
    parts.SetSize(40);
    for (INT_PTR i = 0; i < parts.GetSize(); ++i) {
      EXPECT_EQ(parts[i].flags, 0u);
      EXPECT_EQ(parts[i].size, 0u);
      EXPECT_EQ(parts[i].name, "part");
      parts[i].flags = 0xFFFFFFFF;  // dirty the storage for the next round
      parts[i].size = ~0ull;
    }
  }
}

TEST(CArray, GrowsKeepingItsElements) {
  CArray<CString, LPCSTR> names;
  for (int i = 0; i < 1000; ++i) {
    CString name;
    name.Format("file %04d 表", i);
    EXPECT_EQ(names.Add(name), i);
  }
  ASSERT_EQ(names.GetCount(), 1000);
  EXPECT_EQ(names[0], "file 0000 表");
  EXPECT_EQ(names.GetAt(999), "file 0999 表");
  // Takes two elements out from index 0, so 1000 becomes 998 and the old index 2 moves to the
  // front.
  names.RemoveAt(0, 2);
  EXPECT_EQ(names.GetSize(), 998);
  EXPECT_EQ(names[0], "file 0002 表");
  names.RemoveAll();
  EXPECT_TRUE(names.IsEmpty());
}

TEST(CArray, AddsACopyOfItsOwnElementWhileGrowing) {
  CArray<CString> names;
  names.Add(CString("first"));
  // The argument refers to an element inside the array itself, so growth must not destroy the old
  // storage before the copy is made.
  for (int i = 0; i < 20; ++i) names.Add(names[0]);
  for (INT_PTR i = 0; i < names.GetSize(); ++i) EXPECT_EQ(names[i], "first");
}

TEST(CByteArray, HoldsBytes) {
  CByteArray bytes;
  bytes.SetSize(4);
  bytes[3] = 0xAB;
  EXPECT_EQ(bytes.GetData()[3], 0xAB);
  EXPECT_EQ(bytes.GetData()[0], 0);
}

TEST(CTypedPtrList, KeepsOrderBothWays) {
  int values[4] = {10, 20, 30, 40};
  CTypedPtrList<CPtrList, int*> list;
  list.AddTail(&values[1]);
  list.AddTail(&values[2]);
  list.AddHead(&values[0]);
  // This position is kept and used again after RemoveHead, so it must stay valid while other nodes
  // go.
  POSITION last = list.AddTail(&values[3]);
  EXPECT_EQ(list.GetCount(), 4);

  std::vector<int> forward;
  // GetNext returns the element at p and then moves p on; past the tail p becomes null, which ends
  // the loop.
  for (POSITION p = list.GetHeadPosition(); p != nullptr;) forward.push_back(*list.GetNext(p));
  EXPECT_EQ(forward, (std::vector<int>{10, 20, 30, 40}));
  std::vector<int> backward;
  for (POSITION p = list.GetTailPosition(); p != nullptr;) backward.push_back(*list.GetPrev(p));
  EXPECT_EQ(backward, (std::vector<int>{40, 30, 20, 10}));

  EXPECT_EQ(*list.GetAt(last), 40);
  EXPECT_EQ(list.RemoveHead(), &values[0]);
  list.RemoveAt(last);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetHead(), &values[1]);
  EXPECT_EQ(list.GetTail(), &values[2]);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

}  // namespace
