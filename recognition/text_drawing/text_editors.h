// The text tool of the vector editor: one recognised character corrected in "Char Edit", or one
// text string edited (or a new one typed) in "Vector Text  Edit", each change kept for UnDo.
#pragma once

#include "core/vector_store/text_table_state.h"
#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

#include <cstdint>
#include <string>

// What the editors and their dialogs exchange; kept from call to call.
struct TextEditFieldsRecord {
    std::string EditedText;        // never longer than EditedTextLimit - 1 bytes
    int32_t EditedTextLimit = 255; // terminator included: 255 for strings, 2 for a character
    int32_t EditAngle = 0;         // whole degrees, clockwise as displayed
    int32_t EditHeight = 27;       // raster pixels
    double EditOriginX = 0.0, EditOriginY = 0.0;
    TextFontRecord EditFont;
    TextFontRecord OpenedFont;
    int16_t EditColour[4] = {0, 0, 0, 0}; // red, green, blue, colour index of a new string
    int32_t ShownHeight = 0;
    int32_t NewLinePressed = 0;
};

struct TextEditorsState {
    TextEditFieldsRecord TextEditFields;
    // The output choice: 0/0 "Text as Text", 1/0 LINE and BEZIER, 1/27 POLYBEZIER, 1/26 POLYGON-SOLID.
    int32_t TextAsVectors = 0;
    int16_t TextVectorType = 0;
};
extern TextEditorsState TextEditors;

// Corrects the first recognised character whose box holds the from-to points: a typed character
// replaces it, an emptied field deletes it. 1 when it changed, else 0 (no dialog without a hit).
int EditCharacterAtPoint(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double fromX, double fromY,
                         double toX, double toY);

// Edits the string under the from point, or types a new one there. 1 when a string was added,
// changed or converted, 0 when nothing changed, -1 when the TextStore cannot be opened.
int EditTextStringAtPoint(platform::ui::WindowHandle window, platform::gdi::DcHandle dc, double fromX,
                          double fromY, double toX, double toY);

// The dialog procedures of "OCRCharIn" and "OCRStringIn".
intptr_t CharEditDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                         platform::ui::LPARAM lParam);
intptr_t TextEditDlgProc(platform::ui::WindowHandle dialog, unsigned message, platform::ui::WPARAM wParam,
                         platform::ui::LPARAM lParam);

// The text undo bookkeeping of the editors and the area tools: the entry goes to its pending list
// (a full list is filed as an undo step first) and UnDo is offered.
void RecordPendingTextDeletion(platform::ui::WindowHandle window, int32_t index);
void RecordPendingTextCopy(platform::ui::WindowHandle window, int32_t index, const TextStringRecord& copy);
