// The main window: its class, creation, procedure, start-up and shut-down, the message loop, and
// the interfaces through which it reaches the subsystems that are built apart from the shell.
#pragma once

#include "platform/ui/window.h"
#include "shell/bars/toolbar.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr const char* MainWindowClassName = "Morvantav9";
constexpr const char* MainMenuName = "MVTMenu_GDX";
constexpr const char* MainAcceleratorName = "169";
// The TWAIN transfer-done message.
constexpr unsigned PM_XFERDONE = platform::ui::WM_USER;
// The default size of the window before it is maximised: room for every status field.
constexpr int MainWindowDefaultWidth = 1280;
constexpr int MainWindowDefaultHeight = 800;

// The right-button menus in the order of their priority on a release.
enum class RightButtonMenu {
    None,
    LineTypesDialog,
    DrawingMenu,
    RasterSelectionMenu,
    VectorSelectionMenu,
    PenTypeMenu,
    ClearSelectionMenu,
};

// What the main window needs of subsystems built apart from it. Each owner installs its part; an
// interface not installed means the subsystem is not there, and the message does only the shell's
// share of the work.
struct ShellInterfaces {
    // The view
    std::function<void(platform::ui::WindowHandle)> LayoutMainWindow;
    std::function<void(platform::ui::WindowHandle, platform::gdi::DcHandle)> PaintMainWindow;
    std::function<void(platform::ui::WindowHandle, int bar, int position, int code)> ScrollView;
    std::function<void(platform::ui::WindowHandle)> ZoomPrevious;
    std::function<void(platform::ui::WindowHandle)> RemoveAboutScreen;
    // Paints what lies over the view after each repaint (the About screen while it is shown).
    std::function<void(platform::ui::WindowHandle)> PaintOverView;
    std::function<void(platform::ui::WindowHandle)> RefreshView; // clear the view cache and repaint
    std::function<bool(platform::gdi::Rect*)> GetViewAreaRect;
    // A client point of the view as image pixels; false when the view shows no image there.
    std::function<bool(platform::gdi::Point, double* x, double* y)> ClientToImage;
    // Toolbar and tools
    std::function<int(platform::gdi::Point)> HitTestToolbar; // button index or -1
    std::function<void(platform::ui::WindowHandle, platform::ui::LPARAM)> FinishMouseTool;
    std::function<void(platform::ui::WindowHandle, RightButtonMenu, platform::gdi::Point)>
        ShowRightButtonMenu;
    std::function<bool()> RasterAreaSelected;
    std::function<bool()> MarkedVectorExists;
    std::function<bool()> EditOperationPending;
    std::function<bool()> FigureInProgress;                   // a polygon, polyline or Bezier is being drawn
    std::function<std::string(int button)> ToolbarButtonText; // the button's help text
    // Timers
    std::function<void(platform::ui::WindowHandle, uintptr_t)> HandleTimerTick;
    std::function<void(platform::ui::WindowHandle)> StopTimers;
    // Documents
    std::function<bool(const std::string&)> IsRasterFileName;
    std::function<bool(const std::string&)> IsVectorFileName;
    // Open the named file as the raster or the drawing (no file dialog); 0, or negative after the
    // document code's own message.
    std::function<int(platform::ui::WindowHandle, const std::string& path)> OpenRasterDocument;
    std::function<int(platform::ui::WindowHandle, const std::string& path)> OpenVectorDocument;
    // Close after their own save question: 0 closed, -2 cancelled, other negatives failed.
    std::function<int(platform::ui::WindowHandle)> CloseRasterDocument;
    std::function<int(platform::ui::WindowHandle)> CloseVectorDocument;
    // The drawing has entities that changed since it was opened or last saved.
    std::function<bool()> VectorDocumentHasUnsavedChanges;
    // A drawing was read from its file: the last run's figures no longer describe it.
    std::function<void()> VectorDocumentOpened;
    // Command files: runs the file; negative when it could not be read or a command failed.
    std::function<int(platform::ui::WindowHandle, const std::string& path)> RunCommandFile;
    // Scanning
    std::function<bool()> TwainTileMode;
    std::function<int(platform::ui::WindowHandle)> LoadTwainImageViaFile;
    // Closes an open TWAIN source and source manager at exit, after asking (the answer is not used).
    std::function<void(platform::ui::WindowHandle)> ConfirmTwainShutdown;
};
// Every interface the program's start-up must have installed (the start-up check reads this list).
#define MORVANTA_SHELL_INTERFACES(REQUIRED, OPTIONAL)                                                        \
    REQUIRED(LayoutMainWindow)                                                                               \
    REQUIRED(PaintMainWindow)                                                                                \
    REQUIRED(ScrollView)                                                                                     \
    REQUIRED(ZoomPrevious)                                                                                   \
    REQUIRED(RemoveAboutScreen)                                                                              \
    REQUIRED(PaintOverView)                                                                                  \
    REQUIRED(RefreshView)                                                                                    \
    REQUIRED(GetViewAreaRect)                                                                                \
    REQUIRED(ClientToImage)                                                                                  \
    REQUIRED(HitTestToolbar)                                                                                 \
    REQUIRED(FinishMouseTool)                                                                                \
    REQUIRED(ShowRightButtonMenu)                                                                            \
    REQUIRED(RasterAreaSelected)                                                                             \
    REQUIRED(MarkedVectorExists)                                                                             \
    REQUIRED(EditOperationPending)                                                                           \
    REQUIRED(FigureInProgress)                                                                               \
    REQUIRED(ToolbarButtonText)                                                                              \
    REQUIRED(HandleTimerTick)                                                                                \
    REQUIRED(StopTimers)                                                                                     \
    REQUIRED(IsRasterFileName)                                                                               \
    REQUIRED(IsVectorFileName)                                                                               \
    REQUIRED(OpenRasterDocument)                                                                             \
    REQUIRED(OpenVectorDocument)                                                                             \
    REQUIRED(CloseRasterDocument)                                                                            \
    REQUIRED(CloseVectorDocument)                                                                            \
    REQUIRED(VectorDocumentHasUnsavedChanges)                                                                \
    REQUIRED(VectorDocumentOpened)                                                                           \
    REQUIRED(RunCommandFile)                                                                                 \
    REQUIRED(TwainTileMode)                                                                                  \
    REQUIRED(LoadTwainImageViaFile)                                                                          \
    REQUIRED(ConfirmTwainShutdown)
