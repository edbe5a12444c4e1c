// The small dialogs that set drawing values the menus do not list: the grid snap distance, the pen
// width (of the vector pen, and of the raster pen through it), and the line type new lines and Line
// to Alternative Line take. Each dialog is modal, owned by the window given.
#pragma once

#include "platform/ui/window.h"

#include <cstdint>

// GRID_SNAP_SELECT: ApplicationDefaults.GridSnapSpacing. OK stores the value typed (a negative one
// as 0.0); Cancel keeps it and sets Shell.DialogCancelled.
intptr_t GridSnapDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);
// LINEWIDTH_USERSPECIFIED: VectorDrawingState.VectorPenWidth, the same way; the dialog opens with its
// top-left corner at the mouse cursor.
intptr_t PenWidthDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                            platform::ui::LPARAM lParam);
// LINETYPES: a click on one of the seven type buttons sets VectorEdit.CurrentLineType and closes the
// dialog; Esc sets Shell.DialogCancelled and keeps the type.
intptr_t LineTypesDialogProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                             platform::ui::LPARAM lParam);
// Checks the given type button alone; with a delay above 0 the pressed button stays shown that many
// seconds before the caller goes on.
void CheckLineTypeButtons(platform::ui::WindowHandle dialog, int button, float delay);

// The line type of a LINETYPES button, 0 for an id that is not one.
[[nodiscard]] int16_t LineTypeOfButton(int button);

// The three dialogs run modally; the result is the dialog's (IDOK, IDCANCEL or -1).
intptr_t RunGridSnapDialog(platform::ui::WindowHandle owner);
intptr_t RunPenWidthDialog(platform::ui::WindowHandle owner);
intptr_t RunLineTypesDialog(platform::ui::WindowHandle owner);
