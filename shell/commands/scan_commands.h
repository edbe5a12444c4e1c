// File > Acquire, its options and the step-by-step Special menu, File > Tile > Add Tile from Twain
// Source, and the way a transferred image becomes the raster or a floating tile. The connection to
// the source lives in scanning/connection.h; these are its menu commands.
#pragma once

#include "platform/system/hook_table.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ScanCommandsState {
    int TwainConfirmPending = 1; // the scanner question is still to be asked in this run
    int TwainTileMode = 0;       // the running acquisition's image becomes a floating tile
    int ImagesDelivered = 0;     // images the running acquisition has handed to the window
};
extern ScanCommandsState ScanCommands;

// Load from Twain Source (100) and Add Tile from Twain Source / Paste From > Twain Source (468).
int AcquireFromTwainHandler(platform::ui::WindowHandle window, int commandId);
// Select Twain Source (101) and Setup (118).
int SelectTwainSourceHandler(platform::ui::WindowHandle window);
int TwainSetupHandler(platform::ui::WindowHandle window);
// The Special menu's steps (201 to 208).
int TwainSpecialHandler(platform::ui::WindowHandle window, int commandId);

// The transferred image as the floating tile (PasteBuffer and its unchanged copy in the
// MoveBuffer), for the Paste command to place. 0, or -1 without a raster, -3 without memory.
int LoadTwainTile(platform::ui::WindowHandle window);

// The bands of rows the plain route moves the image in: about half a million pixels each, from
// the top, neighbouring bands sharing one row ((first, last) inclusive).
std::vector<std::pair<std::int64_t, std::int64_t>> TwainBlitBands(std::int64_t width, std::int64_t height);
// What Optimize Twain's route takes as the memory to be had now (bytes); without a probe the
// system's figure. An image larger than it goes through a temporary file.
void SetTwainMemoryProbe(std::function<std::uint64_t()> probe);

// What ends a command-file run waiting for an image that will not come (the interpreter installs
// it); without it the run stays waiting.
void SetScanRunFailureHook(std::function<void(const std::string& reason)> hook);
// Which of the calls above are set, for the start-up check (an optional one has a default or
// serves a single run).
void ListScanCommandHooks(platform::system::HookEntries& entries);

// Registers the commands, the source event filter of the message loop, the raster reader of the
// "TWAIN" tag and the main window's scanning interfaces; the system's scanner interface is the
// source manager unless a test installed another (scanning::Hooks().MakeManager).
void RegisterScanCommands();

// Puts the record above and the connection back to their start.
void ResetScanCommandsState();
