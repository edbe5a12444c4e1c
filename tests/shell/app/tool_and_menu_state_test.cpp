// Tool-mode cancel, save and restore, the zoom history, and the menu state helpers.
#include "shell_fixture.h"

#include "core/vector_store/vector_record.h"
#include "resources/command_ids.h"
#include "shell/app/menu_state.h"
#include "shell/app/tool_modes.h"

#include <cmath>

using namespace platform::ui;

namespace {
// Calls the mode and menu helpers directly and checks what they leave in the shell's global state
// and in the main menu. The tests set flags by hand, register small handlers that record which
// commands a helper sends, and then compare flags, toolbar button bits and menu marks. Checked and
// Grey read the live main menu, so the main window has to be started before either is used.
// Because the state is global, tests that run several cases reset it between them.
bool Checked(unsigned id) {
    return GetMenuState(MainMenu(), id, MF_BYCOMMAND) & MF_CHECKED;
}
// The flags choose how the id is read: as a command id by default, or as a position with
// MF_BYPOSITION, which is how whole popups on the menu bar are addressed.
bool Grey(unsigned id, unsigned flags = MF_BYCOMMAND) {
    return GetMenuState(MainMenu(), id, flags) & MF_GRAYED;
}
} // namespace

// Fixture that replaces the tool commands with recorders, so a cancel can be judged by the
// commands it sends and by their order.
class ToolModeTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        StartMainWindow();
        // Record the commands the cancel sends, in order; each handler drops what it owns.
        for (int id : {171, 172, 222, 276, 277, 278, 279, 605})
            RegisterCommandHandler(id, [this, id](WindowHandle) {
                sent.push_back(id);
                // These two commands clear the drawing, modify, pick and flood flags, and 222 and
                // 605 clear their own mode. The other handlers only record, so a flag they leave
                // alone stays visible to the test.
                if (id == 171 || id == 172) {
                    ToolModeState& t = ToolModes;
                    t.LineTool = t.MoveGrabPointTool = t.PickMode = t.TemplateDrawOn = 0;
                    PixelAccess.ProcessViewOnly = 0;
                }
                if (id == 222) ToolModes.ZoomWindowMode = 0;
                if (id == 605) ToolModes.PanMode = 0;
                return 0;
            });
    }
    std::vector<int> sent;
};

