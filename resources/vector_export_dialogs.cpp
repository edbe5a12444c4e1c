// Templates of the vector export dialogs: DXF/DWG, CNC and PDF options and the export scale.
#include "resources/dialog_template.h"

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::DialogUnits;
// Marks a control that the Tab key stops at. Tab follows the order of the entries in a template,
// not their ids or positions, so moving an entry changes the keyboard path through the dialog.
constexpr uint32_t TabStop = platform::ui::WS_TABSTOP;
// Opens a new control group, which runs on until the next entry that carries this flag. Radio
// buttons in one group exclude each other and share the arrow keys, so the flag belongs on the
// first button of a set, and the first control after the set needs it too if the set is to end
// there.
constexpr uint32_t Group = platform::ui::WS_GROUP;

// Three radio sets start at 2594, 2635 and 2788; the flags on 2635, 2593 and 2671 close the set
// before them. Ids do not follow the screen order: the Bezier choices are 2594, 2597 and 2595, and
// 2596 between them is the segment count field, so code must not treat 2594 to 2597 as a plain run
// of radio buttons. Captions with id -1 cannot be told apart by id, while "CAD Color Index" has
// 111 and can be looked up. The combo box at y 160 with height 80 reaches 240, past the dialog's
// 210, because a drop-down's height includes its open list.
const DialogTemplate ExportDxfDwg{
    "EXPORT_DXF_DWG",
    "DXF/ DWG Export Settings",
    DialogUnits(0, 0, 250, 210),
    {
        {-1, ControlKind::GroupBox, "Bezier Vectors", DialogUnits(6, 4, 116, 74)},
        {2594, ControlKind::RadioButton, "Bezier -> Splines", DialogUnits(12, 16, 100, 10), TabStop | Group},
        {2597, ControlKind::RadioButton, "Bezier -> Arcs", DialogUnits(12, 30, 100, 10), TabStop},
        {2595, ControlKind::RadioButton, "Bezier -> Polylines", DialogUnits(12, 44, 100, 10), TabStop},
        {-1, ControlKind::Static, "Segments", DialogUnits(24, 60, 40, 8)},
        {2596, ControlKind::Edit, "", DialogUnits(66, 58, 30, 12), TabStop},
        {-1, ControlKind::GroupBox, "Layers", DialogUnits(128, 4, 116, 74)},
        {2635, ControlKind::RadioButton, "Vectors -> Color Layers", DialogUnits(134, 16, 104, 10),
         TabStop | Group},
        {2636, ControlKind::RadioButton, "Vectors -> Type Layers", DialogUnits(134, 30, 104, 10), TabStop},
        {2640, ControlKind::RadioButton, "Vectors -> True Color", DialogUnits(134, 44, 104, 10), TabStop},
        {2593, ControlKind::CheckBox, "CAD Color0 -> Color7", DialogUnits(12, 86, 100, 10), TabStop | Group},
        {2599, ControlKind::CheckBox, "Include Line Widths", DialogUnits(12, 100, 100, 10), TabStop},
        {2639, ControlKind::CheckBox, "Attach Raster Image", DialogUnits(12, 114, 100, 10), TabStop},
        {111, ControlKind::Static, "CAD Color Index", DialogUnits(134, 88, 60, 8)},
        {2598, ControlKind::Edit, "", DialogUnits(198, 86, 30, 12), TabStop},
        {-1, ControlKind::GroupBox, "Text Font", DialogUnits(128, 104, 116, 40)},
        {2788, ControlKind::RadioButton, "Default (Standard)", DialogUnits(134, 116, 104, 10),
         TabStop | Group},
        {2789, ControlKind::RadioButton, "User Set (Arial etc)", DialogUnits(134, 130, 104, 10), TabStop},
        {-1, ControlKind::Static, "Default DXF/DWG Version", DialogUnits(12, 150, 110, 8)},
        {2671, ControlKind::ComboBox, "", DialogUnits(12, 160, 110, 80), TabStop | Group},
        {3, ControlKind::PushButton, "Help", DialogUnits(84, 188, 50, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(138, 188, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(192, 188, 50, 14), TabStop},
    }};
// Nothing in this file uses this object by name; the registration is done by its constructor
// during static initialisation. Objects in one source file are initialised in the order of their
// definitions, so it has to stay below its template, or it would be handed one that is not yet
// built. The other pairs in this file depend on the same order.
const resources::DialogRegistration registerExportDxfDwg{ExportDxfDwg};

// Ids 2594 to 2597 keep the roles they have in EXPORT_DXF_DWG, but the next ones do not: 2598 is
// the Z offset here and the color index there, and 2599 is an edit field here and a check box
// there. Code that reads these ids must therefore know which dialog it serves. The flag on 2598
// ends the Bezier radio set. The Z fields run 2598, 2601, 2599, 2600 from top to bottom, and Tab
// follows that order. The two rotate options are check boxes and not a radio pair, so both can be
// left clear.
const DialogTemplate ExportCnc{
    "EXPORT_CNC",
    "CNC Export Settings",
    DialogUnits(0, 0, 250, 190),
    {
        {-1, ControlKind::GroupBox, "Bezier Vectors", DialogUnits(6, 4, 238, 62)},
        {2594, ControlKind::RadioButton, "Bezier -> Cubic Splines     (G05)", DialogUnits(12, 16, 150, 10),
         TabStop | Group},
        {2597, ControlKind::RadioButton, "Bezier -> Arcs           (G02/G03)", DialogUnits(12, 30, 150, 10),
         TabStop},
        {2595, ControlKind::RadioButton, "Bezier -> Polylines            (G01)", DialogUnits(12, 44, 150, 10),
         TabStop},
        {-1, ControlKind::Static, "Polyline Segments", DialogUnits(166, 46, 44, 8)},
        {2596, ControlKind::Edit, "", DialogUnits(212, 44, 26, 12), TabStop},
        {-1, ControlKind::Static, "Z Offset", DialogUnits(12, 76, 70, 8)},
        {2598, ControlKind::Edit, "", DialogUnits(86, 74, 40, 12), TabStop | Group},
        {-1, ControlKind::Static, "Z Max for Passes", DialogUnits(12, 92, 70, 8)},
        {2601, ControlKind::Edit, "", DialogUnits(86, 90, 40, 12), TabStop},
        {-1, ControlKind::Static, "Z Limit per Pass", DialogUnits(12, 108, 70, 8)},
        {2599, ControlKind::Edit, "", DialogUnits(86, 106, 40, 12), TabStop},
        {-1, ControlKind::Static, "Z Retract per Pass", DialogUnits(12, 124, 70, 8)},
        {2600, ControlKind::Edit, "", DialogUnits(86, 122, 40, 12), TabStop},
        {2602, ControlKind::CheckBox, "Rotate Clockwise", DialogUnits(140, 76, 100, 10), TabStop | Group},
        {2603, ControlKind::CheckBox, "Rotate Anti-Clockwise", DialogUnits(140, 90, 100, 10), TabStop},
        {-1, ControlKind::Static, "The scale comes from File > Vector > Scale Options...",
         DialogUnits(12, 144, 230, 8)},
        {3, ControlKind::PushButton, "Help", DialogUnits(84, 168, 50, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(138, 168, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(192, 168, 50, 14), TabStop},
    }};
const resources::DialogRegistration registerExportCnc{ExportCnc};

// The two color choices form one radio set, opened by the flag on 2785. The buttons are 50 wide
// and step by 54 from x 6 to 60 and 114, so the last one ends at 164 and leaves the same margin of
// 6 in the width of 170. A further button in this row would need a wider dialog.
const DialogTemplate ExportPdf{
    "EXPORT_PDF",
    " PDF Export Settings",
    DialogUnits(0, 0, 170, 80),
    {
        {2785, ControlKind::RadioButton, "Save Vector Colors", DialogUnits(12, 12, 100, 10), TabStop | Group},
        {2786, ControlKind::RadioButton, "Save Type Colors", DialogUnits(12, 26, 100, 10), TabStop},
        {3, ControlKind::PushButton, "Help", DialogUnits(6, 58, 50, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(60, 58, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(114, 58, 50, 14), TabStop},
    }};
const resources::DialogRegistration registerExportPdf{ExportPdf};

// The radio set 1056, 1057, 1062 picks the method, and the flag on 1049 ends it. The fields of all
// three methods are present at once, since the template itself neither hides nor disables any. The
// scale factors, at y 182, lie below the Geo box, which ends at 124 + 52 = 176. They use 2215 and
// 2216, the same ids as the factors in SCALEVECTOR. Ids 2639 and 2640 are unit lists here but a
// check box and a radio button in EXPORT_DXF_DWG; this works because an id has to be unique only
// within its own dialog.
const DialogTemplate ExportScale{
    "EXPORT_SCALEVECTOR",
    "Export Vector Scale Settings",
    DialogUnits(0, 0, 300, 236),
    {
        {1056, ControlKind::RadioButton, "DPI", DialogUnits(12, 10, 40, 10), TabStop | Group},
        {1057, ControlKind::RadioButton, "Distance", DialogUnits(60, 10, 50, 10), TabStop},
        {1062, ControlKind::RadioButton, "Geo", DialogUnits(118, 10, 40, 10), TabStop},
        {-1, ControlKind::Static, "DPI", DialogUnits(12, 28, 30, 8)},
        {1049, ControlKind::Edit, "", DialogUnits(48, 26, 50, 12), TabStop | Group},
        {-1, ControlKind::GroupBox, "Original Drawing Scale", DialogUnits(6, 44, 288, 36)},
        {1060, ControlKind::Edit, "", DialogUnits(12, 58, 56, 12), TabStop},
        {2639, ControlKind::ComboBox, "", DialogUnits(72, 58, 70, 80), TabStop},
        {-1, ControlKind::Static, ":", DialogUnits(146, 60, 6, 8)},
        {1061, ControlKind::Edit, "", DialogUnits(154, 58, 56, 12), TabStop},
        {2640, ControlKind::ComboBox, "", DialogUnits(214, 58, 70, 80), TabStop},
        {-1, ControlKind::GroupBox, "Distance", DialogUnits(6, 84, 288, 36)},
        {-1, ControlKind::Static, "Image Pixels Distance", DialogUnits(12, 92, 80, 8)},
        {1058, ControlKind::Edit, "", DialogUnits(12, 102, 56, 12), TabStop},
        {-1, ControlKind::Static, "Vector Units Distance", DialogUnits(100, 92, 80, 8)},
        {1059, ControlKind::Edit, "", DialogUnits(100, 102, 56, 12), TabStop},
        {2642, ControlKind::ComboBox, "", DialogUnits(160, 102, 70, 80), TabStop},
        {2217, ControlKind::PushButton, "Measure", DialogUnits(236, 100, 50, 14), TabStop},
        {-1, ControlKind::GroupBox, "Geo", DialogUnits(6, 124, 288, 52)},
        {-1, ControlKind::Static, "Geo Pixel Scale X, Y", DialogUnits(12, 134, 80, 8)},
        {1063, ControlKind::Edit, "", DialogUnits(100, 132, 56, 12), TabStop},
        {1064, ControlKind::Edit, "", DialogUnits(160, 132, 56, 12), TabStop},
        {-1, ControlKind::Static, "Raster Tie Point X, Y", DialogUnits(12, 148, 80, 8)},
        {1052, ControlKind::Edit, "", DialogUnits(100, 146, 56, 12), TabStop},
        {1053, ControlKind::Edit, "", DialogUnits(160, 146, 56, 12), TabStop},
        {2214, ControlKind::PushButton, "Select", DialogUnits(236, 146, 50, 14), TabStop},
        {-1, ControlKind::Static, "Vector Tie Point X, Y", DialogUnits(12, 162, 80, 8)},
        {1054, ControlKind::Edit, "", DialogUnits(100, 160, 56, 12), TabStop},
        {1055, ControlKind::Edit, "", DialogUnits(160, 160, 56, 12), TabStop},
        {-1, ControlKind::Static, "Scale Factor X, Y", DialogUnits(12, 184, 80, 8)},
        {2215, ControlKind::Edit, "", DialogUnits(100, 182, 56, 12), TabStop},
        {2216, ControlKind::Edit, "", DialogUnits(160, 182, 56, 12), TabStop},
        {-1, ControlKind::Static, "Export Units", DialogUnits(12, 200, 80, 8)},
        {2641, ControlKind::ComboBox, "", DialogUnits(100, 198, 90, 80), TabStop},
        {3, ControlKind::PushButton, "Help", DialogUnits(132, 216, 50, 14), TabStop},
        {2, ControlKind::PushButton, "Cancel", DialogUnits(186, 216, 50, 14), TabStop},
        {1, ControlKind::DefPushButton, "OK", DialogUnits(240, 216, 50, 14), TabStop},
    }};
const resources::DialogRegistration registerExportScale{ExportScale};

} // namespace
