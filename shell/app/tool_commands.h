// The tool selection commands: the edit modes' pen types, the drawing, modify and pick tools, Window
// Mode, Zoom Window and Pan, and the undo keys; and the view's tool feedback kept in step with them.
#pragma once

#include "platform/ui/ui_types.h"

// Registers every command above.
void RegisterToolCommands();

// Tells the view's tool feedback (the tool picture, pick box and footprint, the snap highlight) which
// tool is in use, and takes a drawn tool cursor off the view when no tool is left. The main window
// calls it after every command.
void SyncToolFeedback(platform::ui::WindowHandle window);