ShellInterfaces& Interfaces();

// How a run starts.
struct StartupOptions {
    std::string commandLine; // the file named on the command line, as given; empty for none
    bool interactive = false;
};

// The registration of the window class; false when it fails or (interactive only) a main window
// already runs, which is then brought forward.
bool RegisterMainClass();
// 1 when a flag of WindowsVersionFlags was set, 2 for a system that is none of them (here always).
int DetectWindowsVersion();
// Creates the main window with everything it owns; 1, or 0 when the window is not created.
int CreateMainWindow(int showCommand);
// The shared objects, tables, defaults and command families the window needs; 0.
int InitApplication(platform::ui::WindowHandle window);
platform::ui::LRESULT MainWindowProc(platform::ui::WindowHandle window, unsigned message,
                                     platform::ui::WPARAM wParam, platform::ui::LPARAM lParam);
// The shut-down of WM_CLOSE; true when the window was destroyed, false when the close was refused
// or cancelled, or a save it asked for failed (the program keeps running with nothing deleted).
bool CloseMainWindow(platform::ui::WindowHandle window);

// The whole life of the process: register, create, post the command line, run the loop; an
// unattended run is closed in order when nothing more can arrive. The exit status: 0, or 1 when the
// command line's command failed (StartupState::RunFailed).
int RunApplication(const StartupOptions& options);

// The toolbar and the colour bar: their art, tips and painting hooks (start-up).
void InstallToolbarAndColourBar(platform::ui::WindowHandle window);
// The modes the toolbar's strip and tips follow, read from the tool state.
ToolbarModes CurrentToolbarModes();
// The left-button release of a toolbar press: over the pressed button it flips the button and
// sends its command; elsewhere the button comes up. False when no toolbar press was held.
bool FinishToolbarPress(platform::ui::WindowHandle window, platform::gdi::Point p);

// The first message box of a choice made at each right-button release; pure, for the table test.
struct RightButtonState {
    int lineToAltLineTool = 0;
    int vectorEditMode = 0;
    int rasterEditMode = 0;
    int drawModeOn = 0;
    int editOperationPending = 0;
    int lineTool = 0;
    int orthoLineTool = 0;
    int otherDrawingTool =
        0; // rectangle, circle, arc, Bezier, PolyBezier, polyline, polygon, point, vector width
    int figureInProgress = 0;
    int templateDrawOn = 0;
    int rasterSelectTool = 0;
    int vectorSelectTool = 0;
    int rasterAreaSelected = 0;
    int markedVectorExists = 0;
};
RightButtonMenu ChooseRightButtonMenu(const RightButtonState& s);

// What decides the prompt shown when the pointer leaves the toolbar.
struct ToolPromptState {
    int selectionPositioning = 0; // after Ctrl+M or Paste, or a paste being placed
    int rasterSelectRectangle = 0;
    int vectorSelectRectangle = 0;
    int rasterSelectPolygon = 0;
    int vectorSelectPolygon = 0;
    int rotateOrScaleByCursor = 0;
    int zoomWindow = 0;
    int flood = 0;
    int trainingSetPick = 0;
    int charSizeRaster = 0;
    int charSizeVector = 0;
    int pickColour = 0;
    int onlyVectorsOpen = 0;
    int tiePointPick = 0;
    int vectorWidthPick = 0;
    int vectorColourSelect = 0; // Shift+Alt+X
    int vectorColourPick = 0;
    int vectorErase = 0;
    int rotationReference = 0;
    int rasterReferencePoint = 0; // the pending edit is of kind 3 or 4
    int placingVectorText = 0;
};
// The prompt of the active tool, "" when none.
std::string ActiveToolPrompt(const ToolPromptState& s);

// The half-size a wheel notch asks the zoom about the pointer for; 0 when the notch does nothing.
// view: ViewRect (inclusive image pixels); delta < 0 toward the user (zoom out).
int WheelZoomHalfSize(const platform::gdi::Rect& view, int imageWidth, int imageHeight, int delta);

// Hands a transferred TWAIN image (a packed bitmap: header, colour table, bits) to the window as
// the scanning code's transfer does: PM_XFERDONE is sent with the block's handle, so the image is
// taken in before the source is asked for the next one.
uintptr_t SendTwainTransfer(platform::ui::WindowHandle window, std::vector<uint8_t> packedBitmap);
// Checks a packed bitmap block: the header fits, and its colour table and bits lie inside the
// block. Sets the header size and the offset of the bits; false for a block that does not hold
// what its header says.
bool CheckPackedBitmap(const std::vector<uint8_t>& block, size_t* headerSize, size_t* bitsOffset,
                       int* bitsPerPixel);
