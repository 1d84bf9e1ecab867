// Fonts: the font record (a description only) and CFont; CGdiObject is the common base.
#pragma once

#include "platform/base/object.h"
#include "platform/base/types.h"

inline constexpr LONG FW_NORMAL = 400;
inline constexpr LONG FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;
inline constexpr BYTE SHIFTJIS_CHARSET = 128;
inline constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];  // at most 31 bytes and a terminator
};
using LOGFONT = LOGFONTA;
using LPLOGFONT = LOGFONTA*;

struct LOGFONTA;
HFONT CreateFontIndirectA(const LOGFONTA* font);
int GetObjectA(void* handle, int size, void* out);
BOOL DeleteObject(void* handle);
#define CreateFontIndirect CreateFontIndirectA
#define GetObject GetObjectA

class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  void* m_hObject = nullptr;

  CGdiObject() = default;
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  void* GetSafeHandle() const { return m_hObject; }
  BOOL Attach(void* hObject);
  void* Detach();
  BOOL DeleteObject();
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  // A wrapper of the handle that lives as long as the font (null for a null handle).
  static CFont* FromHandle(HFONT font);
  BOOL CreateFontIndirect(const LOGFONT* lpLogFont);
  int GetLogFont(LOGFONT* pLogFont) const;
  operator HFONT() const { return static_cast<HFONT>(m_hObject); }
};

