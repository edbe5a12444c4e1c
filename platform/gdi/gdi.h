// Everything of the drawing layer: gdi_types.h (values and handles), dib.h (sections, memory
// contexts, selection), objects.h (pens, brushes, palettes, regions), mapping.h (mapping modes,
// device capabilities), drawing.h (modes, clipping, lines, shapes, paths), blit.h (block
// transfers) and surface.h (window surfaces). Fonts and text are in platform/text/text.h.
#pragma once

#include "platform/gdi/blit.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/drawing.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/mapping.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/surface.h"
