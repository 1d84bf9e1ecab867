// CAllFilesCheckerSocket: request 23, reply 36 and the events of one conversation.
#include "net/all_files_checker_socket.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/time/clock.h"

// Runs a request and reply conversation over one CFenSocket connection and reports its progress
// through OnEvent. Start must come before Connect, because it starts the library and creates the
// protocol record that Connect needs. The base class then calls the overridden hooks, which pass
// each callback on to OnConnectResult, OnClosed, OnFailure or OnMessage; these end in OnEvent,
// except for messages that are refused. Requests are built in a stack buffer and go out through
// Send.
CAllFilesCheckerSocket::CAllFilesCheckerSocket() : m_nPort(0) {}

CAllFilesCheckerSocket::~CAllFilesCheckerSocket() { Disconnect(); }

// The base Close needs the library still running to clean up the context, so the library stops
// last. The started flag is shared, so this stops the library for every socket; Start is needed
// before the next Connect.
void CAllFilesCheckerSocket::Close() {
  CFenSocket::Close();
  CFenSocket::StopLibrary();
}

LPCSTR CAllFilesCheckerSocket::GetHost() { return m_strHost; }
WORD CAllFilesCheckerSocket::GetPort() { return m_nPort; }
int CAllFilesCheckerSocket::GetTimeout() { return 120; }
int CAllFilesCheckerSocket::GetRecvBufferSize() { return 32768; }
int CAllFilesCheckerSocket::GetSendBufferSize() { return 32768; }
DWORD CAllFilesCheckerSocket::GetCipherFlags() { return 0; }
int CAllFilesCheckerSocket::GetKeyLength() { return 0; }
BOOL CAllFilesCheckerSocket::Send(const void* data, int length) { return CFenSocket::Send(data, length); }
void CAllFilesCheckerSocket::OnConnectEvent(int code) { OnConnectResult(code); }
void CAllFilesCheckerSocket::OnFailureEvent(int value) { OnFailure(value, 0); }
LONG CAllFilesCheckerSocket::OnReceive(const BYTE* data, int length) { return OnMessage(data, length); }

void CAllFilesCheckerSocket::OnClose(DWORD closeCode) {
  // The base version sets stateClosed, so the state is already right when the handler of the event
  // runs.
  CFenSocket::OnClose(closeCode);
  OnClosed(closeCode);
}

BOOL CAllFilesCheckerSocket::Start() {
  if (!CFenSocket::StartLibrary(1, 0)) return FALSE;
  return Initialize(modeBin16, modeBin16);
}

void CAllFilesCheckerSocket::OnConnectResult(int code) {
  if (code == 0) {
    OnEvent(eventConnected, 0, 0, 0, nullptr);
    return;
  }
  Disconnect();
  OnEvent(eventConnectFailed, 0, 0, code, nullptr);
}

// The close code travels as an int: kind 4 with detail 2 arrives as 0x00020004, and the code for
// an unknown reason, 0xFFFFFFFF, as -1.
void CAllFilesCheckerSocket::OnClosed(DWORD closeCode) {
  Disconnect();
  OnEvent(eventClosed, 0, 0, static_cast<int>(closeCode), nullptr);
}

void CAllFilesCheckerSocket::OnFailure(int value, int secondValue) {
  Disconnect();
  // Here the data pointer carries a plain number; a handler must not dereference it.
  OnEvent(eventFailure, 0, 0, value, reinterpret_cast<void*>(static_cast<intptr_t>(secondValue)));
}

LONG CAllFilesCheckerSocket::OnMessage(const BYTE* data, int length) {
  if (length < 1 || data[0] != msgFileInfoReply) return -1;
  return OnFileInfoReply(data, length);
}

// The host and port are stored first because the base Connect asks for them through GetHost and
// GetPort. A result of 0 means only that the attempt has begun. When the library refuses the
// attempt, eventConnectFailed is raised before this returns -1.
int CAllFilesCheckerSocket::Connect(LPCSTR host, WORD port) {
  m_strHost = host;
  m_nPort = port;
  return CFenSocket::Connect() ? 0 : -1;
}

BOOL CAllFilesCheckerSocket::RequestFile(DWORD selector, DWORD item, int flag) {
  CArray<DWORD, DWORD> items;
  items.Add(item);
  return SendFileRequest(selector, items, flag);
}

// The request is the id byte, the item count, then a selector and item pair per entry. At four
// bytes a number that makes 5 + 8n bytes, so 63 items (509 bytes) fit and 64 (517) do not. An
// empty or oversized list sends nothing.
BOOL CAllFilesCheckerSocket::SendFileRequest(DWORD selector, const CArray<DWORD, DWORD>& items, int flag) {
  if (items.GetSize() == 0) return FALSE;
  BYTE request[kRequestSize];
  request[0] = flag != 0 ? msgFileRequestFlagged : msgFileRequest;
  int32_t offset = fen_binary_push_u32(request, 1, kRequestSize, static_cast<uint32_t>(items.GetSize()));
  for (INT_PTR i = 0; i < items.GetSize() && offset >= 0; ++i) {
    offset = fen_binary_push_u32(request, offset, kRequestSize, selector);
    if (offset >= 0) offset = fen_binary_push_u32(request, offset, kRequestSize, items[i]);
  }
  if (offset < 0) return FALSE;
  return Send(request, offset);
}

LONG CAllFilesCheckerSocket::OnFileInfoReply(const BYTE* data, int length) {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t result = 0;
  uint8_t third = 0;
  uint8_t fourth = 0;
  int32_t offset = fen_binary_pop_u32(data, length, 1, &first);
  if (offset >= 0) offset = fen_binary_pop_u32(data, length, offset, &second);
  if (offset >= 0) offset = fen_binary_pop_u32(data, length, offset, &result);
  if (offset >= 0) offset = fen_binary_pop_u8(data, length, offset, &third);
  if (offset >= 0) offset = fen_binary_pop_u8(data, length, offset, &fourth);
  if (offset < 0) return offset;

  // Each field's buffer has room for the zero byte written after it.
  std::vector<BYTE> bytes(kMaxReplyBytes + 1);
  // The length goes in as the room available and comes back as the bytes copied.
  int32_t bytesLength = kMaxReplyBytes;
  offset = fen_binary_pop_bytes(data, length, offset, bytes.data(), &bytesLength);
  if (offset < 0) return offset;
  bytes[bytesLength] = 0;
  BYTE text[kMaxReplyText + 1];
  int32_t textLength = kMaxReplyText;
  offset = fen_binary_pop_bytes(data, length, offset, text, &textLength);
  if (offset < 0) return offset;
  text[textLength] = 0;

  CVersionNotifyObj reply;
  reply.m_dwFirst = first;
  reply.m_dwSecond = second;
  reply.m_dwThird = third;
  reply.m_dwFourth = fourth;
  reply.m_bytes.SetSize(bytesLength);
  if (bytesLength > 0) std::memcpy(reply.m_bytes.GetData(), bytes.data(), static_cast<size_t>(bytesLength));
  // The text is taken as a C string, so it ends at its first zero byte even when textLength is
  // larger.
  reply.m_strText = reinterpret_cast<const char*>(text);
  OnEvent(eventReply, data[0], 0, static_cast<int32_t>(result), &reply);
  return 0;
}

BOOL CAllFilesCheckerSocket::SendPing() {
  BYTE ping[16];
  ping[0] = msgPing;
  int32_t offset = fen_binary_push_u32(ping, 1, sizeof ping, GetTickCount());
  return Send(ping, offset);
}
