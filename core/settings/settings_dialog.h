// The "Vectorization Settings" dialog: a tab control with four pages over VectorizationSettings.
#pragma once

#include "platform/ui/dialog.h"

// Control ids of the frame and its pages.
enum : int {
    SettingsTabControl = 2591,
    SettingsDefaultButton = 1007,
    SettingsHelpButton = 3,
    SettingsLoadButton = 1005,
    SettingsSaveButton = 1006,
    // General
    LineWidthEdit = 2622,
    DeviationFactorEdit = 2623,
    CornerSnapEdit = 2624,
    PassThroSnapEdit = 2625,
    GapJumpDistanceEdit = 2626,
    LooseEndsLengthEdit = 1017,
    ConnectThroNodesCheck = 1070,
    AlignToGridCheck = 1071,
    OcrOnCheck = 1009,
    // Angle Optimization
    OrthogonalCheck = 1008,
    OrthogonalToleranceEdit = 1016,
    Angle30Check = 1011,
    Angle45Check = 1012,
    Angle60Check = 1013,
    Angle120Check = 2570,
    Angle135Check = 1015,
    Angle150Check = 2376,
    AngleToleranceEdit = 1014,
    // Object Identification
    ArcCheck = 2572,
    BezierCheck = 2573,
    CircleCheck = 2574,
    ArrowLineCheck = 2571,
    DashLineCheck = 2575,
    PolylineCheck = 1069,
    Hatch90Check = 2576,
    Hatch30Check = 2577,
    Hatch45Check = 2578,
    Hatch60Check = 2579,
    // Advanced
    CornerAngleToleranceEdit = 2624,
    ArcMinRadiusEdit = 1005,
    CircleMinRadiusEdit = 1006,
    MaxArrowheadLengthEdit = 1007,
    MaxDashLengthEdit = 1008,
    MaxGapLengthEdit = 1009,
    HatchAngleToleranceEdit = 1011,
    NodeAdjustDeviationEdit = 2631,
    AngleOptimizationDeviationEdit = 2633,
};

// The help context of the dialog, handed to the shell's help hook.
constexpr int SettingsHelpContext = 5503;

intptr_t VectorizationSettingsDlgProc(platform::ui::WindowHandle dialog, unsigned message,
                                      platform::ui::WPARAM, platform::ui::LPARAM);
intptr_t GeneralSettingsPageProc(platform::ui::WindowHandle page, unsigned message, platform::ui::WPARAM,
                                 platform::ui::LPARAM);
intptr_t AngleSettingsPageProc(platform::ui::WindowHandle page, unsigned message, platform::ui::WPARAM,
                               platform::ui::LPARAM);
intptr_t EntitySettingsPageProc(platform::ui::WindowHandle page, unsigned message, platform::ui::WPARAM,
                                platform::ui::LPARAM);
intptr_t ToleranceSettingsPageProc(platform::ui::WindowHandle page, unsigned message, platform::ui::WPARAM,
                                   platform::ui::LPARAM);

// Runs the dialog modally over `owner`; it always ends with IDOK.
intptr_t OpenVectorizationSettingsDialog(platform::ui::WindowHandle owner);

// The page shown at the moment (null when the dialog is closed), for backends and scripted users.
platform::ui::WindowHandle CurrentSettingsPage();
