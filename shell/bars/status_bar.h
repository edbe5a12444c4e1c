// The status bar: a 26-pixel strip along the bottom of the main window's client area whose fields
// are written straight into the window surface by their own operations.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

enum class StatusField {
    Message,
    Progress,
    ViewExtents,
    Attach,
    SnapEnd,
    SnapBetween,
    Counter,
    ColourSelect,
    Swatch,
    SwatchLabel,
    VectorizeType,
};

// What the bar shows besides the status texts: flags owned by other subsystems, read when a field is
// drawn. Unset sources read as 0.
struct StatusBarSourcesState {
    std::function<int()> ColourSelectOn;
    std::function<int()> ScriptWindowShown; // a command file showed the window (no title mirror)
    std::function<int()> SelectMode;        // the Select tool is on (red prompt)
};
#define MORVANTA_STATUS_BAR_SOURCES(REQUIRED, OPTIONAL)                                                      \
    REQUIRED(ColourSelectOn)                                                                                 \
    REQUIRED(ScriptWindowShown)                                                                              \
    REQUIRED(SelectMode)
StatusBarSourcesState& StatusBarSources();

constexpr int StatusFieldCount = 11;

struct StatusBarState {
    int StatusShowsButtonText = 0; // the message field shows a toolbar tip
    platform::gdi::FontHandle InfoFont;
    platform::gdi::FontHandle CoordinatesFont;
    // Each field's left and right edge from the client's left, laid out from the fonts by
    // CreateStatusFonts (all 0 before: the fields then lie at their standard places).
    std::array<std::pair<int, int>, StatusFieldCount> FieldSpans{};
    // The title last composed by the mirror of a command file run ("" when none).
    std::string MirroredTitle;
};
extern StatusBarState StatusBar;
// Puts the bar's record back to its start values.
void ResetStatusBarState();

// The field's rectangle in client coordinates of a client area `client`.
platform::gdi::Rect StatusFieldRect(const platform::gdi::Rect& client, StatusField field);

// The two 14-pixel Arial fonts of the fields, made once at start-up and deleted at shut-down.
// The fields keep their standard places and widths where their longest texts fit; a field too
// narrow for them in these fonts is widened and the fields after it move along by as much.
void CreateStatusFonts();
// The longest texts a field shows (none for the fields whose texts are cut to a length instead).
std::vector<std::string> StatusFieldLongestTexts(StatusField field);
void DeleteStatusFonts();

// Installs the bar as the observer of the status texts, so each ShowStatus... call writes its field
// at once (and mirrors the message into the title while a command file runs).
void InstallStatusBar();

// Field writers; each takes its own context of the main window.
void DrawStatusMessageField(const std::string& text);
void DrawStatusPromptField(const std::string& text);
void DrawStatusCounterField(const std::string& text);
void ShowViewExtents();
void ShowAttachState();
void ShowSnapEndState();
void ShowSnapBetweenState(platform::gdi::DcHandle dc);
void ShowColourSelectState();
void ShowVectorizeType(platform::gdi::DcHandle dc);
// The vectorization type text of the selected preset, "" when no flag is set.
std::string VectorizeTypeText();
// For its life the field writers draw on `dc` (a paint of the main window in progress) instead of
// a context of their own, which could not reach the surface the paint holds.
class StatusFieldsOnPaintContext {
  public:
    explicit StatusFieldsOnPaintContext(platform::gdi::DcHandle dc);
    ~StatusFieldsOnPaintContext();
    StatusFieldsOnPaintContext(const StatusFieldsOnPaintContext&) = delete;
    StatusFieldsOnPaintContext& operator=(const StatusFieldsOnPaintContext&) = delete;

  private:
    platform::gdi::DcHandle previous_;
};
// Paints the strip and the frames, then refreshes the option fields.
void DrawStatusBar(platform::gdi::DcHandle dc);
