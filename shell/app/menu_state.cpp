// Menu and toolbar state helpers.
#include "shell/app/menu_state.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_record.h"
#include "raster_edit/state.h"
#include "shell/app/state.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

using namespace platform::ui;

namespace {

void Uncheck(MenuHandle menu, unsigned id) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | MF_UNCHECKED);
}
void CheckItem(MenuHandle menu, unsigned id) {
    CheckMenuItem(menu, id, MF_BYCOMMAND | MF_CHECKED);
}
void GreyItem(MenuHandle menu, unsigned id) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | MF_GRAYED);
}
void EnableItem(MenuHandle menu, unsigned id) {
    EnableMenuItem(menu, id, MF_BYCOMMAND | MF_ENABLED);
}
void GreyBar(MenuHandle menu, unsigned position) {
    EnableMenuItem(menu, position, MF_BYPOSITION | MF_GRAYED);
}
void EnableBar(MenuHandle menu, unsigned position) {
    EnableMenuItem(menu, position, MF_BYPOSITION | MF_ENABLED);
}

void UncheckAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        Uncheck(menu, id);
}
void GreyAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        GreyItem(menu, id);
}
void EnableAll(MenuHandle menu, std::initializer_list<unsigned> ids) {
    for (unsigned id : ids)
        EnableItem(menu, id);
}

// Positions 4 to 32 of a bar popup; positions past its end do not exist and are skipped.
void SetPositions(MenuHandle menu, unsigned barPosition, unsigned first, unsigned last, unsigned flag) {
    MenuHandle popup = GetSubMenu(menu, static_cast<int>(barPosition));
    if (!popup) return;
    int count = GetMenuItemCount(popup);
    for (unsigned p = first; p <= last && static_cast<int>(p) < count; ++p)
        EnableMenuItem(popup, p, MF_BYPOSITION | flag);
}

void SendToMain(int id) {
    SendMessage(Shell.MainWindowHandle, WM_COMMAND, MakeWParam(static_cast<unsigned>(id), 0), 0);
}

constexpr std::initializer_list<unsigned> RasterDrawItems = {258, 259, 260, 261, 262, 566,
                                                             854, 759, 264, 760, 511};
constexpr std::initializer_list<unsigned> VectorDrawItems = {267, 268, 269, 270, 271, 567,
                                                             705, 273, 274, 616, 862, 275};
constexpr std::initializer_list<unsigned> RasterEffectItems = {497, 672, 652, 650, 651,
                                                               452, 182, 498, 499, 314};
constexpr std::initializer_list<unsigned> VectorModifyItems = {197, 216, 210, 213, 209, 408, 564, 565,
                                                               604, 838, 506, 865, 235, 236, 553, 869};

void DrawButtons(int first, int last) {
    RedrawToolbarButtons(Shell.MainWindowHandle, first, last);
}

} // namespace

MenuHandle MainMenu() {
    return GetMenu(Shell.MainWindowHandle);
}

void SetToolbarButtonBits(int first, int last, uint16_t set, uint16_t clear, bool draw) {
    first = std::max(first, 0);
    last = std::min(last, ToolbarButtonCount - 1);
    for (int b = first; b <= last; ++b) {
        uint16_t& word = Toolbar.ToolbarButtonState[static_cast<size_t>(b)];
        word = static_cast<uint16_t>((word | set) & ~clear);
    }
    if (draw && first <= last) DrawButtons(first, last);
}

void RedrawToolbarButtons(WindowHandle window, int first, int last) {
    // The toolbar strip is painted from the state words; asking for a repaint of its band is the
    // whole of a redraw until the toolbar draws buttons one by one.
    if (!window || first > last) return;
    Rect band{0, 0, 0, 61};
    Rect client;
    if (GetClientRect(window, &client)) band.right = client.right;
    InvalidateRect(window, &band, false);
}

