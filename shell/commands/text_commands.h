// The commands of the drawing's texts: File > Text > Save, the text tool's release in the vector
// editor, and the text painter and shape tags wired into the view and the runs.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

void RegisterTextCommands();

// The vector editor's text tool on button-up: the character editor in the Chars display mode, the
// string editor in the Strings mode, at the pressed point. False when the text tool is not the
// active vector tool (the release is someone else's).
bool CompleteVectorTextTool(platform::ui::WindowHandle window, platform::gdi::Point down, platform::gdi::Point up);