TEST_F(ToolModeTest, CancelSendsTheCommandsThatOwnTheTools) {
    struct Case {
        const char* name;
        // A plain function pointer, so each lambda must capture nothing; they can do without
        // because they touch only global state.
        void (*set)();
        // The exact order counts. A raster line under the erase pen must give 171 and then 277,
        // and a pick outside both edit modes must give nothing at all.
        std::vector<int> expected;
    } cases[] = {
        {"raster line with the erase pen",
         [] { ToolModes.RasterEditMode = 1, ToolModes.LineTool = 1, ToolModes.EraseModeOn = 1; },
         {171, 277}},
        {"vector line with the draw pen",
         [] { ToolModes.VectorEditMode = 1, ToolModes.LineTool = 1, ToolModes.DrawModeOn = 1; },
         {172, 278}},
        {"vector modify tool", [] { ToolModes.VectorEditMode = 1, ToolModes.MoveGrabPointTool = 1; }, {172}},
        {"pick colour in vector mode", [] { ToolModes.VectorEditMode = 1, ToolModes.PickMode = 1; }, {172}},
        {"pick colour in neither mode", [] { ToolModes.PickMode = 1; }, {}},
        {"flood", [] { ToolModes.RasterEditMode = 1, PixelAccess.ProcessViewOnly = 1; }, {171}},
        {"zoom window and pan", [] { ToolModes.ZoomWindowMode = 1, ToolModes.PanMode = 1; }, {222, 605}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolModes = {};
        // ProcessViewOnly lives outside ToolModes, so the reset above does not reach it and the
        // flood case would leak into the next one.
        PixelAccess.ProcessViewOnly = 0;
        sent.clear();
        c.set();
        // Both values are set to the opposite of what the cancel must leave, so the checks below
        // cannot pass on a cancel that does nothing.
        ToolModes.PointerMode = 0;
        ToolModes.ToolDragActive = 1;
        CancelToolModes();
        EXPECT_EQ(sent, c.expected);
        EXPECT_EQ(ToolModes.PointerMode, 1);
        EXPECT_EQ(ToolModes.ToolDragActive, 0);
    }
}

// An edit mode, a pen, the query mode and the select mode together do not count as a tool in
// progress; adding the pan mode is enough to tip the answer to 1.
TEST_F(ToolModeTest, APenTypeAloneIsNoActiveTool) {
    ToolModes.RasterEditMode = 1;
    ToolModes.DrawModeOn = 1;
    ToolModes.QueryMode = 1;
    ToolModes.SelectMode = 1;
    EXPECT_EQ(IsToolModeActive(), 0);
    ToolModes.PanMode = 1;
    EXPECT_EQ(IsToolModeActive(), 1);
}

TEST_F(ToolModeTest, RestoreBringsBackTheInterruptedToolAndItsButtonButNotTheMenuCheck) {
    ToolModes.VectorEditMode = 1;
    ToolModes.MoveGrabPointTool = 1;
    ToolModes.PointerMode = 0;
    ToolModes.PickBoxOn = 1;
    Toolbar.ToolbarButtonState[45] = ButtonChecked;
    CheckMenuItem(MainMenu(), 197, MF_CHECKED);
    SaveToolModes();
    CancelToolModes();
    ClearDrawToolModes(MainMenu()); // what the re-entered edit mode does to the menu
    // The button and the pick box are wiped after the save, so whatever is set at the end was
    // written by the restore. The button returns and the pick box does not.
    Toolbar.ToolbarButtonState[45] = 0;
    ToolModes.PickBoxOn = 0;
    RestoreToolModes();
    EXPECT_EQ(ToolModes.MoveGrabPointTool, 1);
    EXPECT_EQ(ToolModes.PointerMode, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[45], ButtonChecked);
    EXPECT_EQ(ToolModes.PickBoxOn, 0); // not part of the copy
    EXPECT_FALSE(Checked(MoveGrabPointCommand));
}

TEST_F(ShellTest, ZoomHistoryKeepsTenNewestFirst) {
    // Each view's left edge carries its push number. Eleven pushes into ten slots leave 11 in
    // Entries[0] and 2 in Entries[9].
    for (int i = 1; i <= 11; ++i) {
        PixelAccess.ViewRect = platform::gdi::Rect{i, i, i + 10, i + 10};
        PushViewHistory();
    }
    EXPECT_EQ(ZoomHistory.Count, 10);
    EXPECT_EQ(ZoomHistory.ReadIndex, 1);
    EXPECT_EQ(ZoomHistory.Entries[0].left, 11);
    EXPECT_EQ(ZoomHistory.Entries[9].left, 2); // the first push fell off
    // Moves the read position away from 1 to show that a push, even of an unchanged view, sets it
    // back.
    ZoomHistory.ReadIndex = 4;
    PushViewHistory(); // the same view again is stored again
    EXPECT_EQ(ZoomHistory.Entries[0], ZoomHistory.Entries[1]);
    EXPECT_EQ(ZoomHistory.ReadIndex, 1);
}

TEST_F(ShellTest, ValueMenusCheckTheMatchingItemAndStoreTheValue) {
    StartMainWindow();
    MenuHandle menu = MainMenu();
    // The value passed is twice the distance stored. 3.0 ends on the item for 1 and stores 0.5,
    // while 0.03125 stores 0.015625.
    SetGrabSnapDistance(menu, 3.0, 0);
    EXPECT_TRUE(Checked(GrabSnap1Command));
    EXPECT_FALSE(Checked(GrabSnapEighthCommand));
    EXPECT_EQ(ApplicationDefaults.GrabSnapDistance, 0.5);
    EXPECT_EQ(ApplicationDefaults.ChosenSnapDistance, 0.5);
    SetGrabSnapDistance(menu, 0.03125, 0);
    EXPECT_TRUE(Checked(GrabSnapThirtySecondCommand));
    EXPECT_EQ(ApplicationDefaults.GrabSnapDistance, 0.015625);

    // A negative width ends on the 0.0 item. A width without an item of its own, such as 3.0,
    // checks the user item and is stored unchanged.
    CheckVectorPenWidthItem(menu, -1.0);
    EXPECT_TRUE(Checked(VectorPenWidth00Command));
    EXPECT_EQ(VectorDrawingState.VectorPenWidth, 0.0);
    CheckVectorPenWidthItem(menu, 3.0);
    EXPECT_TRUE(Checked(VectorPenWidthUserCommand));
    EXPECT_FALSE(Checked(VectorPenWidth00Command));
    EXPECT_EQ(VectorDrawingState.VectorPenWidth, 3.0);

    // The raster pen has a floor of one pixel, so 0 is stored as 1; 9 is kept and shown by the
    // user item.
    CheckRasterPenWidthItem(menu, 0);
    EXPECT_TRUE(Checked(RasterPenWidth1Command));
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 1);
    CheckRasterPenWidthItem(menu, 9);
    EXPECT_TRUE(Checked(RasterPenWidthUserCommand));
    EXPECT_EQ(ApplicationDefaults.RasterPenWidth, 9);

    // The stored size and the checked item can differ: 7 is kept as given while the mark goes to
    // the item for size 2.
    SetGrabPointSize(menu, 7);
    EXPECT_TRUE(Checked(GrabPointSize2Command));
    EXPECT_EQ(ApplicationDefaults.GrabPointSize, 7);

    SelectHpglResolution(menu, 3);
    EXPECT_TRUE(Checked(HpglResolution300Command));
    // The scale is the chosen resolution over 1016, so 300 gives about 0.295 and 1016 gives
    // exactly 1.
    EXPECT_DOUBLE_EQ(MenuValues.HpglImportScale, 300.0 / 1016.0);
    SelectHpglResolution(menu, 1);
    EXPECT_TRUE(Checked(HpglResolution1016Command));
    EXPECT_EQ(MenuValues.HpglImportScale, 1.0);

    SetGridSnapDistance(menu, 0, 0);
    EXPECT_TRUE(Checked(GridSnap0Command));
    EXPECT_EQ(VectorDrawingState.GridSnapOn, 0);
    SetGridSnapDistance(menu, 2, 0);
    EXPECT_TRUE(Checked(GridSnap2Command));
    EXPECT_EQ(VectorDrawingState.GridSnapOn, 1);
    // A negative distance turns snapping off like 0 does, but leaves no item checked, neither the
    // fixed ones in the id range below nor the user item.
    SetGridSnapDistance(menu, -1, 0);
    for (unsigned id = 582; id <= 592; ++id)
        EXPECT_FALSE(Checked(id)) << id;
    EXPECT_FALSE(Checked(GridSnapUserCommand));
    EXPECT_EQ(VectorDrawingState.GridSnapOn, 0);
}

