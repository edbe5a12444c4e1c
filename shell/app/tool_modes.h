// Tool-mode state: whether a tool is active, its orderly cancel through the commands that own it,
// the one save area, and the zoom history push.
#pragma once

void PushViewHistory();
[[nodiscard]] int IsToolModeActive();
void CancelToolModes();
void SaveToolModes();
void RestoreToolModes();
// Empties the zoom history (the document operations call it).
void ClearViewHistory();
