// Shell execute: opening a URL or a document with xdg-open, starting an executable file with its
// parameters split as CreateProcessA splits a command line. Recorded instead of run in test mode
// (plat::test::RecordProcesses, or "processes": "record" in the host file).
#pragma once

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
#define SE_ERR_BAD_FORMAT 11
#define SE_ERR_NOASSOC 31

#define ERROR_NO_ASSOCIATION 1155u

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
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
};
using LPSHELLEXECUTEINFOA = SHELLEXECUTEINFOA*;

// Verb null or "open": a URL ("scheme:...") → xdg-open <url>; an existing file with the owner's
// execute bit → that program with the parameters; another existing file or folder → xdg-open
// <host path>; a missing one → error 2 (3 when its folder is missing); a program that cannot run
// → 193; another verb → 1155. One pair of quotes around the file is removed.
// Answers a value above 32 on success, else the shell's error number (2, 3, 5, 8, 11, 31).
HINSTANCE ShellExecuteA(HWND window, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show);
// The same through the record; fMask may hold SEE_MASK_NOASYNC and SEE_MASK_FLAG_NO_UI only (no
// process handle is handed out). Fault point "ShellExecuteExA" (FALSE, error 8).
BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info);
