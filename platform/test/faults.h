// Test control of the fault points (see platform/base/fault.h): points "new", "HeapAlloc",
// "RegisterClassExA", "CreateWindow", "AfxBeginThread", "CreateFileA", "RegOpenKeyExA",
// "CoInitialize", "CoInitializeEx", "CoInitializeSecurity", "CoCreateInstance", "ConnectServer",
// "CoSetProxyBlanket", "ExecQuery", "Next", "Get", "CreateProcessA", "ShellExecuteExA".
#pragma once

namespace plat::test {

// Calls nth to nth + times - 1 (1 = the first) of the point, counted from the last Reset(), fail.
void Fail(const char* point, int nth = 1, int times = 1);
// How often the point was asked since the last Reset().
int FaultCalls(const char* point);

}  // namespace plat::test