TEST_F(ShellTest, GrabPointSizeChangeRefreshesOnlyWhenGrabPointsShow) {
    StartMainWindow();
    int refreshes = 0;
    RegisterCommandHandler(RefreshViewCommand, [&](WindowHandle) { return ++refreshes, 0; });
    ApplicationDefaults.GrabPointSize = 2;
    // The size goes from 2 to 3 while no grab points show, so nothing is redrawn. With
    // ShowGrabLines on, the step to 4 refreshes once and the repeated 4 adds nothing.
    SetGrabPointSize(MainMenu(), 3);
    EXPECT_EQ(refreshes, 0);
    ApplicationDefaults.ShowGrabLines = 1;
    SetGrabPointSize(MainMenu(), 4);
    SetGrabPointSize(MainMenu(), 4); // unchanged: no refresh
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ShellTest, UnlockVectorEditMenuWithoutARasterLeavesTypeAndRunGrey) {
    StartMainWindow();
    MenuHandle menu = MainMenu();
    Shell.RasterOpen = 0;
    UnlockVectorEditMenu(menu);
    // These are positions on the menu bar, not command ids. Items 6 and 9 wait for an open raster,
    // while item 5 is unlocked without one.
    EXPECT_TRUE(Grey(6, MF_BYPOSITION));
    EXPECT_TRUE(Grey(9, MF_BYPOSITION));
    EXPECT_FALSE(Grey(5, MF_BYPOSITION));
    Shell.RasterOpen = 1;
    UnlockVectorEditMenu(menu);
    EXPECT_FALSE(Grey(6, MF_BYPOSITION));
    EXPECT_FALSE(Grey(9, MF_BYPOSITION));
}

TEST_F(ShellTest, PasteItemsFollowWhetherAPasteIsPossible) {
    StartMainWindow();
    UpdatePasteItems(MainMenu(), false);
    EXPECT_TRUE(Grey(RasterPasteCommand));
    EXPECT_TRUE(Grey(VectorPasteCommand));
    // The toolbar button has to follow the two menu items, so all three are checked in both
    // directions.
    EXPECT_TRUE(Toolbar.ToolbarButtonState[28] & ButtonDisabled);
    UpdatePasteItems(MainMenu(), true);
    EXPECT_FALSE(Grey(RasterPasteCommand));
    EXPECT_FALSE(Grey(VectorPasteCommand));
    EXPECT_FALSE(Toolbar.ToolbarButtonState[28] & ButtonDisabled);
}

TEST_F(ShellTest, ViewModesSaveAndRestore) {
    StartMainWindow();
    ViewModes.ShowBoth = 1;
    Toolbar.ToolbarButtonState[11] = ButtonChecked;
    SaveViewModes(MainMenu());
    // Saving also switches the modes and their buttons off, so a save without a later restore
    // leaves the view modes cleared.
    EXPECT_EQ(ViewModes.ShowBoth, 0);
    EXPECT_EQ(Toolbar.ToolbarButtonState[11], 0);
    RestoreViewModes(MainMenu());
    EXPECT_EQ(ViewModes.ShowBoth, 1);
    // Unlike the restore of the tool modes, this one sets the menu check again as well as the flag
    // and the button.
    EXPECT_TRUE(Checked(ViewBothFilesCommand));
    EXPECT_FALSE(Checked(ViewRasterFileCommand));
    EXPECT_EQ(Toolbar.ToolbarButtonState[11], ButtonChecked);
}

