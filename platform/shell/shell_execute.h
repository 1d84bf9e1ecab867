// Shell opens: a URL or a document goes to xdg-open, an executable file runs with its parameters
// split as a command line. Nothing is handed to a shell to parse.
#pragma once

#include "platform/base/handles.h"
#include "platform/base/types.h"

#define SEE_MASK_DEFAULT 0x00000000u
#define SEE_MASK_NOCLOSEPROCESS 0x00000040u
#define SEE_MASK_NOASYNC 0x00000100u
#define SEE_MASK_FLAG_NO_UI 0x00000400u

// ShellExecuteA's answers of 32 and below.
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_BADFORMAT 11
#define SE_ERR_NOASSOC 31

// The size field is not checked (the installer gives the 32-bit size 60).
struct SHELLEXECUTEINFOA {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpFile;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  HANDLE hIcon;
  HANDLE hProcess;  // with SEE_MASK_NOCLOSEPROCESS
};
using LPSHELLEXECUTEINFOA = SHELLEXECUTEINFOA*;

// Verb null or "open": a URL ("scheme:...") -> xdg-open URL; an existing file with the owner's
// execute bit -> that program with the parameters; another existing entry -> xdg-open its host
// path; missing -> 2; unrunnable -> 193. Recorded instead of run in recording mode.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, int show);
// As ShellExecuteA; one pair of quotes around lpFile is removed. Fault point "ShellExecuteExA".
BOOL ShellExecuteExA(LPSHELLEXECUTEINFOA info);
