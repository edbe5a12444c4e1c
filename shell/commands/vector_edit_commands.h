// Vector Edit commands: vector UnDo, the end-point snap settings, Measure, and the Select tool
// with its by-cursor sub-mode.
#pragma once

void RegisterVectorEditCommands();

// The value items of the Vector Edit menu, UnPick, Paste From > File and the select-all toggle
// (registered by the above).
void RegisterVectorEditMenuValueCommands();