void ClearTypeMenuChecks(MenuHandle menu) {
    VectorizationType = VectorizationTypeFlags{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    UncheckAll(menu, {125, 134, 127, 252, 128, 610, 129, 179, 131, 135, 679});
}

void ClearDrawToolModes(MenuHandle menu) {
    ToolModeState& t = ToolModes;
    if (t.PanMode) SendToMain(605);
    if (t.ZoomWindowMode) SendToMain(222);
    if (t.PickMode) {
        SendToMain(339);
        t.PointerMode = 1;
    }
    if (t.TemplateDrawOn) SendToMain(624);
    t.LineTool = t.OrthoLineTool = t.RectangleTool = t.CircleTool = t.ArcTool = 0;
    t.BezierTool = t.PolyBezierTool = t.PolygonTool = t.PolylineTool = t.PointTool = 0;
    t.VectorEraseTool = 0;
    PixelAccess.ProcessViewOnly = 0;
    t.PickBoxOn = t.EraseOnPick = t.PolygonSelectOn = 0;
    t.PlainPolygons = t.PlainRectangles = t.SolidFillOn = 1;
    if (t.SwatchPickDisplayOn) {
        t.SwatchPickDisplayOn = 0;
        Colour.DrawColorIndex = t.SavedDrawColorIndex;
        DrawColourFilter.DrawColorIndex = t.SavedDrawColorIndex;
    }
    t.TextTool = 0;
    t.MoveGrabPointTool = t.MoveGrabPointOrthoTool = t.SplitLineTool = t.JoinVectorsTool = 0;
    t.ArcToLineTool = t.LineToArcTool = t.BezierToLineTool = t.LineToBezierTool = t.LineToAltLineTool = 0;
    if (t.VectorColourPickMode) {
        t.VectorColourPickMode = t.VectorWidthPickMode = t.VectorColourSelectMode = 0;
        ShowStatusMessage("");
    }
    t.ConvertToolOn = 0;
    UncheckAll(menu, {258, 259, 260, 261, 262, 566, 854, 759, 264, 265, 760, 511, 348, 624,
                      267, 268, 269, 270, 271, 567, 705, 273, 274, 616, 862, 275, 197, 216,
                      210, 213, 209, 408, 564, 565, 604, 838, 506, 865, 553, 869});
}

void ClearSelectModes(MenuHandle menu) {
    ToolModeState& t = ToolModes;
    if (!t.SelectMode && !t.QueryMode) return;
    if (t.PolygonSelectOn) {
        if (t.RasterSelectOn)
            SendToMain(725);
        else if (t.VectorSelectOn)
            SendToMain(706);
    } else if (t.SelectByCursorOn) {
        if (t.RasterSelectOn)
            SendToMain(724);
        else if (t.VectorSelectOn)
            SendToMain(714);
    }
    SetToolbarButtonBits(27, 27, 0, ButtonChecked, false);
    t.SelectMode = 0;
    t.QueryMode = 0;
    DrawButtons(27, 27);
    UncheckAll(menu, {838, 836, 839});
}

void DisableDocumentMenus(MenuHandle menu) {
    for (unsigned p : {2u, 3u, 4u, 5u, 6u, 7u, 9u})
        GreyBar(menu, p);
    if (MenuHandle view = GetSubMenu(menu, ViewMenuPosition))
        for (unsigned p : {2u, 3u, 4u, 6u, 7u, 20u, 21u, 24u})
            EnableMenuItem(view, p, MF_BYPOSITION | MF_GRAYED);
    DrawMenuBar(Shell.MainWindowHandle);
    for (int b = 0; b < ToolbarButtonCount; ++b)
        if (b != 0 && b != 1 && b != 3 && b != 4 && b != 8)
            SetToolbarButtonBits(b, b, ButtonDisabled, 0, false);
    DrawButtons(0, ToolbarButtonCount - 1);
}

void DisableRasterDrawItems(MenuHandle menu) {
    UncheckAll(menu, {276, 277});
    UncheckAll(menu, RasterDrawItems);
    GreyAll(menu, RasterDrawItems);
    GreyBar(menu, RasterEditMenuPosition);
    SetToolbarButtonBits(34, 44, ButtonDisabled, 0);
}

void EnableRasterDrawItems(MenuHandle menu) {
    EnableAll(menu, RasterDrawItems);
    EnableItem(menu, 348);
    EnableAll(menu, RasterEffectItems);
    EnableBar(menu, RasterEditMenuPosition);
    EnableBar(menu, TrainMenuPosition);
    SetToolbarButtonBits(34, 44, 0, ButtonDisabled);
    SetToolbarButtonBits(57, 57, 0, ButtonDisabled);
    SetToolbarButtonBits(27, 27, 0, ButtonDisabled);
}

void DisableRasterEffectItems(MenuHandle menu) {
    UncheckAll(menu, RasterEffectItems);
    GreyAll(menu, RasterEffectItems);
    GreyBar(menu, RasterEffectsMenuPosition);
    SetToolbarButtonBits(17, 26, ButtonDisabled, 0);
}

void EnableRasterEffectItems(MenuHandle menu) {
    EnableAll(menu, RasterEffectItems);
    EnableBar(menu, RasterEffectsMenuPosition);
    SetToolbarButtonBits(17, 26, 0, ButtonDisabled);
}

void DisableVectorDrawItems(MenuHandle menu) {
    UncheckAll(menu, {278, 279});
    UncheckAll(menu, VectorDrawItems);
    GreyAll(menu, VectorDrawItems);
    GreyBar(menu, VectorEditMenuPosition);
    SetToolbarButtonBits(34, 44, ButtonDisabled, 0);
}

void EnableVectorDrawItems(MenuHandle menu) {
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    EnableAll(menu, VectorDrawItems);
    EnableBar(menu, VectorEditMenuPosition);
    EnableBar(menu, TrainMenuPosition);
    SetToolbarButtonBits(34, 44, 0, ButtonDisabled);
}

void DisableVectorModifyItems(MenuHandle menu) {
    UncheckAll(menu, VectorModifyItems);
    GreyAll(menu, VectorModifyItems);
    SetToolbarButtonBits(45, 58, ButtonDisabled, 0);
}

void EnableVectorModifyItems(MenuHandle menu) {
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    EnableAll(menu, VectorModifyItems);
    EnableItem(menu, 850);
    SetToolbarButtonBits(45, 58, 0, ButtonDisabled);
}

namespace {
void LockEditMenu(MenuHandle menu, unsigned barPosition) {
    SetPositions(menu, barPosition, 4, 32, MF_GRAYED);
    for (unsigned p = 5; p <= 10; ++p)
        GreyBar(menu, p);
    GreyItem(menu, 624);
    DrawMenuBar(Shell.MainWindowHandle);
    SetToolbarButtonBits(31, 32, ButtonDisabled, ButtonChecked, false);
    SetToolbarButtonBits(34, 58, ButtonDisabled, ButtonChecked, false);
    DrawButtons(31, 58);
}
} // namespace

void LockRasterEditMenu(MenuHandle menu) {
    LockEditMenu(menu, RasterEditMenuPosition);
}
void LockVectorEditMenu(MenuHandle menu) {
    LockEditMenu(menu, VectorEditMenuPosition);
}

void UnlockRasterEditMenu(MenuHandle menu) {
    SetPositions(menu, RasterEditMenuPosition, 4, 32, MF_ENABLED);
    for (unsigned p = 5; p <= 10; ++p)
        EnableBar(menu, p);
    EnableItem(menu, 624);
    DrawMenuBar(Shell.MainWindowHandle);
    SetToolbarButtonBits(31, 32, 0, ButtonDisabled);
}

void UnlockVectorEditMenu(MenuHandle menu) {
    SetPositions(menu, VectorEditMenuPosition, 4, 32, MF_ENABLED);
    for (unsigned p : {5u, 7u, 8u, 10u})
        EnableBar(menu, p);
    for (unsigned p : {TypeMenuPosition, RunMenuPosition}) {
        if (Shell.RasterOpen == 1)
            EnableBar(menu, p);
        else
            GreyBar(menu, p);
    }
    EnableItem(menu, 624);
    DrawMenuBar(Shell.MainWindowHandle);
    SetToolbarButtonBits(31, 32, 0, ButtonDisabled);
}

void ClearSelectionPopupItems(MenuHandle menu) {
    for (unsigned id : {731u, 723u}) {
        Uncheck(menu, id);
        GreyItem(menu, id);
    }
    SetToolbarButtonBits(28, 28, ButtonDisabled, 0);
}

void UpdatePasteItems(MenuHandle menu, bool pasteAvailable) {
    if (pasteAvailable) {
        EnableAll(menu, {731, 723});
        SetToolbarButtonBits(28, 28, 0, ButtonDisabled);
    } else {
        GreyAll(menu, {731, 723});
        SetToolbarButtonBits(28, 28, ButtonDisabled, 0);
    }
}

void UnlockMenusAfterSelection(WindowHandle window, MenuHandle menu) {
    for (unsigned p = 2; p <= 10; ++p)
        EnableBar(menu, p);
    EnableAll(menu, {653, 222});
    SetPositions(menu, FileMenuPosition, 0, 32, MF_ENABLED);
    if (MenuHandle file = GetSubMenu(menu, FileMenuPosition))
        if (MenuHandle tile = GetSubMenu(file, FileTileMenuPosition))
            EnableMenuItem(tile, 0, MF_BYPOSITION | MF_ENABLED);
    DrawMenuBar(window);
    auto release = [&](int first, int last) {
        for (int b = first; b <= last; ++b)
            Toolbar.ToolbarButtonState[static_cast<size_t>(b)] &= static_cast<uint16_t>(~ButtonDisabled);
        RedrawToolbarButtons(window, first, last);
    };
    release(0, 8);
    release(14, 14);
    release(16, 26);
    release(29, 33);
    if ((Toolbar.ToolbarButtonState[31] & ButtonChecked) || (Toolbar.ToolbarButtonState[32] & ButtonChecked))
        release(34, 44);
    release(56, 61);
}

void SaveViewModes(MenuHandle menu) {
    ViewModesState& v = ViewModes;
    v.SavedShowRaster = v.ShowRaster;
    v.SavedShowVectors = v.ShowVectors;
    v.SavedShowBoth = v.ShowBoth;
    v.ShowRaster = v.ShowVectors = v.ShowBoth = 0;
    UncheckAll(menu, {105, 418, 419});
    SetToolbarButtonBits(9, 11, 0, ButtonChecked, false);
}

void RestoreViewModes(MenuHandle menu) {
    ViewModesState& v = ViewModes;
    v.ShowRaster = v.SavedShowRaster;
    v.ShowVectors = v.SavedShowVectors;
    v.ShowBoth = v.SavedShowBoth;
    const int flags[3] = {v.ShowRaster, v.ShowVectors, v.ShowBoth};
    const unsigned ids[3] = {105, 418, 419};
    for (int i = 0; i < 3; ++i) {
        CheckMenuItem(menu, ids[i], MF_BYCOMMAND | (flags[i] ? MF_CHECKED : MF_UNCHECKED));
        if (flags[i])
            SetToolbarButtonBits(9 + i, 9 + i, ButtonChecked, 0, false);
        else
            SetToolbarButtonBits(9 + i, 9 + i, 0, ButtonChecked, false);
    }
}

void CheckRasterPenWidthItem(MenuHandle menu, int width) {
    UncheckAll(menu, {767, 768, 769, 770, 771, 863});
    unsigned item = 767;
    if (width >= 1 && width <= 5)
        item = 767u + static_cast<unsigned>(width - 1);
    else if (width >= 6)
        item = 863;
    else
        width = 1;
    CheckItem(menu, item);
    ApplicationDefaults.RasterPenWidth = width;
}

void CheckVectorPenWidthItem(MenuHandle menu, double width) {
    UncheckAll(menu, {777, 772, 773, 774, 775, 776, 778});
    static constexpr double widths[] = {0.0, 0.5, 1.0, 1.5, 2.0, 2.5};
    static constexpr unsigned items[] = {777, 772, 773, 774, 775, 776};
    unsigned item = 778;
    if (width < 0.0) {
        item = 777;
        width = 0.0;
    } else {
        for (size_t i = 0; i < 6; ++i)
            if (width == widths[i]) item = items[i];
    }
    CheckItem(menu, item);
    VectorDrawingState.VectorPenWidth = width;
}

void SetGrabPointSize(MenuHandle menu, int size) {
    UncheckAll(menu, {241, 242, 243, 244, 245});
    CheckItem(menu, size >= 1 && size <= 5 ? 240u + static_cast<unsigned>(size) : 242u);
    bool changed = ApplicationDefaults.GrabPointSize != size;
    ApplicationDefaults.GrabPointSize = size;
    if (changed && (ApplicationDefaults.ShowGrabLines == 1 || ApplicationDefaults.ShowGrabPolylines == 1))
        SendToMain(654);
}

void SelectHpglResolution(MenuHandle menu, int choice) {
    UncheckAll(menu, {528, 529, 530, 531, 532});
    static constexpr double scales[] = {600.0 / 1016.0, 300.0 / 1016.0, 200.0 / 1016.0, 100.0 / 1016.0};
    if (choice >= 2 && choice <= 5) {
        CheckItem(menu, 527u + static_cast<unsigned>(choice));
        MenuValues.HpglImportScale = scales[choice - 2];
    } else {
        CheckItem(menu, 528);
        MenuValues.HpglImportScale = 1.0;
    }
}

void SetGrabSnapDistance(MenuHandle menu, double factor, int refresh) {
    static constexpr double factors[] = {0.03125, 0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32};
    static constexpr unsigned items[] = {898, 581, 578, 577, 576, 403, 404, 406, 579, 510, 509};
    for (unsigned id : items)
        Uncheck(menu, id);
    unsigned item = 403;
    double used = 1.0;
    for (size_t i = 0; i < 11; ++i)
        if (factor == factors[i]) {
            item = items[i];
            used = factor;
        }
    CheckItem(menu, item);
    ApplicationDefaults.GrabSnapDistance = ApplicationDefaults.ChosenSnapDistance = used * 0.5;
    if (refresh == 1) SendToMain(654);
}

void SetGridSnapDistance(MenuHandle menu, double spacing, int refresh) {
    static constexpr double spacings[] = {0.0625, 0.125, 0.25, 0.5, 1, 2, 4, 8, 16, 32};
    for (unsigned id = 582; id <= 592; ++id)
        Uncheck(menu, id);
    Uncheck(menu, 703);
    ApplicationDefaults.GridSnapSpacing = spacing;
    if (spacing == 0.0) {
        CheckItem(menu, 582);
        VectorDrawingState.GridSnapOn = 0;
    } else if (spacing < 0.0) {
        VectorDrawingState.GridSnapOn = 0;
    } else {
        unsigned item = 703;
        for (size_t i = 0; i < 10; ++i)
            if (spacing == spacings[i]) item = 583u + static_cast<unsigned>(i);
        CheckItem(menu, item);
        VectorDrawingState.GridSnapOn = 1;
    }
    if (refresh == 1) SendToMain(654);
}

ViewMappingHooks& ViewMapping() {
    static ViewMappingHooks hooks;
    return hooks;
}

void UpdateDynamicSnapItem(platform::gdi::DcHandle) {
    MenuHandle menu = MainMenu();
    MenuHandle vectorEdit = GetSubMenu(menu, VectorEditMenuPosition);
    MenuHandle snapMenu = GetSubMenu(vectorEdit, static_cast<int>(GrabSnapMenuPosition));
    ApplicationDefaultsRecord& d = ApplicationDefaults;
    auto rebuild = [&](const std::string& text, bool checked) {
        if (!snapMenu) return;
        RemoveMenu(snapMenu, 897, MF_BYCOMMAND);
        InsertMenu(snapMenu, static_cast<unsigned>(-1),
                   MF_BYPOSITION | MF_STRING | (checked ? unsigned(MF_CHECKED) : 0u), 897, text);
    };
    if (MenuValues.DynamicSnap == 0) {
        rebuild("Dynamic", false);
        d.GrabSnapDistance = d.ChosenSnapDistance;
        return;
    }
    const platform::gdi::Rect& view = PixelAccess.ViewRect;
    ViewMappingHooks& map = ViewMapping();
    int p = std::max(d.GrabPointSize, 2);
    platform::gdi::Point a, b;
    if (!map.ImageToDevice || !map.DeviceToImage || !map.ImageToDevice(view.left, view.top, &a) ||
        !map.ImageToDevice(view.left + d.ChosenSnapDistance, view.top + d.ChosenSnapDistance, &b)) {
        // No view to measure on: the chosen distance holds.
        d.GrabSnapDistance = d.ChosenSnapDistance;
    } else if (std::abs(b.x - a.x) >= 2 * p) {
        d.GrabSnapDistance = d.ChosenSnapDistance;
    } else {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        map.DeviceToImage(a, &x0, &y0);
        map.DeviceToImage(platform::gdi::Point{a.x + p, a.y + p}, &x1, &y1);
        double dist = std::abs(x1 - x0);
        int n = static_cast<int>(std::max(dist, d.ChosenSnapDistance) + 0.5);
        d.GrabSnapDistance = n == 0 ? 0.015625 : n;
    }
    FormatMessage("Dynamic(x%g)", 2 * std::max(d.GrabSnapDistance, d.ChosenSnapDistance));
    rebuild(Shell.MessageBuffer, true);
}
