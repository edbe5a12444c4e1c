// File > Text > Save, the text tool of the vector editor, and the wiring of the text painter and
// the shape tags.
#include "shell/commands/text_commands.h"

#include "core/settings/state.h"
#include "platform/ui/window_dc.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/shape_tags/shape_tags.h"
#include "recognition/text_drawing/ascii_export.h"
#include "recognition/text_drawing/text_area_tools.h"
#include "recognition/text_drawing/text_editors.h"
#include "recognition/text_drawing/text_outlines.h"
#include "recognition/text_drawing/state.h"
#include "recognition/text_drawing/text_painter.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/state.h"
#include "shell/dialogs/file_dialogs.h"
#include "vector_edit/grab_feedback.h"
#include "view/display/view_mapping.h"
#include "view/painter/state.h"

#include <algorithm>
#include <array>

namespace {

// The path is asked for through a callback, so SaveTextStringsAsAscii decides when the file dialog
// opens. Its result is handed on unchanged, and zero alone brings the status message.
int SaveTextAsAscii(platform::ui::WindowHandle window) {
    const int result = SaveTextStringsAsAscii([window](std::string* path) {
        // A non-zero answer means no file was chosen; the caller's path is then left as it was.
        if (BrowseTextSaveFile(window) != 0) return false;
        *path = FileDialogs.TextSaveFile.Path;
        return true;
    });
    if (result == 0) ShowStatusMessage("Ascii file saved");
    return result;
}

// Move Grab Point's view of a grabbed string: the string alone, drawn over its covered box.
void DrawGrabbedStringSelected(platform::gdi::DcHandle dc, int32_t index) {
    TextStringsState& texts = TextStrings;
    if (index < 0 || index > texts.TextStringLast) return;
    double box[4] = {0, 0, 0, 0};
    MeasureTextStringCovered(box, dc, index);
    // DrawTextStrings takes no index, so the shared range is narrowed to one string and put back
    // afterwards. With strings 0 to 9 and index 4, both bounds are 4 during the call. An early
    // return added between here and the restoring lines would leave the drawing with its other
    // strings cut off.
    const int32_t keptFirst = TextDrawing.FirstDrawnTextString, keptLast = texts.TextStringLast;
    TextDrawing.FirstDrawnTextString = index;
    texts.TextStringLast = index;
    (void)DrawTextStrings(dc, box[0], box[1], box[2], box[3]);
    texts.TextStringLast = keptLast;
    TextDrawing.FirstDrawnTextString = keptFirst;
}

} // namespace

bool CompleteVectorTextTool(platform::ui::WindowHandle window, platform::gdi::Point down, platform::gdi::Point up) {
    const ToolModeState& t = ToolModes;
    if (t.TextTool != 1 || t.VectorEditMode != 1 || t.PointerMode != 0 || t.SelectMode == 1) return false;
    // Either kind of document will do, but one has to be open for the points to be mapped.
    if (Shell.VectorOpen != 1 && Shell.RasterOpen != 1) return false;
    // The offset comes off both points before the mapping: with an offset of 16, a press at client
    // x 116 is mapped as 100.
    const int32_t offset = ToolCursor.ToolPixelOffset;
    const ViewPoint from = ClientToImage(down.x - offset, down.y - offset);
    const ViewPoint to = ClientToImage(up.x - offset, up.y - offset);
    // A context of its own: the caller's is set up for the XOR feedback.
    const platform::ui::WindowDc windowDc(window);
    if (ApplicationDefaults.OcrDisplayMode == 0)
        (void)EditCharacterAtPoint(window, windowDc.get(), from.x, from.y, to.x, to.y);
    else
        (void)EditTextStringAtPoint(window, windowDc.get(), from.x, from.y, to.x, to.y);
    // The release counts as handled even when the editor changed nothing, since its result is
    // dropped above.
    return true;
}

void RegisterTextCommands() {
    InstallTextDrawing();
    vector_edit::GrabTextHooks().DrawSelected = DrawGrabbedStringSelected;
    // The index is passed as both first and last, so the conversion covers this one string.
    vector_edit::GrabTextHooks().DrawOutline = [](platform::gdi::DcHandle dc, int32_t index) {
        (void)ConvertTextToVectors(dc, index, index, 1, 0);
    };
    InstallShapeTags();
    // The box is both input and output: the area asked for goes in, and the area the selection
    // covered replaces it.
    PainterHooks.SelectTextStringsInArea = [](platform::gdi::DcHandle dc, double box[4]) {
        const std::array<double, 4> covered =
            SelectTextStringsInArea(Shell.MainWindowHandle, dc, box[0], box[1], box[2], box[3], CurrentTextAreaModes());
        std::copy(covered.begin(), covered.end(), box);
        return true;
    };
    RegisterCommandHandler(TextSaveCommand, SaveTextAsAscii);
}
