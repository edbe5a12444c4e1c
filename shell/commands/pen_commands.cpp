// The drawing menu of the shape tools and the hooks the pen tools give the main window.
#include "shell/commands/pen_commands.h"

#include "platform/ui/menu.h"
#include "raster_edit/raster_text.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/pen_tools.h"
#include "shell/app/state.h"
#include "shell/commands/about_help_commands.h"

namespace ui = platform::ui;
using ui::WindowHandle;

// Builds the menu afresh from the current pen state, waits for the choice and passes it to
// FinishPenShape or UndoLastPenSegment.
void ShowPenDrawingMenu(WindowHandle window, platform::gdi::Point at) {
    const ui::MenuHandle menu = ui::CreatePopupMenu();
    const ToolModeState& t = ToolModes;
    // Before the first segment there is nothing to undo, so the menu starts directly with the
    // closing items.
    if (PenShapeSegmentCount() > 0) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kUndoLastSegmentItem, "Undo Last Segment");
        if (PenShapeIsBezier())
            (void)ui::AppendMenu(menu, ui::MF_STRING | (PenTools.SharpPointNext == 1 ? ui::MF_CHECKED : 0u),
                                 kMakeLastPointSharpItem, "Make Last Point Sharp");
        (void)ui::AppendMenu(menu, ui::MF_SEPARATOR, 0);
    }
    // The flags are tested in this order and polyline is the fallback when none is 1. A polygon or
    // PolyBezier can only be closed, so neither gets a Complete item.
    if (t.PolygonTool == 1) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCloseShapeItem, "Close Polygon");
    } else if (t.BezierTool == 1) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCompleteShapeItem, "Complete Bezier");
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCloseShapeItem, "Close Bezier");
    } else if (t.PolyBezierTool == 1) {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCloseShapeItem, "Close PolyBezier");
    } else {
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCompleteShapeItem, "Complete Polyline");
        (void)ui::AppendMenu(menu, ui::MF_STRING, kCloseShapeItem, "Close Polyline");
    }
    (void)ui::AppendMenu(menu, ui::MF_SEPARATOR, 0);
    (void)ui::AppendMenu(menu, ui::MF_STRING, kQuitShapeItem, "Quit");
    // TPM_RETURNCMD hands the id back here instead of sending WM_COMMAND, whose 16-bit id could
    // not hold these items: 66666 would arrive as 1130. Dismissing the menu gives 0, which ends in
    // the default case.
    const unsigned chosen = unsigned(ui::TrackPopupMenu(menu, ui::TPM_RETURNCMD | ui::TPM_RIGHTBUTTON, at.x, at.y, window));
    (void)ui::DestroyMenu(menu);
    // Messages are still handled while the menu is open, so the shape may have ended meanwhile.
    // The menu is already destroyed, so returning here leaks nothing.
    if (!PenShapeInProgress()) return;
    switch (chosen) {
    case kCompleteShapeItem:
        FinishPenShape(window, PenShapeEnd::Complete);
        break;
    case kCloseShapeItem:
        FinishPenShape(window, PenShapeEnd::Close);
        break;
    case kQuitShapeItem:
        FinishPenShape(window, PenShapeEnd::Quit);
        break;
    case kUndoLastSegmentItem:
        UndoLastPenSegment(window);
        break;
    case kMakeLastPointSharpItem:
        // Sets rather than toggles: choosing the item while it is ticked leaves it at 1.
        PenTools.SharpPointNext = 1;
        break;
    default:
        break;
    }
}

// Wraps the hooks installed so far, so it must run after whatever it should fall back on; a hook
// assigned later without chaining would drop these.
void RegisterPenCommands() {
    // The drawing menu of a raster shape is this family's; other menus go to whoever showed them.
    auto previous = Interfaces().ShowRightButtonMenu;
    // The earlier hook is captured by value because the local is gone when the lambda runs.
    Interfaces().ShowRightButtonMenu = [previous](WindowHandle w, RightButtonMenu m, platform::gdi::Point p) {
        if (m == RightButtonMenu::DrawingMenu && PenShapeInProgress())
            ShowPenDrawingMenu(w, p);
        else if (previous)
            previous(w, m, p);
    };
    auto previousFigure = Interfaces().FigureInProgress;
    // Either source is enough; an empty earlier hook counts as no figure.
    Interfaces().FigureInProgress = [previousFigure] {
        return PenShapeInProgress() || (previousFigure && previousFigure());
    };
    // Key #: the next click of a Bezier is a corner.
    RegisterCommandHandler(ToggleSharpPointCommand, [](WindowHandle) {
        ToggleSharpPointNext();
        return 0;
    });
    RasterTextHooks.ShowHelp = [](WindowHandle w, int topic) { (void)ShowHelpTopic(w, topic); };
}
