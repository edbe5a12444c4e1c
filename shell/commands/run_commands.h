// The Run menu and its keys: OCR only, vectorization only, both, the undo of a run, the
// Picture/Photo run, the template drawing items and the template files. Each handler gives 0 when done and a
// negative value when it failed or was refused.
#pragma once

#include "platform/ui/ui_types.h"

#include <string>

// Command ids of the Run menu family.
enum RunCommandId : int {
    RunOcrCommandId = 108,
    RunOcrRasterCommandId = 811,
    RunVectorizationCommandId = 211,
    RunAllCommandId = 212,
    PicturePhotoRunCommandId = 663,
    UndoRasterOcrCommandId = 282,
    UndoOcrRasterCommandId = 812,
    UndoVectorizationCommandId = 283,
    TemplateDrawCommandId = 624,
    TemplatePolygonCommandId = 622,
    TemplateRectangleCommandId = 623,
    TemplatesInclusiveCommandId = 625,
    TemplatesExclusiveCommandId = 626,
    SaveTemplatesCommandId = 879,
    LoadTemplatesCommandId = 880,
    MergeTemplatesCommandId = 881,
};

// Registers 108, 811, 211, 212, 663, 282, 812, 283, 622 to 626 and 879 to 881.
void RegisterRunCommands();

// Why the run command would be refused because this build has no road for it, for a log that
// must name the cause ("Outline vectorization is not available in this build"); empty when the
// run can start as far as the build goes.
[[nodiscard]] std::string RunNotBuiltReason(int commandId);
