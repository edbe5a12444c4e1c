// The shell's own global records: start-up names and flags, the command-file flags shut-down reads,
// the mouse and tool-mode state of the main window, its save area, the zoom history and the view modes.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"
#include "view/display/state.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The command line keeps at most this many bytes (one more for the terminator in the old layout).
constexpr size_t CommandLineCapacity = 288;
constexpr int WindowsVersionFlagCount = 11;

struct StartupState {
    std::string CommandLineText; // empty: none was given
    std::string HelpFilePath;
    std::string TwainIniPath;
    std::array<int, WindowsVersionFlagCount> WindowsVersionFlags{};
    int DwgConverterAvailable = 1;
    platform::gdi::BitmapHandle LogoBitmap;
    int RasterSaved = 1;    // 0 once the raster has unsaved changes
    int TrainingActive = 0; // a neural-net training run is going on
    platform::ui::CursorHandle CursorBeforeStart;
    int AcceptingDrops = 0;
    int Interactive = 0; // an interactive backend shows the window (the single-instance rule holds)
    int RunFailed = 0;   // the command line's file could not be run, or a command of it failed
    int Unattended = 0;  // the run has no interactive backend: nobody is there to answer a question
};
extern StartupState Startup;

// Nobody can answer a question: an unattended run, or while a command file runs. A question whose
// default would save over a file then answers No, so nothing is written that was not asked for.
bool NobodyToAsk();
// One line on standard error for the person who reads the run's log: "morvanta: " and the text.
void WriteRunNote(const std::string& text);

// Flags the command-file interpreter sets and the start-up and shut-down code reads.
struct ScriptFlagsState {
    int CommandLineFileRun = 0; // the command file came from the command line
    int ScriptWindowShown = 0;  // MAXIMIZEWINDOW showed the window
    int ScriptStoppedByEsc = 0;
    int ScriptExitRequested = 0;  // keyword EXIT
    int OnExitSaveVector = 0;     // keyword ONEXITSAVEASVECTOR
    int CommandFileSuspended = 0; // waiting for a TWAIN transfer (LOADFROMTWAIN)
    int VectorSaveFailed = 0;     // the last vector save keyword failed, and its line said so
};
extern ScriptFlagsState ScriptFlags;

// Image-coordinate points of a tool gesture.
struct ToolPoint {
    double x = 0.0;
    double y = 0.0;
};

// The last transferred TWAIN image while it is taken over.
struct TwainTransferState {
    uintptr_t Handle = 0;
    std::vector<uint8_t> Block; // the packed bitmap, header, colour table and bits
    size_t HeaderSize = 0;
    size_t BitsOffset = 0;
};

// Pointer state of the main window between mouse messages.
struct MouseState {
    int LeftButtonDown = 0;
    int SavedPointerMode = 1;
    int PanDragging = 0;
    int MiddleButtonPan = 0;
    int ToolModesSaved = 0;
    int ColourBarPick = 0;
    int ToolbarPressedButton = -1;
    int ToolbarHoverButton = -1;
    int ToolbarHoverRaised = 0;
    ToolPoint PressPoint; // ToolPickPoints: the press and the current point, and the previous ones
    ToolPoint CurrentPoint;
    ToolPoint PreviousPress;
    ToolPoint PreviousPoint;
    platform::gdi::Point RubberBandStart;
    platform::gdi::Point RubberBandEnd;
    int FirstMoveOfGesture = 1;
    int FocusRectShown = 0;
    std::array<int, 2> ZoomHalfSize{}; // half width and height handed to the zoom about the cursor (ZoomAboutCursorCommand)
    TwainTransferState TwainTransfer;
};
extern MouseState Mouse;

constexpr int ToolbarButtonCount = 62;

