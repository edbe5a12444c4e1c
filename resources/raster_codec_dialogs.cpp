// Templates of the raster writers' option dialogs: JPEG quality, PNG compression and PNG filters.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
using platform::ui::WS_TABSTOP;

// The number style lets only digits be typed, so no sign or decimal point, but it sets no upper
// limit. The label has id -1 because nothing needs to address it, while the edit box has an id of
// its own through which its value can be reached. OK and Cancel use the Win32 ids 1 and 2; Help is
// 9 here, but 3 in the raster effect dialogs.
const DialogTemplate JpegQuality{
    "JPEGQUALITY",
    "JPEG Photo Quality Setting",
    DialogUnits(0, 0, 180, 64),
    {
        {-1, ControlKind::Static, "Photo Quality", DialogUnits(10, 12, 70, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(90, 10, 40, 12),
         uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(8, 40, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(64, 40, 50, 14), WS_TABSTOP},
        {9, ControlKind::PushButton, "Help", DialogUnits(120, 40, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerJpegQuality{JpegQuality};

// Uses the same control ids and button layout as JpegQuality, so only the template name tells the
// two apart. The 0-9 range is just label text: the edit box also takes 10 or 99.
const DialogTemplate PngCompression{
    "PNGCOMPRESSION",
    "PNG Compression Setting",
    DialogUnits(0, 0, 180, 64),
    {
        {-1, ControlKind::Static, "Compression (0-9)", DialogUnits(10, 12, 74, 8)},
        {1000, ControlKind::Edit, "", DialogUnits(90, 10, 40, 12),
         uint32_t(WS_TABSTOP) | platform::ui::ES_NUMBER_STYLE},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(8, 40, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(64, 40, 50, 14), WS_TABSTOP},
        {9, ControlKind::PushButton, "Help", DialogUnits(120, 40, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerPngCompression{PngCompression};

// The five filter boxes have consecutive ids in the order of the PNG filter types, so id minus
// 2559 is the type: Paeth is 2563 - 2559 = 4. Keep that order if boxes are moved. "All" lies
// outside the run, with id 2358.
const DialogTemplate PngFilters{
    "PNGFILTERS",
    "PNG Filter Selection",
    DialogUnits(0, 0, 180, 120),
    {
        {2559, ControlKind::CheckBox, "None", DialogUnits(12, 10, 70, 10), WS_TABSTOP},
        {2560, ControlKind::CheckBox, "Sub", DialogUnits(12, 24, 70, 10), WS_TABSTOP},
        {2561, ControlKind::CheckBox, "Up", DialogUnits(12, 38, 70, 10), WS_TABSTOP},
        {2562, ControlKind::CheckBox, "Average", DialogUnits(12, 52, 70, 10), WS_TABSTOP},
        {2563, ControlKind::CheckBox, "Paeth", DialogUnits(12, 66, 70, 10), WS_TABSTOP},
        {2358, ControlKind::CheckBox, "All", DialogUnits(96, 10, 70, 10), WS_TABSTOP},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(8, 96, 50, 14), WS_TABSTOP},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(64, 96, 50, 14), WS_TABSTOP},
        {9, ControlKind::PushButton, "Help", DialogUnits(120, 96, 50, 14), WS_TABSTOP},
    }};
const resources::DialogRegistration registerPngFilters{PngFilters};

} // namespace
