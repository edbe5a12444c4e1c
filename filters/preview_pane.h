// The filter preview pane: a part of the working raster shown inside a filter dialog with its own
// zoom, pan, scroll, navigator and colour pick, and the untouched image every preview run starts
// from. A host dialog passes every message to HandlePreviewMessage first.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <functional>

// Control and command ids of the pane (each host template carries the pane's controls).
inline constexpr int PreviewPaneId = 2674;
inline constexpr int PreviewVScrollId = 2675;
inline constexpr int PreviewHScrollId = 2678;
inline constexpr int PreviewZoomInId = 2676;
inline constexpr int PreviewZoomOutId = 2677;
inline constexpr int PreviewZoomWindowId = 2682;
inline constexpr int PreviewExtentsId = 2680;
inline constexpr int PreviewPanId = 2683;
inline constexpr int PreviewNavigatorId = 2684;
inline constexpr int PreviewGroupId = 2710;
inline constexpr int PreviewRepaintGroupCommand = 662;
inline constexpr int PreviewRefreshCommand = 2681;
inline constexpr int PreviewPickedCommand = 2704;
inline constexpr int PreviewRunCommand = 4;
inline constexpr int PreviewPickButtonId = 2334;
inline constexpr int PreviewLayersButtonId = 2335;
inline constexpr int PreviewFullImageId = 2691;
inline constexpr int DialogHelpButtonId = 3;

// Paints the drawing over the pane: the entities meeting PreviewRect, clipped to PaneRect, on
// paper when the raster is not painted (paintRaster 0).
void PaintPreviewVectors(platform::gdi::DcHandle dc, int paintRaster);

// Opens the help page of a dialog's help context (the shell installs the viewer; nothing without it).
void ShowDialogHelp(platform::ui::WindowHandle dialog, int context);

// The pane's arithmetic on inclusive image rectangles.
[[nodiscard]] bool IsWholeImage(const platform::gdi::Rect& r, int width, int height);
// The window of half size n centred at (cx, cy), shrunk (not shifted) at the image's edges.
[[nodiscard]] platform::gdi::Rect ClampCentred(int cx, int cy, int n, int width, int height);
// The first PreviewRect of a dialog: the main view, or a window of at most 513 x 513 pixels in the
// middle when the view shows the whole image.
[[nodiscard]] platform::gdi::Rect InitialPreviewRect(const platform::gdi::Rect& savedView, int width, int height);
// The zoom steps on PreviewPane.PreviewRect (nothing beyond the pane's zoom limits).
void PreviewZoomIn();
void PreviewZoomOut();
void PreviewZoomExtents();
// Moves PreviewRect by (dx, dy) image pixels keeping its size, stopping at the image's edges.
void PreviewPanBy(int dx, int dy);
// A client point of the dialog to an image point; farEdge maps from the pane's far edges.
[[nodiscard]] platform::gdi::Point PaneToImage(platform::gdi::Point client, bool farEdge);
// The pick at an image point: index (999 for a plain 24-bit pixel) and colour into
// PickedColourIndex and PickedColour24; black, index 0, outside the main ViewRect.
void PickPreviewColour(platform::gdi::Point image);

// The message handler of the pane. frame draws SavedViewRect in green, pick enables picking and
// the swatch, paintRaster paints the raster. 1 when the message was the pane's.
int HandlePreviewMessage(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                         platform::ui::LPARAM lParam, int frame, int pick, int paintRaster, int paintVectors);

// The untouched image: the raster's pixel rows and colour table when the dialog opened. 0, or -1
// when the copy cannot be had (nothing changed: the dialog must not open).
[[nodiscard]] int TakeUntouchedImage();
// Puts the untouched pixels back over the rectangle (limited to the image), or over the whole
// image with the colour table, so Cancel leaves the raster byte for byte as it was.
void RestoreUntouchedRect(const platform::gdi::Rect& r);
void RestoreUntouchedImage();
void ReleaseUntouchedImage();

// The host protocol shared by the slider filter dialogs (speckles and holes, thickening, thinning):
// one setting on one trackbar, a full-image check box, the colour pick, OK and Cancel.
struct PreviewHost {
    int sliderId = 0;
    int valueLabelId = 0;
    int* setting = nullptr;
    int* fullImage = nullptr;
    // How far around PreviewRect a run restores first (the thinning reads two pixels beyond).
    int margin = 0;
    // Runs the filter on ViewRect with the current setting; nothing for a setting that runs nothing.
    std::function<void(platform::ui::WindowHandle dialog)> run;
    // The slider position to the setting (the Lines face's 1 means 2).
    std::function<int(int position)> toSetting;
    // A picked colour the host refuses (speckles ignore the paper colour).
    std::function<bool()> refusePick;
    int helpContext = 0;
};
// Everything the protocol does for one message after the pane had it; 1 when handled.
intptr_t RunPreviewHost(PreviewHost& host, platform::ui::WindowHandle dialog, unsigned message,
                        platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
