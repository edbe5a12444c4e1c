// ModifyVector: the one operation behind the vector tools that act on a single picked entity: the
// Erase pen, the entity-pick modes (query, select by pick, colour, width, pick-erase) and the six
// change tools (Split Line, Arc to Line, Line to Arc, Bezier to Line, Line to Bezier, Line to
// Alternative Line). The pick point is VectorEdit.PickFrom.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/ui_types.h"

#include <string>

enum class ChangeTool {
    None,
    SplitLine,
    ArcToLine,
    LineToArc,
    BezierToLine,
    LineToBezier,
    LineToAltLine,
};

// What the pick does, as the shell's tool state sets it.
struct ModifyModes {
    ChangeTool tool = ChangeTool::None;
    int EntityPickMode = 0;     // the pick acts through a pick mode instead of deleting
    int QueryTypeMode = 0;      // the picked entity's type is named
    int SelectByPick = 0;       // with QueryTypeMode: the picked entity's selection mark is negated
    int RecolourToPickMode = 0; // picked entities take the drawing colour
    int PickColourFromVector = 0;
    int WidthToPenMode = 0;
    int PickEraseMode = 0;
};

// What one call did: the entity found (its first record's position, -1 none) and its name for the
// query tip ("Entity: LINE"), empty when nothing was named.
struct ModifyResult {
    int64_t position = -1;
    std::string entityText;
    bool changed = false;
    bool refused = false; // a change the tool would make was refused (degenerate result, undo not written)
};

ModifyResult ModifyVector(platform::ui::WindowHandle window, platform::gdi::DcHandle dc,
                          const ModifyModes& modes);
