// Vector Edit commands: vector UnDo, the end-point snap settings, Measure, and the Select tool
// with its by-cursor sub-mode.
#pragma once

void RegisterVectorEditCommands();
