// The Type menu: choosing the vectorization preset and opening its settings dialog. Each handler
// gives 0 when done and a negative value when it failed or was refused.
#pragma once

inline constexpr int TypeSettingsCommandId = 611;

// Registers the eleven preset items (125, 134, 127, 252, 128, 610, 129, 179, 135, 679, 131) and 611.
void RegisterTypeCommands();
