// The main window's menu "MVTMenu_GDX", the customer defaults menu "MVTMENU_DELLMOR" and the
// accelerator table 169.
#include "resources/dialog_template.h"

namespace {

using platform::ui::MenuItemTemplate;
using platform::ui::MenuTemplate;
using Kind = MenuItemTemplate::Kind;

// State at start-up. On an item it blocks that command; on a popup it blocks the whole menu, whose
// children then need no flag of their own. Raster Effects, Raster Edit, Vector Edit, Palette,
// Type, OCR and Run start this way, while File, View, Train, Batch and Help can be opened at once.
constexpr unsigned Grey = platform::ui::MF_GRAYED;
// The mark belongs to a single item, and the template does not tie the items of a group together.
// Where a popup offers alternatives, such as Ruler Units, the choice in force at the start carries
// it, and code that changes the choice has to clear the old mark as well as set the new one.
constexpr unsigned Check = platform::ui::MF_CHECKED;

// A command entry, with an empty child list. In the text, & underlines the letter that picks the
// item and a tab starts the right-hand column with the shortcut. That column is only text: a key
// works through the accelerator table below, so a changed shortcut has to be changed in both
// places. The text arrives as a view that does not own its characters; the calls here pass
// literals, which outlive the menus.
MenuItemTemplate Item(std::string_view text, unsigned id, unsigned flags = 0) {
    return MenuItemTemplate{Kind::Item, text, id, flags, {}};
}
// A popup gets id 0 because opening it sends no command. Code that greys or changes a popup
// therefore has to find it by its position in the parent, which is why the order of entries
// matters in several menus below. The children are taken by value and moved into the result, and
// since arguments are built before the call, a nested menu is made from the innermost popup
// outwards.
MenuItemTemplate Popup(std::string_view text, std::vector<MenuItemTemplate> children, unsigned flags = 0) {
    return MenuItemTemplate{Kind::Popup, text, 0, flags, std::move(children)};
}
// A separator has neither text nor id, but it takes up a position like any other entry. In the
// View menu, Window Mode is 0, the separator 1 and View Raster File 2, so adding or removing a
// separator moves all entries after it.
MenuItemTemplate Sep() {
    return MenuItemTemplate{Kind::Separator, {}, 0, 0, {}};
}

// The File menu holds exactly 19 items: the defaults reader counts them before it inserts the
// customer items, and "Go to CAD" is its item 17.
MenuItemTemplate FileMenu() {
    // Counted from 0, Raster is 0, Vector 1, Tile 3, Acquire 5, PDF 7, Text 9, Print 11, Options
    // 13, Close All 15, Go to CAD 17 and Exit 18; the separators fill the gaps. Only this top
    // level counts towards the 19, so items may be added inside the popups freely. Some ids appear
    // twice: 466 is both New... and Create Target Sheet..., and 468, 485 and 486 return under
    // Paste From in the Raster Edit menu. A handler sees the id only and cannot tell which entry
    // was chosen.
    return Popup(
        "&File",
        {
            Popup("&Raster",
                  {
                      Item("&New...", 466),
                      Item("&Load...", 102),
                      Item("&Save", 136),
                      Item("Save &As...", 137),
                      Item("Save &Part As...", 149),
                      Item("&Close", 450),
                      Sep(),
                      Popup("Color &Depth", {Item("24 Bit [16.7M]", 640), Item("  8 Bit [256]", 637),
                                             Item("  4 Bit [16]", 638), Item("  1 Bit [Mono]", 639)}),
                      Popup("Auto Save",
                            {Item("0", 294, Check), Item("10", 295), Item("20", 296), Item("30", 297)}),
                      Popup("&Options",
                            {
                                Item("&TIFF Display Warnings", 148, Check),
                                Item("&GIF Use Interlace", 357),
                                Item("&JPEG Photo Quality...", 356),
                                Popup("&PNG", {Item("Use Interlace", 541), Item("Compression...", 542),
                                               Item("Filters...", 549)}),
                                Item("COLOR Display Warning", 764),
                            }),
                      Sep(),
                      Item("Statistics...", 517),
                  }),
            Popup("&Vector",
                  {
                      Item("&New...", 874),
                      Item("&Load...", 103),
                      Item("&Merge...", 453),
                      Item("&Save", 154),
                      Item("Save &As... ", 155),
                      Item("&Close", 451),
                      Sep(),
                      Popup("Auto Save",
                            {Item("0", 290, Check), Item("10", 291), Item("20", 292), Item("30", 293)}),
                      Popup("&Options",
                            {
                                Item("Export Scale Options...", 798),
                                Item("DXF/DWG Export Options...", 883),
                                Popup("HPGL Import Options",
                                      {Popup("HPGL Resolution", {Item("1016 plu", 528, Check),
                                                                 Item("600 dpi", 529), Item("300 dpi", 530),
                                                                 Item("200 dpi", 531), Item("100 dpi", 532)}),
                                       Popup("HPGL Mirror",
                                             {Item("Vertically", 571, Check), Item("Horizontally", 534)})}),
                                Popup("SVG Export Options", {Item("Attach Raster Image", 821),
                                                             Item("Include Vector Line Widths", 822)}),
                                Item("CNC Export Options...", 867),
                            }),
                      Sep(),
                      Item("&Rasterize", 494),
                      Item("Statistics...", 516),
                  }),
            Sep(),
            Popup("Ti&le", {Item("Create Target Sheet...", 466), Item("Add Tile from Twain Source...", 468),
                            Item("Add Tile from ClipBoard", 485), Item("Add Tile from File...", 486)}),
            Sep(),
            Popup("&Acquire",
                  {
                      Item("&Load from Twain Source...", 100),
                      Item("&Select Twain Source...", 101),
                      Item("Optimize Twain", 678),
                      Sep(),
                      Item("Load from HP Designjet T2300 eMFP...", 794),
                      Item("Load from Colortrac SmartLF...", 649),
                      Sep(),
                      Popup("Twain &Options",
                            {
                                Item("Setup...", 118),
                                Popup("Transfer Mechanism", {Item("&Native", 110, Check), Item("&File", 111),
                                                             Item("&Memory", 112)}),
                                Popup("Message &Level", {Item("&None", 150), Item("&Error", 151, Check),
                                                         Item("&Information", 152), Item("&Full", 153)}),
                                Item("Automati&c Feeding", 160),
                                Item("Show User Interface", 120),
                                Item("&Disable after Acquire", 121),
                            }),
                      Popup("&Special", {Item("&1 Load/Open SM", 201), Item("&2 Open Source", 202),
                                         Item("&3 Send...", 203), Item("&4 Enable", 204),
                                         Item("&5 Enable/Transfer", 205), Item("&6 Disable", 206),
                                         Item("&7 Close Source", 207), Item("&8 Close /Unload SM", 208)}),
                  }),
            Sep(),
            Popup("P&DF", {Item("&Load...", 752), Item("&Save As...", 751), Sep(),
                           Item("Import Options...", 758), Item("Export Options...", 757)}),
            Sep(),
            Popup("&Text", {Item("&Save...", 195)}),
            Sep(),
            Popup("&Print", {Item("&Raster", 461), Item("&Vector", 462), Item("&Both", 756), Sep(),
                             Popup("&Options", {Item("Best Fit", 463, Check), Item("Scale To Dpi", 465),
                                                Item("Scale To Inches", 474)})}),
            Sep(),
            Popup("Options", {Popup("Development", {Item("Export DXF Extents from Vectors", 802),
                                                    Item("Vector Widths to Raster Widths", 869)})}),
            Sep(),
            Item("Close All", 657),
            Sep(),
            Popup("Go to CAD", {Item("Browse..", 745)}),
            Item("E&xit", 10),
        });
}

// Positions 2, 3 and 4 are the three view switches, 6 Zoom, 7 Pan, 20 View Palette, 21 View Custom
// Colors and 24 View Ruler: the menu state code addresses them by position.
MenuItemTemplate ViewMenu() {
    // The entries found by position are exactly those that start grey: 2, 3, 4, 6, 7, 20, 21 and
    // 24. A new entry is harmless to them only after View Ruler; one placed at 8, say, would turn
    // View Palette from 20 into 21. Zoom is greyed as a popup, so its children have no flags. Two
    // ids serve two entries each: 222 is both Window and ReDraw, and 707 is both View Vectors
    // Highlighted and View Polygon Outlines, so neither pair can be handled separately by id.
    return Popup(
        "&View",
        {
            Item("&Window Mode\tShift+W", 653),
            Sep(),
            Item("View &Raster File\tR", 105, Grey),
            Item("View &Vector File\tV", 418, Grey),
            Item("View &Both Files\tB", 419, Grey),
            Sep(),
            Popup("&Zoom",
                  {Item("In    [center]\t+", 253), Item("Out [center]\t-", 284), Item("Window\t/", 222),
                   Item("ReDraw\t*", 222), Item("Extents\tHome", 219), Item("Fill\tF", 239),
                   Item("In    [cursor]\tM", 656), Item("Out [cursor]\tD", 655), Item("Previous\tDel", 233)},
                  Grey),
            Item("Pan", 605, Grey),
            Sep(),
            Popup("Cursor", {Item("Graphic", 489, Check), Item("Pointer", 249), Item("Guide Line", 250)}),
            Sep(),
            Popup("View Grab Points", {Item("Line, Arc, Circle, Text\tG", 198), Item("Polyline\tP", 237),
                                       Item("Bezier Control Points\tE", 568)}),
            Popup("Grab Point Size", {Item("x 1", 241), Item("x 2", 242, Check), Item("x 3", 243),
                                      Item("x 4", 244), Item("x 5", 245)}),
            Sep(),
            Item("View Vector Type &Colors\tC", 178),
            Item("View Vectors Highlighted\tShift+H", 707),
            Item("View Polygon Outlines\tShift+H", 707),
            Item("View &Text Extents\tT", 246, Check),
            Item("View Vector Ghosts\tShift+G", 573),
            Sep(),
            Item("View Palette\tShift+P", 490, Grey),
            Item("View Custom Colors\tAlt+P", 763, Grey),
            Sep(),
            Popup("Ruler Units", {Item("Pixels", 842, Check), Item("Inches", 843), Item("Centimeters", 844),
                                  Item("Export Units", 871)}),
            Item("View Ruler\tShift+R", 841, Grey),
            Item("View Grid\tShift+I", 602),
            Item("View Raster Faded\tShift+F", 598),
            Item("View Vector Line Widths\tShift+L", 748),
        });
}

// The flag at the end applies to the popup itself. No child is greyed, so enabling this one entry
// of the menu bar makes all the effects available together; an effect that must stay blocked
// longer needs its own flag, as Paste has in the next menu. Segment... can also be reached by
// Ctrl+Shift+X, which the text does not show, so its id 632 must stay the same here and in the
// accelerator table.
MenuItemTemplate RasterEffectsMenu() {
    return Popup(
        "Raster &Effects",
        {
            Item("Negate", 497),
            Popup("Mirror", {Item("Vertically", 472), Item("Horizontally", 473)}),
            Item("Border...", 750),
            Item("Brightness...", 340),
            Item("Contrast...", 341),
            Popup("Threshold", {Item("Simple...", 650), Item("Adaptive...", 891)}),
            Popup("Detect Edges", {Item("Simple", 848), Item("Canny", 824)}),
            Sep(),
            Item("Remove Speckles...", 452),
            Item("Remove Holes...", 182),
            Popup("Thin", {Item("Standard...", 180), Item("Ortho...", 183)}),
            Item("OutLine...", 181),
            Popup("Thicken", {Item("Lines", 498), Item("Pixels...", 499)}),
            Item("Smooth", 314),
            Sep(),
            Item("Crop", 501),
            Item("Segment...", 632),
            Popup("Warp", {Item("View/Edit Control Points...\tShift+D", 521),
                           Item("Add (Mouse) Control Point\tShift+A", 520),
                           Item("View Control Points\tShift+C", 527), Item("Warp Run\tShift+W", 525)}),
            Item("Skew...", 882),
            Popup("Rotate",
                  {Item("90 Degrees Anti-Clockwise", 800), Item("90 Degrees Clockwise", 801),
                   Item("by Degrees...", 176), Item("by Line\tCtrl+L", 672), Item("Auto Deskew", 652)}),
            Item("Scale...", 187),
        },
        Grey);
}

// Positions 4 and later (Paste From to the end) are locked and unlocked as one block.
MenuItemTemplate RasterEditMenu() {
    // UnDo, its separator, Pen Type and Draw are positions 0 to 3, so the locked block runs from 4
    // to Clear Buffers at 14; an entry inserted above Paste From would push Draw's successor out
    // of step. Paste is grey in its own right and stays so when the popup is enabled. Keys shared
    // with the Vector Edit menu send an id of neither menu: Ctrl+Z sends 519, not 280 or 164,
    // Ctrl+V sends 701, not 731 or 723, and U sends 344, not 709 or 710.
    return Popup(
        "Raster Edit",
        {
            Item("&UnDo\tCtrl+Z", 280),
            Sep(),
            Popup("Pen Type",
                  {Item("&Draw", 276), Item("&Erase", 277), Sep(),
                   Popup("Pen &Width", {Item("x 1", 767, Check), Item("x 2", 768), Item("x 3", 769),
                                        Item("x 4", 770), Item("x 5", 771), Item("User Specified", 863)}),
                   Item("Solid Fill\tShift+S", 781, Check)}),
            Popup("Draw",
                  {Item("&Line", 258), Item("&Ortho Line", 259), Item("&Rectangle", 260),
                   Item("&Circle", 261), Item("&Arc", 262), Item("Bezier", 566), Item("PolyBezier", 854),
                   Item("Polyline", 759), Item("&Point", 264), Item("Polygon ", 760), Item("&Text", 511)}),
            Popup("Paste From", {Item("Twain Source...", 468), Item("ClipBoard", 485), Item("File...", 486)}),
            Item("Paste\tCtrl+V", 731, Grey),
            Popup("Paste Options", {Item("Merge With", 480, Check), Item("Copy Over", 479),
                                    Item("Paste using Outline\tShift+O", 885), Item("Negate\tShift+N", 887)}),
            Sep(),
            Item("Select", 839),
            Item("Pick", 487),
            Item("Measure", 849),
            Item("UnPick\tU", 709),
            Sep(),
            Item("Flood", 348),
            Item("Clear Buffers", 492),
        },
        Grey);
}

// Position 17 is the Grab Snap Distance menu; its "Dynamic" item stays last (it is rebuilt there).
MenuItemTemplate VectorEditMenu() {
    // Counting from 0 with separators, Modify is 10, the three end point switches are 14 to 16 and
    // Grab Snap Distance is 17, so new entries belong after it. Inside it "Dynamic" is item 11.
    // Its ids do not follow the factors (x 0.0625 is 581, x 0.125 is 578, x 1 is 403), so a factor
    // cannot be computed from an id. Grid Snap Distance does run in step, from 582 for x 0 to 592
    // for x 32, with User Specified apart at 703. Two marks in Grab Snap Distance are intended: a
    // distance and "Dynamic" are marked together.
    return Popup(
        "Vector Edit",
        {
            Item("&UnDo\tCtrl+Z", 164),
            Sep(),
            Popup("Pen Type",
                  {Item("&Draw", 278), Item("&Erase", 279), Sep(),
                   Popup("Pen &Width", {Item("x 0.0", 777), Item("x 0.5", 772), Item("x 1.0", 773, Check),
                                        Item("x 1.5", 774), Item("x 2.0", 775), Item("x 2.5", 776),
                                        Item("User Specified", 778)}),
                   Item("Solid Fill\tShift+S", 780, Check)}),
            Popup("Draw",
                  {Item("&Line", 267), Item("&Ortho Line", 268), Item("&Rectangle", 269),
                   Item("&Circle", 270), Item("&Arc", 271), Item("Bezier", 567), Item("PolyBezier", 862),
                   Item("Polyline", 705), Item("&Point", 273), Item("Polygon ", 616), Item("&Text", 275)}),
            Popup("Paste From", {Item("File...", 864)}),
            Item("Paste\tCtrl+V", 723, Grey),
            Sep(),
            Item("Select", 836),
            Item("Pick", 488),
            Item("Query Vector Type", 838),
            Popup("Modify",
                  {
                      Item("Move Grab Point", 197),
                      Item("Move Grab Point Ortho", 216),
                      Item("Split Line", 210),
                      Item("Join Vectors", 213),
                      Item("Arc to Line", 209),
                      Item("Line to Arc", 408),
                      Item("Bezier to Line", 564),
                      Item("Line to Bezier", 565),
                      Item("Line to Alternative Line", 604),
                      Sep(),
                      Item("Vector Color to Pick Color", 506),
                      Item("Vector Width to Pen Width", 865),
                      Item("Vector Colors to Raster Colors", 553),
                      Item("Vector Widths to Raster Widths", 869),
                      Item("Vector Types Solid/Non-Solid swap", 795),
                      Sep(),
                      Popup("Polyline Options",
                            {Item("Include Lines", 803, Check), Item("Include Dash Lines", 804),
                             Item("Include Dash Dot Lines", 805), Item("Include Arcs", 646, Check)}),
                      Item("Make Polylines", 235),
                      Item("Un-Make Polylines", 236),
                      Sep(),
                      Popup("Rotate", {Item("90 Degrees Anti-Clockwise", 816),
                                       Item("90 Degrees Clockwise", 817), Item("by Degrees...", 818)}),
                      Item("Scale...", 186),
                  }),
            Item("Measure", 850),
            Item("UnPick\tU", 710),
            Sep(),
            Item("Attach End Points\tA", 199, Check),
            Item("Snap to End Point\tCtrl+E", 674, Check),
            Item("Snap Between End Points\tCtrl+B", 676, Check),
            Popup("Grab Snap Distance",
                  {Item("x 0.03125", 898), Item("x 0.0625", 581), Item("x 0.125", 578, Check),
                   Item("x 0.25", 577), Item("x 0.5", 576), Item("x 1", 403), Item("x 2", 404),
                   Item("x 4", 406), Item("x 8", 579), Item("x 16", 510), Item("x 32", 509),
                   Item("Dynamic", 897, Check)}),
            Popup("Grid Snap Distance",
                  {Item("x 0", 582), Item("x 0.0625", 583, Check), Item("x 0.125", 584), Item("x 0.25", 585),
                   Item("x 0.5", 586), Item("x 1", 587), Item("x 2", 588), Item("x 4", 589), Item("x 8", 590),
                   Item("x 16", 591), Item("x 32", 592), Item("User Specified", 703)}),
        },
        Grey);
}

// The ids of Reduce Colors Auto rise by one as the number of colours halves, from 322 for 256 to
// 329 for 2: id 325 is 256 halved three times, 32. A new count placed between them would break
// that sequence. The depths under Reduce Color Depth, 336 to 338, are other commands than the
// Color Depth entries of the File menu, 637 to 640, though three of the texts are the same.
MenuItemTemplate PaletteMenu() {
    return Popup(
        "&Palette",
        {
            Item("View/Edit Palette...", 330),
            Popup("Reduce Colors Auto", {Item("256", 322), Item("128", 323), Item("64", 324), Item("32", 325),
                                         Item("16", 326), Item("8", 327), Item("4", 328), Item("2", 329)}),
            Popup("Reduce Color Depth",
                  {Item("8 Bit [256]", 336), Item("4 Bit [16]", 337), Item("1 Bit [Mono]", 338)}),
            Popup("Select Palette",
                  {Item("AutoCAD", 333), Item("GrayScale", 335), Item("Load Palette...", 346)}),
            Item("Save Current Palette", 503),
            Sep(),
            Item("Select Color Layers...", 343),
        },
        Grey);
}

// The entries above Type Settings... are alternatives, with Architectural marked at the start.
// Their ids do not form one range: 125 to 135 leaves out CNC Profile (252), Contour Map (610),
// Outline (179) and Picture/Photo (679). Code that moves the mark therefore has to go through the
// ids one by one. Type Settings... has 611, next to Contour Map, but is a command and not a
// choice.
MenuItemTemplate TypeMenu() {
    return Popup("&Type",
                 {
                     Item("&Architectural", 125, Check),
                     Item("&Electrical", 134),
                     Item("&Mechanical", 127),
                     Item("&CNC Profile", 252),
                     Item("Site &Plan", 128),
                     Item("Con&tour Map", 610),
                     Item("&Sketch", 129),
                     Item("&Outline", 179),
                     Item("&User", 135),
                     Sep(),
                     Item("Picture/Photo", 679),
                     Item("Scan&Line", 131),
                     Sep(),
                     Item("Type Settings...", 611),
                 },
                 Grey);
}

// Raster and vector runs have separate ids, and so do their undo commands. F5 and Ctrl+F5 send the
// vector ids 807 and 810 listed here. F6 and Ctrl+F6 send 108 and 282, the ids of the Run menu, so
// choosing Raster in this menu sends 811 or 812 and reaches the program as a different command
// from pressing the key shown beside it.
MenuItemTemplate OcrMenu() {
    return Popup("&OCR",
                 {
                     Item("&Settings...", 190),
                     Item("Split Strings on Space", 796),
                     Popup("Char Size", {Item("Raster", 217), Item("Vector", 808)}),
                     Item("&Build Strings", 401),
                     Item("&Unify String Heights...", 555),
                     Item("&Dictionary...", 607),
                     Sep(),
                     Popup("OCR Run", {Item("Raster \tF6", 811), Item("Vector\tF5", 807)}),
                     Popup("UnDo OCR", {Item("Raster \tCtrl+F6", 812), Item("Vector \tCtrl+F5", 810)}),
                 },
                 Grey);
}

// No flag is passed, so this menu is open from the start, unlike OCR and Run on either side of it.
// The OCR and Pick popups here hold their own commands, 305 and 306, and have nothing in common
// with the OCR menu but the title. The id 1088 is the only one in these menus above 898, so a
// table or loop sized for three-digit ids would miss Initialize Neural Net....
MenuItemTemplate TrainMenu() {
    return Popup("Train", {
                              Item("Initialize Training Set", 311),
                              Item("Load Training Set...", 304),
                              Item("Merge Training Set", 313),
                              Item("Save Training Set", 302),
                              Item("Save Training Set As...", 310),
                              Item("View/Edit Training Set...", 303),
                              Sep(),
                              Item("Thin Image...", 319),
                              Popup("OCR", {Item("Training Set", 305)}),
                              Popup("Pick", {Item("Training Set", 306)}),
                              Sep(),
                              Item("Initialize Neural Net...", 1088),
                              Item("Load Neural Net...", 299),
                              Item("Save Neural Net", 300),
                              Item("Save Neural Net As...", 309),
                              Item("Inspect Neural Net", 316),
                              Item("Train Neural Net...", 301),
                              Item("Test Neural Net", 307),
                          });
}

// The shortcuts shown are the ones in the accelerator table: F6, F7 and F8 send 108, 211 and 212,
// and Ctrl+F6 and Ctrl+F7 send the matching undo ids 282 and 283. Ctrl+F8 does not continue the
// series; it sends 451, the Close entry of the File menu's Vector popup. Template Shape and
// Templates State are separate pairs of alternatives, each with its first entry marked.
MenuItemTemplate RunMenu() {
    return Popup("&Run",
                 {
                     Item("&OCR\tF6", 108),
                     Item("&Vectorization\tF7", 211),
                     Item("&All\tF8", 212),
                     Sep(),
                     Item("UnDo Raster OCR\tCtrl+F6", 282),
                     Item("UnDo Vectorization\tCtrl+F7", 283),
                     Sep(),
                     Item("Template Draw", 624),
                     Popup("Template Shape", {Item("Polygon", 622, Check), Item("Rectangle", 623)}),
                     Popup("Templates State", {Item("Inclusive", 625, Check), Item("Exclusive", 626)}),
                     Item("Load Templates...", 880),
                     Item("Merge Templates...", 881),
                     Item("Save Templates...", 879),
                 },
                 Grey);
}

// The functions run once, in the order written, while the program's globals are being initialised;
// the flags they use are compile-time constants and so are ready by then. The order is also the
// order of the menu bar: File is 0, View 1, Raster Effects 2, Raster Edit 3, Vector Edit 4,
// Palette 5, Type 6, OCR 7, Train 8, Run 9, Batch 10 and Help 11. These popups have no command id,
// so code that reaches them by position depends on that order, and a new menu moves those to its
// right.
const MenuTemplate MainMenu{
    "MVTMenu_GDX",
    {
        FileMenu(),
        ViewMenu(),
        RasterEffectsMenu(),
        RasterEditMenu(),
        VectorEditMenu(),
        PaletteMenu(),
        TypeMenu(),
        OcrMenu(),
        TrainMenu(),
        RunMenu(),
        Popup("&Batch", {Item("Batch by Directory...", 505)}),
        Popup("&Help", {Item("Learning Resources", 893), Item("Contact Support", 895),
                        Item("User Manual", 123), Sep(), Item("&About Morvanta", 40)}),
    }};

// Its first popup's first two items (the Defaults popup and the separator after it) go into the
// File menu when the defaults name a customer work directory.
const MenuTemplate CustomerMenu{
    "MVTMENU_DELLMOR",
    {Popup("Dellmor",
           {Popup("&Defaults", {Item("&Load...", 559), Item("&Save", 560), Item("Save &As...", 561)}), Sep(),
            Item("", 562), Item("", 563)})}};

// Has to come after MainMenu, since globals in one file are initialised in the order of their
// definitions; placed above it, the registration would be handed a template not yet built.
const resources::MenuRegistration registerMainMenu{MainMenu};
// The customer menu is registered under its own name and is no part of the main menu's tree. Once
// its two entries have been inserted, the File menu holds 21 items instead of 19, so code that
// counts or addresses File items must know whether that has happened.
const resources::MenuRegistration registerCustomerMenu{CustomerMenu};

using platform::ui::Accelerator;
// Marks an entry's key as a virtual key code, that is a key of the keyboard, whatever character it
// would type; Caps Lock makes no difference. Without this flag the key field is a character code
// and upper and lower case are distinct.
constexpr uint8_t V = platform::ui::FVIRTKEY;
// On a virtual key entry the modifiers must match exactly, as Windows does it: a plain A sends 199
// and Shift+A sends 520, and neither entry answers for the other.
constexpr uint8_t S = platform::ui::FSHIFT;
// Combines with the other modifiers by |. The key 1 alone sends 403, while Ctrl+Alt+1, written C |
// A, sends 875.
constexpr uint8_t C = platform::ui::FCONTROL;
// The only modifier used with a Char entry, the letter l with id 785. Alt with a letter also opens
// menus by their underlined letter, and the table's Alt+P, Alt+T and Alt+R use the letters of
// Palette, Type and Run, so look at the menu bar before adding another.
constexpr uint8_t A = platform::ui::FALT;
// The Windows virtual key code of the comma key. The character ',' cannot stand in for it in a Key
// entry, since its code 0x2C is the virtual key for Print Screen. The Shift entry needs the key
// code because Shift changes the character typed, on a US keyboard to '<', which the Char entry
// for ',' would not match.
constexpr uint16_t OemComma = 0xBC;
// The same for the full stop key. Here the character's code, 0x2E, is the virtual key for Delete,
// so Key('.', 659, S) would answer to Shift+Delete.
constexpr uint16_t OemPeriod = 0xBE;

// Matches the character typed, whichever key or Shift state produces it, which suits signs such as
// '#' and '?' that move with the keyboard layout. Case counts: 'k' sends 661, but 'K' does not.
// The cast goes through unsigned char because char may be signed: a code of 0xE9 would otherwise
// widen to 0xFFE9 instead of 0x00E9.
Accelerator Char(char c, uint16_t id, uint8_t modifiers = 0) {
    return Accelerator{modifiers, static_cast<uint16_t>(static_cast<unsigned char>(c)), id};
}
// Letters must be given in upper case, because their virtual key codes are the upper-case ASCII
// codes; 'k' is 0x6B, the code of the numeric keypad's plus key. The flag is added here, so
// callers pass modifiers only. The | yields an int, and the cast is needed because braces do not
// allow it to narrow to uint8_t. Key and id have the same type, so swapping them still compiles.
Accelerator Key(uint16_t key, uint16_t id, uint8_t modifiers = 0) {
    return Accelerator{static_cast<uint8_t>(V | modifiers), key, id};
}

// Where one key stands for several ids, the entries keep their order: the first one wins.
const platform::ui::AcceleratorTemplate MainAccelerators{"169",
                                                         {
                                                             Char('#', 765),
                                                             Char(',', 660),
                                                             Char('.', 659),
                                                             Char('/', 222),
                                                             Key('0', 898),
                                                             Key('1', 403),
                                                             Key('1', 875, C | A),
                                                             Key(OemComma, 660, S),
                                                             Key(OemPeriod, 659, S),
                                                             Key('2', 404),
                                                             Key('2', 876, C | A),
                                                             Key('4', 406),
                                                             Key('8', 579),
                                                             Key('9', 715, C),
                                                             Char('?', 247),
                                                             Key('A', 199),
                                                             Key('A', 520, S),
                                                             Key('B', 419),
                                                             Key('B', 676, C),
                                                             Key('C', 178),
                                                             Key('C', 699, C),
                                                             Key('C', 729, C),
                                                             Key('C', 721, C),
                                                             Key('C', 527, S),
                                                             Key('D', 655),
                                                             Key('D', 671, C),
                                                             Key('D', 521, S),
                                                             Key('E', 568),
                                                             Key('E', 674, C),
                                                             Key('E', 480, S),
                                                             Key('E', 597, C | S),
                                                             Key('F', 239),
                                                             Key('F', 598, S),
                                                             Key('F', 315, C | S),
                                                             Key('G', 198),
                                                             Key('G', 573, S),
                                                             Key('H', 675, C),
                                                             Key('H', 707, S),
                                                             Key('H', 630, C | S),
                                                             Key('I', 602, S),
                                                             Key('I', 614, C | S),
                                                             Key('J', 663, C | S),
                                                             Key('K', 677, C | S),
                                                             Key('L', 298, C),
                                                             Key('L', 748, S),
                                                             Key('M', 656),
                                                             Key('M', 700, C),
                                                             Key('M', 730, C),
                                                             Key('M', 722, C),
                                                             Key('M', 787, A),
                                                             Key('N', 886, S),
                                                             Key('N', 887, S),
                                                             Key('O', 884, S),
                                                             Key('O', 885, S),
                                                             Key('O', 612, C | S),
                                                             Key('P', 237),
                                                             Key('P', 680, C),
                                                             Key('P', 763, A),
                                                             Key('P', 490, S),
                                                             Key('P', 619, C | S),
                                                             Key('Q', 649, S),
                                                             Key('R', 105),
                                                             Key('R', 788, A),
                                                             Key('R', 841, S),
                                                             Key('R', 620, C | S),
                                                             Key('R', 795, C | A | S),
                                                             Key('S', 554),
                                                             Key('S', 634, S),
                                                             Key('S', 613, C | S),
                                                             Key('S', 186, C | A | S),
                                                             Key('T', 246),
                                                             Key('T', 815, C),
                                                             Key('T', 814, A),
                                                             Key('T', 797, C | A),
                                                             Key('T', 318, S),
                                                             Key('T', 806, C | A | S),
                                                             Key('U', 344),
                                                             Key('U', 799, C | A | S),
                                                             Key('V', 418),
                                                             Key('V', 701, C),
                                                             Key(platform::ui::VK_ADD, 253),
                                                             Key(platform::ui::VK_DELETE, 233),
                                                             Key(platform::ui::VK_DELETE, 279, S),
                                                             Key(platform::ui::VK_DOWN, 227),
                                                             Key(platform::ui::VK_DOWN, 223, C),
                                                             Key(platform::ui::VK_ESCAPE, 8),
                                                             Key(platform::ui::VK_F1, 254),
                                                             Key(platform::ui::VK_F2, 255),
                                                             Key(platform::ui::VK_F3, 256),
                                                             Key(platform::ui::VK_F4, 257),
                                                             Key(platform::ui::VK_F5, 807),
                                                             Key(platform::ui::VK_F5, 810, C),
                                                             Key(platform::ui::VK_F6, 108),
                                                             Key(platform::ui::VK_F6, 282, C),
                                                             Key(platform::ui::VK_F7, 211),
                                                             Key(platform::ui::VK_F7, 283, C),
                                                             Key(platform::ui::VK_F8, 212),
                                                             Key(platform::ui::VK_F8, 451, C),
                                                             Key(platform::ui::VK_HOME, 219),
                                                             Key(platform::ui::VK_LEFT, 231),
                                                             Key(platform::ui::VK_LEFT, 229, C),
                                                             Key(platform::ui::VK_NEXT, 223),
                                                             Key(platform::ui::VK_PRIOR, 224),
                                                             Key(platform::ui::VK_RIGHT, 232),
                                                             Key(platform::ui::VK_RIGHT, 230, C),
                                                             Key(platform::ui::VK_SUBTRACT, 284),
                                                             Key(platform::ui::VK_UP, 228),
                                                             Key(platform::ui::VK_UP, 224, C),
                                                             Key('W', 525, C),
                                                             Key('W', 653, S),
                                                             Key('W', 869, A | S),
                                                             Key('X', 698, C),
                                                             Key('X', 603, A),
                                                             Key('X', 888, S),
                                                             Key('X', 632, C | S),
                                                             Key('X', 786, A | S),
                                                             Key('X', 744, C | A | S),
                                                             Key('Y', 889, A),
                                                             Key('Y', 479, S),
                                                             Key('Z', 286),
                                                             Key('Z', 519, C),
                                                             Key('Z', 819, C | S),
                                                             Char('\\', 197),
                                                             Char('k', 661),
                                                             Char('l', 785, A),
                                                         }};
// Several keys are listed with more than one id, and the order decides: Ctrl+C sends 699 and not
// 729 or 721, Ctrl+M sends 700 and not 730 or 722, Shift+N sends 886 and not 887, and Shift+O
// sends 884 and not 885. Sorting the table by id would change three of these, Ctrl+C keeping 699
// and the others their first ids only by chance of numbering, so leave the entries in place and
// add a new id for a listed key after the existing one.
const resources::AcceleratorRegistration registerMainAccelerators{MainAccelerators};

} // namespace
