// The main window's three one-minute timers: vector and raster auto-save into two alternating
// backups in the WorkDirectory, and the prompt-keyboard click a command file arms.
#pragma once

#include "platform/ui/ui_types.h"

#include <cstdint>

constexpr uintptr_t VectorAutoSaveTimerId = 1;
constexpr uintptr_t RasterAutoSaveTimerId = 2;
constexpr uintptr_t PromptKeyboardTimerId = 4;
constexpr uint32_t TimerPeriodMs = 60000;

struct TimerRecord {
    uintptr_t Id = 0;
    int TickCount = 0;       // minutes since the last backup or prompt
    uintptr_t RunningId = 0; // 0 while the timer is not running
};

// The auto-save intervals are the defaults' VectorAutoSaveMinutes and RasterAutoSaveMinutes.
struct TimersState {
    TimerRecord VectorAutoSaveTimer{VectorAutoSaveTimerId};
    TimerRecord RasterAutoSaveTimer{RasterAutoSaveTimerId};
    TimerRecord PromptKeyboardTimer{PromptKeyboardTimerId};
    int PromptKeyboardMinutes = 0; // keyword PROMPTKEYBOARD; 0 off
    int VectorBackupNext = 1;      // 1: the next backup is "Autobak1", 2: "Autobak2"
    int RasterBackupNext = 1;
};
extern TimersState Timers;

void StartVectorAutoSaveTimer(platform::ui::WindowHandle window);
void StopVectorAutoSaveTimer(platform::ui::WindowHandle window);
void StartRasterAutoSaveTimer(platform::ui::WindowHandle window);
void StopRasterAutoSaveTimer(platform::ui::WindowHandle window);
void StartPromptKeyboardTimer(platform::ui::WindowHandle window);
void StopPromptKeyboardTimer(platform::ui::WindowHandle window);
// The WM_TIMER branch of the main window; an id of no running timer is ignored.
void HandleTimerTick(platform::ui::WindowHandle window, uintptr_t timerId);

// Writes the raster backup now (what a raster tick does when its interval is reached). 0 written,
// 1 skipped (no writer for the type, reported in the status bar), negative a failed write.
int WriteRasterBackup(platform::ui::WindowHandle window);
// Writes the drawing backup now. 0 written, negative failed.
int WriteVectorBackup(platform::ui::WindowHandle window);

void ResetTimersState();