// The edit mode, pen type and tool flags (1 = on) that the tool commands switch.
struct ToolModeState {
    int RasterEditMode = 0;
    int VectorEditMode = 0;
    int DrawModeOn = 0;
    int EraseModeOn = 0;
    int ConvertToolOn = 0;
    // Drawing tools
    int LineTool = 0;
    int OrthoLineTool = 0;
    int RectangleTool = 0;
    int CircleTool = 0;
    int ArcTool = 0;
    int BezierTool = 0;
    int PolyBezierTool = 0;
    int PolygonTool = 0;
    int PolylineTool = 0;
    int PointTool = 0;
    int TextTool = 0;
    int VectorEraseTool = 0;
    int EraseOnPick = 0;
    // Modify and pick tools
    int MoveGrabPointTool = 0;
    int MoveGrabPointOrthoTool = 0;
    int SplitLineTool = 0;
    int JoinVectorsTool = 0;
    int ArcToLineTool = 0;
    int LineToArcTool = 0;
    int BezierToLineTool = 0;
    int LineToBezierTool = 0;
    int LineToAltLineTool = 0;
    int QueryMode = 0;
    int PickBoxOn = 0;
    int VectorColourPickMode = 0;
    int VectorWidthPickMode = 0;
    int VectorColourSelectMode = 0;
    // Other modes (the Flood tool's ProcessViewOnly is PixelAccess's)
    int PickMode = 0;
    int TemplateDrawOn = 0;
    int ZoomWindowMode = 0;
    int PanMode = 0;
    // Pointer state
    int PointerMode = 1; // 1: no tool, the plain arrow
    int ToolDragActive = 0;
    // The pending zoom window is the view's (ViewMappingState.PendingZoomWindow).
    std::array<ToolPoint, 2> ShapePoints{};
    // Shape options and colour
    int TemplateShape = 0;
    int TemplatesState = 0;
    int PlainPolygons = 1;
    int PlainRectangles = 1;
    int SolidFillOn = 1;
    int SwatchPickDisplayOn = 0;
    int SavedDrawColorIndex = -1;
    // What Pick Color (and Pan) put aside while they force pen width 1 and snap x 1.
    int SavedPenWidth = 1;
    double SavedSnapFactor = 0.125;
    // Selection
    int SelectMode = 0;
    int PolygonSelectOn = 0;
    int RasterSelectOn = 0;
    int VectorSelectOn = 0;
    int SelectByCursorOn = 0;
};
extern ToolModeState ToolModes;

// The toolbar's button state words (0x100 checked, 0x400 disabled, 0x800 pressed); the toolbar
// draws from them.
constexpr uint16_t ButtonChecked = 0x100;
constexpr uint16_t ButtonDisabled = 0x400;
constexpr uint16_t ButtonPressed = 0x800;
// At start only New Raster, Load Raster, Load from Twain, Load Vector and Window Mode are enabled.
constexpr std::array<uint16_t, ToolbarButtonCount> InitialToolbarButtonStates() {
    std::array<uint16_t, ToolbarButtonCount> states{};
    for (int i = 0; i < ToolbarButtonCount; ++i)
        states[static_cast<size_t>(i)] =
            (i == 0 || i == 1 || i == 3 || i == 4 || i == 8) ? 0 : ButtonDisabled;
    return states;
}
struct ToolbarStateRecord {
    std::array<uint16_t, ToolbarButtonCount> ToolbarButtonState = InitialToolbarButtonStates();
};
extern ToolbarStateRecord Toolbar;

// One copy of the tool state, taken by SaveToolModes; a second save overwrites the first.
struct ToolModeSaveAreaState {
    ToolModeState Modes;
    int ProcessViewOnly = 0;
    int DrawColorIndex = -1;
    int PendingZoomWindow = 0;
    std::array<uint16_t, ToolbarButtonCount> ToolbarButtonState{};
    int Saved = 0;
};
extern ToolModeSaveAreaState ToolModeSaveArea;

// What the tool selection commands keep beside the tool flags; not part of the tool-mode save.
struct ToolSelectionState {
    int EditModeSetsView = 1;  // entering an edit mode shows that document alone
    int BothOnEntry = 0;       // the view showed both documents when the edit mode was entered
    int InspectEntitiesOn = 0; // the entity under the cursor is highlighted with its description
    int SelectOnPick = 0;      // a pick marks the entity under the cursor
    int ShowOcrCharacters = 0;
    int ShowOcrStrings = 0;
    int HideVectorGhosts = 1;
    int ShapeInProgress = 0; // a multi-point shape is being drawn
    // Zoom Window by two clicks: the first click's client point waits for the second.
    int ZoomClickPending = 0;
    platform::gdi::Point ZoomClickCorner;
    int ZoomClickBandShown = 0; // the band from the first click to the pointer is on the screen
    platform::gdi::Rect ZoomClickBand;
};
extern ToolSelectionState ToolSelection;

// ZoomHistory and ViewModes are the view's records (view/display/state.h).

// Values the value menus keep that have no home in the settings or vector drawing records.
struct MenuValuesState {
    double HpglImportScale = 1.0;
    int DynamicSnap = 1;
};
extern MenuValuesState MenuValues;

// Resets every record of this folder, the timers and the documents included.
void ResetShellAppState();
