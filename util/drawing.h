// Simple drawing: a bitmap tiled over a rectangle, and a two-colour checker brush.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/dc.h"

// Fills rect with copies of the bitmap whose tile grid passes through (rect.left + xOffset,
// rect.top + yOffset); tiles are clipped to rect. FALSE without a DC, a bitmap or a memory DC for it.
BOOL TileBitmap(CDC* pDC, CBitmap* pBitmap, const CRect& rect, int xOffset, int yOffset);

// Attaches to pBrush an 8 x 8 checker pattern brush of the two colours, firstColor in the bottom-left
// pixel; FALSE when the brush already holds an object.
BOOL CreateDitherBrush(CBrush* pBrush, COLORREF firstColor, COLORREF secondColor);
