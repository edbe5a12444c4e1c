// Templates of the PDF import dialogs: the import settings, the page chooser and the notice.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
constexpr uint32_t TabStop = platform::ui::WS_TABSTOP;
// WS_GROUP only, with no tab stop included: a control that opens a group and should be reached
// with Tab needs TabStop | Group.
constexpr uint32_t Group = platform::ui::WS_GROUP;

// BMP and JPEG form the only radio set; "Make Arcs" carries Group to close it, and everything from
// there to OK is one keyboard group. Each limit edit belongs to the check box on its row and has
// the next id: 2800 and 2801, 2804 and 2805, 2802 and 2803. Keep the pairs together when moving a
// row. The edits lack the number style, so they accept any text, including a decimal point.
const DialogTemplate ImportPdf{
    "IMPORT_PDF",
    "PDF Import Settings",
    DialogUnits(0, 0, 236, 214),
    {
        {-1, ControlKind::GroupBox, "Raster", DialogUnits(6, 4, 224, 48)},
        {-1, ControlKind::Static, "Raster max. DPI Limit", DialogUnits(14, 18, 80, 8)},
        {2790, ControlKind::Edit, "", DialogUnits(96, 16, 40, 12), TabStop | Group},
        {-1, ControlKind::Static, "Color raster as", DialogUnits(14, 36, 60, 8)},
        {2794, ControlKind::RadioButton, "BMP", DialogUnits(96, 35, 40, 10), TabStop | Group},
        {2795, ControlKind::RadioButton, "JPEG", DialogUnits(140, 35, 40, 10), TabStop},
        {-1, ControlKind::GroupBox, "Vectors", DialogUnits(6, 56, 224, 130)},
        {2791, ControlKind::CheckBox, "Make Arcs", DialogUnits(14, 68, 90, 10), TabStop | Group},
        {2796, ControlKind::CheckBox, "Make Beziers", DialogUnits(14, 82, 90, 10), TabStop},
        {2792, ControlKind::CheckBox, "Make Circles", DialogUnits(14, 96, 90, 10), TabStop},
        {2797, ControlKind::CheckBox, "Load PDF Text", DialogUnits(120, 68, 104, 10), TabStop},
        {2798, ControlKind::CheckBox, "Load Solid White Rectangles", DialogUnits(120, 82, 106, 10), TabStop},
        {2800, ControlKind::CheckBox, "Make Dash Lines", DialogUnits(14, 114, 80, 10), TabStop},
        {-1, ControlKind::Static, "Dash Limit", DialogUnits(120, 115, 50, 8)},
        {2801, ControlKind::Edit, "", DialogUnits(176, 113, 40, 12), TabStop},
        {2804, ControlKind::CheckBox, "Discern Dot Lines", DialogUnits(14, 130, 80, 10), TabStop},
        {-1, ControlKind::Static, "Dot Limit", DialogUnits(120, 131, 50, 8)},
        {2805, ControlKind::Edit, "", DialogUnits(176, 129, 40, 12), TabStop},
        {2802, ControlKind::CheckBox, "Make Arrow Lines", DialogUnits(14, 146, 80, 10), TabStop},
        {-1, ControlKind::Static, "Angle Limit", DialogUnits(120, 147, 50, 8)},
        {2803, ControlKind::Edit, "", DialogUnits(176, 145, 40, 12), TabStop},
        {2793, ControlKind::CheckBox, "Always display Vector Colors on load", DialogUnits(14, 166, 160, 10), TabStop},
        {3, ControlKind::PushButton, "Help", DialogUnits(120, 192, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(176, 192, 50, 14), TabStop},
    }};
// Runs during static initialization, after ImportPdf above it has been built.
const resources::DialogRegistration registerImportPdf{ImportPdf};

const DialogTemplate PdfPageSelect{
    "PDF_PAGE_SELECT",
    "PDF Page Select",
    DialogUnits(0, 0, 220, 134),
    {
        {-1, ControlKind::Static, "This is page ", DialogUnits(10, 12, 46, 8)},
        {2810, ControlKind::Edit, "", DialogUnits(58, 10, 30, 12), TabStop | Group},
        {2811, ControlKind::Static, "of ???? possible pages available.", DialogUnits(94, 12, 122, 8)},
        {2812, ControlKind::PushButton, "< Last", DialogUnits(10, 30, 50, 14), TabStop},
        {2813, ControlKind::PushButton, "Next >", DialogUnits(64, 30, 50, 14), TabStop},
        {-1, ControlKind::Static, "Select Load below to use this page.", DialogUnits(10, 52, 200, 8)},
        {2814, ControlKind::Static, "The Page contains  ????", DialogUnits(10, 64, 200, 8)},
        {-1, ControlKind::GroupBox, "Load", DialogUnits(6, 76, 110, 30)},
        {2815, ControlKind::CheckBox, "Raster", DialogUnits(12, 91, 44, 10), TabStop | Group},
        {2816, ControlKind::CheckBox, "Vector", DialogUnits(60, 91, 44, 10), TabStop},
        {2817, ControlKind::PushButton, "Rotate Ac", DialogUnits(124, 84, 44, 14), TabStop},
        {2818, ControlKind::PushButton, "Rotate Cw", DialogUnits(170, 84, 44, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(110, 114, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "Load", DialogUnits(164, 114, 50, 14), TabStop},
    }};
const resources::DialogRegistration registerPdfPageSelect{PdfPageSelect};

// The message is empty in the template and is reached through id 1009. Its box is 16 units high,
// room for two lines, since a dialog unit is an eighth of the character height; a longer text
// would be cut off.
const DialogTemplate PdfNoImage{
    "PDF_NO_IMAGE",
    "PDF information",
    DialogUnits(0, 0, 200, 62),
    {
        {1009, ControlKind::Static, "", DialogUnits(10, 12, 180, 16)},
        {3, ControlKind::PushButton, "Help", DialogUnits(86, 40, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(142, 40, 50, 14), TabStop | Group},
    }};
const resources::DialogRegistration registerPdfNoImage{PdfNoImage};

} // namespace
