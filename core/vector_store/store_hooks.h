// The few calls the vector store makes into floors above it (vector editing's end-point snap, the
// view's repaint, the shell's undo button). Each owner installs its function; until it does the
// store behaves as if the service had nothing to do.
#pragma once

#include "core/vector_store/vector_extents.h"
#include "platform/system/hook_table.h"

#include <cstdint>
#include <functional>

// SnapEndpointToNearest: moves (x, y) onto the nearest end point of the vectors near it (mode 1
// the entity's start, 2 its end); 4 when moved onto an end point, 0 when nothing was near, -1
// when it does not apply. The records under edit are the ones listed by SetRecordsUnderEdit.
using EndpointSnapper = std::function<int(double* x, double* y, int mode, int which)>;
void SetEndpointSnapper(EndpointSnapper snapper);
[[nodiscard]] int SnapEndpointToNearest(double* x, double* y, int mode, int which);

// RepaintViewRect over an image-pixel box.
using ViewRepainter = std::function<void(const ExtentsBox& box)>;
void SetViewRepainter(ViewRepainter repainter);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListStoreHooks(platform::system::HookEntries& entries);
void RepaintViewRect(const ExtentsBox& box);
