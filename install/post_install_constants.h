// Values of the version record and of the registration that the program chose for itself. The two
// masks are part of the stored "PL" format: every record written so far depends on them, so they
// never change.
#pragma once

#include "platform/base/types.h"

// CMMORPGBaseVersionInfo::MakeMask ORs the seed with this constant shifted by the entry index.
inline constexpr DWORD kVersionMaskConstant = 0x3C5A96E1u;
// The rolling byte mask of a stored list steps by this much per byte.
inline constexpr BYTE kVersionRollingStep = 0x4B;

// The partner game portal (scheme and host only, no trailing slash) and the maker's site (the
// support tasks append their paths).
inline constexpr char kPortalAddress[] = "http://portal.wexogame.example";
inline constexpr char kMakerSiteAddress[] = "http://www.brelstone.example";
// Product code under which the game's earlier setup program keeps its uninstaller.
inline constexpr char kEarlierSetupProductCode[] = "{6A1C3E57-92B4-4D0F-8E26-B57D10C4F93A}";