TEST_F(ShellTest, ClearDrawToolModesEndsTheCommandOwnedModesFirst) {
    StartMainWindow();
    std::vector<int> sent;
    // The recorders leave the mode flags untouched, so the list shows that each command is sent
    // once, in this order, even when its flag stays set.
    for (int id : {605, 222, 339, 624})
        RegisterCommandHandler(id, [&sent, id](WindowHandle) { return sent.push_back(id), 0; });
    ToolModes.PanMode = ToolModes.ZoomWindowMode = ToolModes.PickMode = ToolModes.TemplateDrawOn = 1;
    ToolModes.LineTool = ToolModes.TextTool = ToolModes.ConvertToolOn = 1;
    ToolModes.PlainPolygons = 0;
    CheckMenuItem(MainMenu(), 258, MF_CHECKED);
    ClearDrawToolModes(MainMenu());
    EXPECT_EQ(sent, (std::vector<int>{605, 222, 339, 624}));
    EXPECT_EQ(ToolModes.LineTool + ToolModes.TextTool + ToolModes.ConvertToolOn, 0);
    EXPECT_EQ(ToolModes.PlainPolygons, 1);
    EXPECT_FALSE(Checked(RasterDrawLineCommand));
}

TEST_F(ShellTest, DynamicSnapRaisesTheDistanceWhenTheViewIsZoomedFarOut) {
    StartMainWindow();
    // Both submenus are reached by position, so an item inserted ahead of either one would make
    // this test look at another menu.
    MenuHandle snapMenu = GetSubMenu(GetSubMenu(MainMenu(), 4), 17);
    ApplicationDefaults.GrabPointSize = 2;
    // The chosen distance is the base for the label. A raised distance of 4.0 over 0.5 gives the
    // factor 8 shown in the item's text.
    ApplicationDefaults.ChosenSnapDistance = 0.5;
    PixelAccess.ViewRect = platform::gdi::Rect{0, 0, 8000, 8000};
    // Two image pixels to one device pixel.
    ViewMapping().ImageToDevice = [](double x, double y, platform::gdi::Point* d) {
        *d = platform::gdi::Point{int(std::lround(x / 2)), int(std::lround(y / 2))};
        return true;
    };
    ViewMapping().DeviceToImage = [](platform::gdi::Point d, double* x, double* y) {
        *x = d.x * 2.0, *y = d.y * 2.0;
        return true;
    };
    MenuValues.DynamicSnap = 1;
    UpdateDynamicSnapItem({});
    EXPECT_EQ(ApplicationDefaults.GrabSnapDistance, 4.0); // the 2 device pixels cover 4 image pixels
    const int last = GetMenuItemCount(snapMenu) - 1;
    EXPECT_EQ(GetMenuItemID(snapMenu, last), GrabSnapDynamicCommand);
    EXPECT_EQ(GetMenuString(snapMenu, unsigned(last), MF_BYPOSITION), "Dynamic(x8)");
    EXPECT_TRUE(Checked(GrabSnapDynamicCommand));
    // Turning the option off must bring back the chosen distance and the plain label, so the
    // raised 4.0 must not have overwritten ChosenSnapDistance.
    MenuValues.DynamicSnap = 0;
    UpdateDynamicSnapItem({});
    EXPECT_EQ(ApplicationDefaults.GrabSnapDistance, 0.5);
    EXPECT_EQ(GetMenuString(snapMenu, GrabSnapDynamicCommand, MF_BYCOMMAND), "Dynamic");
    EXPECT_FALSE(Checked(GrabSnapDynamicCommand));
    // The mapping is global, so the functions set above are removed before another test can
    // convert points through them.
    ViewMapping() = {};
}

// Every command family marks its items through the one helper: by command id, through the popups,
// and not at all when the window is gone or the item does not exist.
TEST_F(ShellTest, MenuCheckMarksOneItemByCommandId) {
    StartMainWindow();
    SetMenuCheck(MainMenu(), ViewTypeColoursCommand, true);
    EXPECT_TRUE(Checked(ViewTypeColoursCommand));
    // The helper takes a window handle as well as a menu handle, and both must reach the same
    // item.
    SetMenuCheck(Shell.MainWindowHandle, ViewTypeColoursCommand, false);
    EXPECT_FALSE(Checked(ViewTypeColoursCommand));
    SetMenuCheck(WindowHandle{}, ViewTypeColoursCommand, true);
    EXPECT_FALSE(Checked(ViewTypeColoursCommand));
    SetMenuCheck(MainMenu(), 0xFFFFu, true); // no such item: nothing changes, nothing fails
    EXPECT_FALSE(Checked(ViewTypeColoursCommand));
}
