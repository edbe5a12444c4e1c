// The toolbar: a band 61 pixels high across the top of the main window's client area with 62
// buttons in two rows, drawn by the program itself from the buttons' state words and one of four
// glyph strips. Hit testing, the tips of the buttons and the tracking tip live here too; the state
// words themselves belong to the window (they are passed in).
#pragma once

#include "platform/gdi/blit.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

constexpr int ToolbarBandHeight = 61;
constexpr int ToolbarButtonTotal = 62;
// The UnDo button, enabled while an undo step is filed.
constexpr int UndoButton = 33;
// Bits of a button's state word.
constexpr uint16_t ToolbarCheckedBit = 0x100;
constexpr uint16_t ToolbarIndeterminateBit = 0x200;
constexpr uint16_t ToolbarDisabledBit = 0x400;
constexpr uint16_t ToolbarPressedBit = 0x800;
// The cell a button answers for, and the face drawn one pixel inside it.
constexpr int ToolbarCellWidth = 24;
constexpr int ToolbarCellHeight = 22;
constexpr int ToolbarFaceWidth = 22;
constexpr int ToolbarFaceHeight = 20;

struct ToolbarButtonEntry {
    int command;
    int x; // top-left corner of the button, client pixels
    int y;
    const char* help; // the button's help text as the table gives it
};
const std::array<ToolbarButtonEntry, ToolbarButtonTotal>& ToolbarButtonTable();

// What the toolbar reads of the window's modes when it picks its strip and words its tips.
struct ToolbarModes {
    int RasterEditMode = 0;
    int VectorEditMode = 0;
    int DrawModeOn = 0;
    int EraseModeOn = 0;
    int RasterOpen = 0;
    int DrawColorIndex = -1;
};

struct ToolbarState {
    std::string StripName; // the glyph strip in use ("" before the first load)
    platform::gdi::BitmapHandle Strip;
    // The help texts (status bar) and the tip texts; buttons 31-44 follow the modes.
    std::array<std::string, ToolbarButtonTotal> HelpText;
    std::array<std::string, ToolbarButtonTotal> TipText;
    platform::ui::WindowHandle TooltipWindow; // the window whose tips are the buttons' (none before)
    int LastPressedButton = -1;               // the button of the last completed press, -1 none
    // Where the tips read the modes when they are asked for (unset: the modes last given).
    std::function<ToolbarModes()> ModesSource;
    int TrackingTipShown = 0;
    int TrackingTipsOn = 1;
    platform::gdi::ColorAdjustment StretchColourAdjustment;
};
extern ToolbarState Toolbars;
// Puts the record back to its start values, deleting the strip it holds.
void ResetToolbarState();

// Loads the strip the modes ask for: the vector strips in vector edit mode, the coloured ones while
// a drawing colour is chosen.
void LoadToolbarBitmaps(const ToolbarModes& modes);
// The name of the strip for the modes.
const char* ToolbarStripName(const ToolbarModes& modes);

// A button whose command runs once (a file, print, zoom step, raster effect, undo or run
// command) rather than switching a mode on or off: it comes up again after its command, whether
// or not the command itself releases it.
bool ToolbarButtonIsOneShot(int index);

// The button whose cell holds a client point (the lower index where two cells overlap), or -1.
int HitTestToolbar(platform::gdi::Point p);

// The band with its edges and group separators.
void DrawToolbarFrame(platform::gdi::DcHandle dc);
// One button in the look its state word gives; `hot` raises it as under the pointer.
void PaintToolbarButton(platform::gdi::DcHandle dc, int index, uint16_t state, bool hot = false);
// The band and every button; `hotButton` (or -1) is drawn raised.
void PaintToolbar(platform::gdi::DcHandle dc, const std::array<uint16_t, ToolbarButtonTotal>& states,
                  int hotButton);


// Gives the window the buttons' tips and words them for the modes.
void CreateToolbarTooltips(platform::ui::WindowHandle window, const ToolbarModes& modes);
// Words the mode-dependent tips (and the help texts of buttons 31-44) again.
void UpdateToolbarTooltips(const ToolbarModes& modes);
void UpdateUndoButtonTip(const ToolbarModes& modes);
// The status-bar text of a button ("" for an index that is none).
std::string ToolbarHelpText(int index);
// The tip a button shows ("" for an index that is none); lines end in "\r\n".
std::string ToolbarTipText(int index);

// The tracking tip of the vector tools: shown (show 1) at (x + 4, y - 4) with the text, or hidden;
// nothing while tracking tips are off. 1, or 0 when they are off.
int ShowTrackingTip(platform::ui::WindowHandle window, const std::string& text, int x, int y, int show);

// The colour adjustment of halftone stretching, set once at start-up.
void InitColourAdjustment();
