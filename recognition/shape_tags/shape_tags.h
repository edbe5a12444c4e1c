// The Kestrel tagging pass at the end of a recognition run: every string of the run tagged with
// the figure drawn around it, or as standing in empty space, or deleted.
#pragma once

// Tags the strings of the last run (RunDriver.RunStartTextStringIndex to TextStringLast); 0.
int ClassifyKestrelShapes();

// Hooks the pass into the run driver.
void InstallShapeTags();
