// Templates of the raster file dialogs: the TIFF page chooser, the tile chooser of an image beyond
// the extent limit, the file error notice and the colour image warning.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_GROUP;
using platform::ui::WS_TABSTOP;

const DialogTemplate TifPageSelect{
    "TIF_PAGE_SELECT",
    "TIF Image Select",
    DialogUnits(0, 0, 220, 96),
    {
        {-1, ControlKind::Static, "This is image ", DialogUnits(8, 10, 50, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(60, 8, 30, 12), uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {1011, ControlKind::Static, "of ???? possible images available.", DialogUnits(94, 10, 120, 8)},
        {-1, ControlKind::Static, "Select Load below to use this image.", DialogUnits(8, 28, 200, 8)},
        {2769, ControlKind::PushButton, "< Last", DialogUnits(8, 48, 46, 14), WS_TABSTOP},
        {2770, ControlKind::PushButton, "Next >", DialogUnits(60, 48, 46, 14), WS_TABSTOP},
        {1005, ControlKind::DefPushButton, "Load", DialogUnits(112, 48, 46, 14), WS_TABSTOP},
        {2771, ControlKind::PushButton, "Cancel", DialogUnits(164, 48, 46, 14), WS_TABSTOP},
        {2806, ControlKind::PushButton, "Rotate Ac", DialogUnits(60, 72, 46, 14), WS_TABSTOP},
        {2807, ControlKind::PushButton, "Rotate Cw", DialogUnits(112, 72, 46, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerTifPageSelect{TifPageSelect};

// The column is 1000 and the row 1004, so the row's id can't be had by adding one to the column's.
// Both boxes take digits only. Tab follows the order of the rows here: column, row, OK, Cancel.
const DialogTemplate Tile{
    "TILE",
    "Raster Image Tile",
    DialogUnits(0, 0, 160, 72),
    {
        {-1, ControlKind::Static, "Enter Column Number", DialogUnits(8, 10, 84, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(96, 8, 50, 12),
         uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {-1, ControlKind::Static, "Enter Row Number", DialogUnits(8, 28, 84, 8)},
        {1004, ControlKind::Edit, "", DialogUnits(96, 26, 50, 12),
         uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(20, 50, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(90, 50, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerTile{Tile};

// Each label is one line of text 8 units high, so the first sentence is split over two of them and
// a longer wording needs another row. The labels all have id -1, so the text is fixed. There is no
// button with id 2, only OK and Help. The title ends with a space, which matters to code that
// compares it.
const DialogTemplate FileError{
    "FILEERROR",
    "Morvanta File Error ",
    DialogUnits(0, 0, 220, 80),
    {
        {-1, ControlKind::Static, "You may be trying to load a Raster Image Format",
         DialogUnits(10, 8, 200, 8)},
        {-1, ControlKind::Static, "that Morvanta does not understand.", DialogUnits(10, 18, 200, 8)},
        {-1, ControlKind::Static, "Click on the Help button for more information.",
         DialogUnits(10, 32, 200, 8)},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(50, 56, 50, 14), WS_TABSTOP},
        {9, ControlKind::PushButton, "Help", DialogUnits(120, 56, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerFileError{FileError};

// Only the first radio button has WS_GROUP and no later control starts another group, so the four
// act as one choice despite the texts and buttons between them. Giving WS_GROUP to a More
// Information button would split them. From top to bottom their ids are 2342, 2650, 2651 and 2343,
// so the position of a choice can't be worked out from its id. Their own captions are empty
// because the wording takes several lines, which the labels beside them hold. The matching More
// Information buttons are 2649, 4, 5 and 6.
const DialogTemplate WarningColorImage{
    "WARNINGCOLORIMAGE",
    "Warning: Color Image",
    DialogUnits(0, 0, 300, 260),
    {
        {-1, ControlKind::Static, "The image you have loaded contains more than two colors,",
         DialogUnits(8, 6, 284, 8)},
        {-1, ControlKind::Static, "even if it looks black and white.", DialogUnits(8, 15, 284, 8)},
        {-1, ControlKind::Static, "This means that vectorizing the image may not produce",
         DialogUnits(8, 24, 284, 8)},
        {-1, ControlKind::Static, "the results you were expecting.", DialogUnits(8, 33, 284, 8)},
        {-1, ControlKind::GroupBox,
         "Please choose one of the following options:", DialogUnits(4, 46, 292, 180)},
        {2342, ControlKind::RadioButton, "", DialogUnits(10, 58, 10, 10), WS_GROUP | WS_TABSTOP},
        {-1, ControlKind::Static, "Please close the image. I am going to rescan the drawing",
         DialogUnits(24, 58, 210, 8)},
        {-1, ControlKind::Static, "as a two color (black and white) image.", DialogUnits(24, 67, 210, 8)},
        {2649, ControlKind::PushButton, "More Information ...", DialogUnits(236, 58, 56, 12), WS_TABSTOP},
        {2650, ControlKind::RadioButton, "", DialogUnits(10, 82, 10, 10)},
        {-1, ControlKind::Static, "Please do nothing. I am going to convert the image to",
         DialogUnits(24, 82, 210, 8)},
        {-1, ControlKind::Static, "black and white using Morvanta's Threshold function.",
         DialogUnits(24, 91, 210, 8)},
        {-1, ControlKind::Static, "After this dialog has closed,", DialogUnits(24, 100, 210, 8)},
        {-1, ControlKind::Static, "you will automatically enter ", DialogUnits(24, 109, 210, 8)},
        {-1, ControlKind::Static, "Morvanta's Threshold function.", DialogUnits(24, 118, 210, 8)},
        {4, ControlKind::PushButton, "More Information ...", DialogUnits(236, 82, 56, 12), WS_TABSTOP},
        {2651, ControlKind::RadioButton, "", DialogUnits(10, 134, 10, 10)},
        {-1, ControlKind::Static, "Please convert the image to black and white automatically",
         DialogUnits(24, 134, 210, 8)},
        {-1, ControlKind::Static, "when this dialog closes.", DialogUnits(24, 143, 210, 8)},
        {-1, ControlKind::Static, "This option requires no further", DialogUnits(24, 152, 210, 8)},
        {-1, ControlKind::Static, "action on your part. It is quick and", DialogUnits(24, 161, 210, 8)},
        {-1, ControlKind::Static, "easy but may reduce the quality of your raster image.",
         DialogUnits(24, 170, 210, 8)},
        {5, ControlKind::PushButton, "More Information ...", DialogUnits(236, 134, 56, 12), WS_TABSTOP},
        {2343, ControlKind::RadioButton, "", DialogUnits(10, 186, 10, 10)},
        {-1, ControlKind::Static, "Please do nothing. I am intending to do a color conversion",
         DialogUnits(24, 186, 210, 8)},
        {-1, ControlKind::Static, "on this image.", DialogUnits(24, 195, 210, 8)},
        {6, ControlKind::PushButton, "More Information ...", DialogUnits(236, 186, 56, 12), WS_TABSTOP},
        {2001, ControlKind::CheckBox, "Do not show this message again.", DialogUnits(8, 232, 150, 10),
         WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(236, 238, 56, 14), WS_TABSTOP},
    }};
// Runs after the template above is built, as statics of one file are initialised in order, and the
// template then lives until the program ends.
const resources::DialogRegistration registerWarningColorImage{WarningColorImage};

} // namespace
