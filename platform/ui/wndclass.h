// Window classes: the record, registration and look-up.
#pragma once

#include "platform/base/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};
typedef WNDCLASSEXA* LPWNDCLASSEXA;

inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;

typedef WORD ATOM;

// Registers a class in the process's table: a second registration fails with 1410; fault point
// "RegisterClassExA".
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR className, LPWNDCLASSEXA out);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);

// The framework's window procedure: the bound object's WindowProc, else the default procedure.
LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
#define DefWindowProc DefWindowProcA

namespace plat::ui {
// The registered record of a class, or null.
const WNDCLASSEXA* FindClass(const char* name);
}  // namespace plat::ui
