// Natives of the graphics class: a graphics object draws on one surface (the main window or an
// image) with the state kept in its eleven hidden slots, and every drawing native goes through
// GraphicsDraw.
#pragma once

#include "platform/grx/grx.h"
#include "state/types.h"

// Slots of a graphics object: the declared surface field, then the hidden slots.
enum GraphicsSlot {
    kGraphicsSurface = 0,
    kGraphicsSurfaceType = 1,
    kGraphicsColor = 2,  // red * 65536 + green * 256 + blue
    kGraphicsHasClip = 3,
    kGraphicsClipX = 4,  // the clip's corner with the translation of its time already added
    kGraphicsClipY = 5,
    kGraphicsClipWidth = 6,
    kGraphicsClipHeight = 7,
    kGraphicsFontBold = 8,
    kGraphicsDrawOp = 9,  // copies only: 1 overwrite, 2 AND, 3 OR, 4 XOR
    kGraphicsTransX = 10,
    kGraphicsTransY = 11,
};

// Drawing operations of GraphicsDraw.
enum GraphicsOperation {
    kDrawFillRect = 0,
    kDrawLine = 1,
    kDrawFillPolygon = 2,
    kDrawChars = 3,
    kDrawString = 4,
    kDrawDots = 5,
    kDrawCopyRect = 6,
    kDrawCursor = 7,
};

// The colour allocated for the drawing call in progress (colour displays).
extern GrColor clrCurrent;

// Performs one drawing operation with the argument block of its native; returns 0.
Var GraphicsDraw(int operation, Var *args);

Var GraphicsCreate(Var *args);
Var GraphicsSetColor(Var *args);
Var GraphicsSetFont(Var *args);
Var GraphicsSetDrawOp(Var *args);
Var GraphicsTranslate(Var *args);
Var GraphicsSetClip(Var *args);
Var GraphicsClearClip(Var *args);
Var GraphicsGetClip(Var *args);
Var GraphicsFillRect(Var *args);
Var GraphicsDrawLine(Var *args);
Var GraphicsFillPolygon(Var *args);
Var GraphicsDrawChars(Var *args);
Var GraphicsDrawString(Var *args);
Var GraphicsDrawDots(Var *args);
Var GraphicsCopyRect(Var *args);
Var GraphicsDrawCursor(Var *args);
