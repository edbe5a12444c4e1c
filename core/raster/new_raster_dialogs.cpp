// The New Raster, New Vector and resolution dialog procedures.
#include "core/raster/new_raster_dialogs.h"

#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "services/services.h"

#include <climits>
#include <cmath>
#include <cstdlib>

using namespace platform::ui;

// Runs the page-setup dialogs for a new raster or a new vector drawing, and a small one that sets
// the resolution of the current raster. The two page procedures write each click or edit straight
// into the global NewRasterRequest and keep their flags in NewPage. Page sizes stay landscape at
// 300 DPI until OK, when one step scales and turns them before the dialog closes. The resolution
// dialog holds its number in NewPage and writes it to WorkingRaster on OK. Both globals outlive a
// dialog, so WM_INITDIALOG has to set the starting values again.
NewPageState NewPage;

namespace {

// PageCommand searches this table and the next before its own switch, so an id listed here never
// reaches a case further down.
constexpr PageSizeEntry PageSizes[] = {
    {2347, 3519, 2480}, {2348, 4960, 3519}, {2349, 7027, 4960}, {2350, 9933, 7027},  {2357, 14043, 9933},
    {2367, 3300, 2550}, {2363, 5100, 3300}, {2364, 6600, 5100}, {2365, 10200, 6600}, {2366, 13200, 10200},
    {2379, 3600, 2700}, {2368, 5400, 3600}, {2369, 7200, 5400}, {2370, 10800, 7200}, {2372, 14400, 10800},
};

// Keep this sorted by resolution, not by id: DpiButtonAtLeast takes the first entry that is large
// enough. That is why id 2567 stands between 600 and 1200.
constexpr DpiEntry DpiButtons[] = {
    {2374, 72}, {2352, 100}, {2376, 150}, {2355, 200}, {2356, 300}, {2373, 600}, {2567, 1016}, {2375, 1200},
};

enum : int {
    IdHelp = 3,
    IdCustom = 2351,
    IdWidth = 2353,
    IdHeight = 2354,
    IdPortrait = 2358,
    IdLandscape = 2359,
    IdAutoCad = 2361,
    IdGreyScale = 2360,
    IdDefault = 2362,
    IdDepth1 = 2342,
    IdDepth4 = 2343,
    IdDepth8 = 2344,
    IdDepth24 = 2345,
    IdTrueColor = 2890,
    IdDpiEdit = 1000,
    IdA4 = 2347,
    IdDpi300 = 2356,
};

constexpr unsigned HelpNewRaster = 7;
constexpr unsigned HelpNewVector = 6014;

// The handler lives in a function-local static, built on first use, so it can be installed even
// while other files' globals are still being initialised.
std::function<void(unsigned)>& HelpHandler() {
    static std::function<void(unsigned)> handler;
    return handler;
}

void ShowHelp(unsigned context) {
    if (HelpHandler()) HelpHandler()(context);
}

// A typed size: 0 or no number stands for the smallest page, 32 pixels.
int32_t TypedSize(WindowHandle dialog, int id) {
    bool translated = false;
    unsigned value = GetDlgItemInt(dialog, id, &translated, false);
    if (!translated || value == 0) return 32;
    // The edit is read as unsigned, so a number above INT32_MAX would turn negative in the cast
    // without this limit.
    return value > unsigned(INT32_MAX) ? INT32_MAX : int32_t(value);
}

void ShowSize(WindowHandle dialog) {
    SetDlgItemInt(dialog, IdWidth, unsigned(NewRasterRequest.Width), false);
    SetDlgItemInt(dialog, IdHeight, unsigned(NewRasterRequest.Height), false);
}

// Marks one button and clears no other, so the start-up code calls it once for each group of
// choices.
void CheckOnly(WindowHandle dialog, int id) {
    CheckDlgButton(dialog, id, BST_CHECKED);
}

// Left to right in extended precision, (value x DPI) x (1/300), truncated. A huge typed size
// saturates instead of overflowing; the raster creation that follows refuses it.
int32_t ScaledSize(int32_t value, uint16_t dpi) {
    // 1/300 has no exact binary form, so grouping the factors differently could move a result
    // across a whole number and change the truncated size by a pixel.
    long double scaled = std::trunc((long double)value * (long double)dpi * (1.0L / 300.0L));
    if (scaled >= (long double)INT32_MAX) return INT32_MAX;
    return int32_t(scaled);
}

// OK on either page dialog: scale a page size to the chosen resolution and turn it upright.
void FinishPage() {
    if (NewPage.NewPageCustom == 1) return;
    // The stored sizes are already right at 300, and skipping the inexact factor keeps them to the
    // pixel.
    if (NewRasterRequest.Dpi != 300) {
        NewRasterRequest.Width = ScaledSize(NewRasterRequest.Width, NewRasterRequest.Dpi);
        NewRasterRequest.Height = ScaledSize(NewRasterRequest.Height, NewRasterRequest.Dpi);
    }
    // The exchange waits for OK, so clicking Portrait several times only sets the flag again and
    // cannot turn the page back.
    if (NewPage.NewPagePortrait == 1) std::swap(NewRasterRequest.Width, NewRasterRequest.Height);
}

// The commands both page dialogs share; true when the command was one of them.
bool PageCommand(WindowHandle dialog, int id, unsigned code) {
    if (const PageSizeEntry* size = FindPageSize(id)) {
        NewRasterRequest.Width = size->width;
        NewRasterRequest.Height = size->height;
        return true;
    }
    if (const DpiEntry* dpi = FindDpiButton(id)) {
        NewRasterRequest.Dpi = dpi->dpi;
        return true;
    }
    switch (id) {
    case IdCustom:
        NewPage.NewPageCustom = 1;
        return true;
    case IdWidth:
        // Other notifications from the edit count as handled, but only a changed text is read
        // back.
        if (code == EN_CHANGE) NewRasterRequest.Width = TypedSize(dialog, IdWidth);
        return true;
    case IdHeight:
        if (code == EN_CHANGE) NewRasterRequest.Height = TypedSize(dialog, IdHeight);
        return true;
    case IdPortrait:
        NewPage.NewPagePortrait = 1;
        return true;
    case IdLandscape:
        NewPage.NewPagePortrait = 0;
        return true;
    default:
        return false;
    }
}

// Any id other than the two named ones gives the default palette, so callers test IsPaletteButton
// first. In the vector dialog a palette button also returns the depth to 8 bits, which undoes an
// earlier true colour choice of 24.
intptr_t PaletteCommand(int id, bool vector) {
    uint16_t kind = id == IdAutoCad     ? PaletteKindAutoCad
                    : id == IdGreyScale ? PaletteKindGreyScale
                                        : PaletteKindDefault;
    NewRasterRequest.PaletteKind = kind;
    if (vector) NewRasterRequest.BitsPerPixel = 8;
    return 1;
}

bool IsPaletteButton(int id) {
    return id == IdAutoCad || id == IdGreyScale || id == IdDefault;
}

void StartA4(WindowHandle dialog) {
    // Clears the flag a previous dialog may have left set; otherwise OK would skip scaling and
    // turning.
    NewPage.NewPageCustom = 0;
    NewRasterRequest.Width = 3519;
    NewRasterRequest.Height = 2480;
    CheckOnly(dialog, IdA4);
    ShowSize(dialog);
}

} // namespace

// Null means the control is no page size, which PageCommand relies on to try the next group.
const PageSizeEntry* FindPageSize(int controlId) {
    for (const PageSizeEntry& entry : PageSizes)
        if (entry.id == controlId) return &entry;
    return nullptr;
}

const DpiEntry* FindDpiButton(int controlId) {
    for (const DpiEntry& entry : DpiButtons)
        if (entry.id == controlId) return &entry;
    return nullptr;
}

// The loop stops before the last entry, which serves as the fallback, so there is always a result:
// 0 gives 72, 160 gives 200 and 5000 gives 1200.
const DpiEntry& DpiButtonAtLeast(int32_t dpi) {
    constexpr size_t last = std::size(DpiButtons) - 1;
    for (size_t i = 0; i < last; ++i)
        if (DpiButtons[i].dpi >= dpi) return DpiButtons[i];
    return DpiButtons[last];
}

// Replaces any earlier handler; an empty function turns help off again.
void SetDialogHelpHandler(std::function<void(unsigned context)> handler) {
    HelpHandler() = std::move(handler);
}

// OK, Cancel and Help end both page dialogs alike; 0 for any other control.
static intptr_t PageDialogEnd(WindowHandle dialog, int id, unsigned helpContext) {
    switch (id) {
    case IDOK:
        // Must come before the dialog ends, because the caller reads the finished request once
        // DialogBox returns.
        FinishPage();
        EndDialog(dialog, IDOK);
        return 1;
    case IDCANCEL:
        // The request keeps whatever was clicked before Cancel, so this flag is what tells the
        // caller to ignore it.
        Shell.DialogCancelled = 1;
        EndDialog(dialog, IDCANCEL);
        return 1;
    case IdHelp:
        ShowHelp(helpContext);
        return 1;
    default:
        return 0;
    }
}

intptr_t NewRasterDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        NewRasterRequest.BitsPerPixel = 1;
        NewPage.NewPagePortrait = 0;
        if (NewPage.Rasterizing == 1) {
            const auto& header = WorkingRaster.BitMapInfo.bmiHeader;
            NewRasterRequest.Width = header.biWidth;
            // A bitmap stored top-down has a negative biHeight; the page needs its magnitude.
            NewRasterRequest.Height = int32_t(std::llabs(int64_t(header.biHeight)));
            NewRasterRequest.PaletteKind = PaletteKindAutoCad;
            // The size is already in pixels of the current raster, so OK must leave it alone.
            NewPage.NewPageCustom = 1;
            const DpiEntry& dpi = DpiButtonAtLeast(WorkingRaster.RasterDpi[0]);
            NewRasterRequest.Dpi = dpi.dpi;
            CheckOnly(dialog, dpi.id);
            CheckOnly(dialog, IdCustom);
            CheckOnly(dialog, IdDepth1);
            CheckOnly(dialog, IdAutoCad);
            ShowSize(dialog);
            // Only marks the button that fits the shape; the portrait flag stays 0. A square
            // raster is marked as portrait.
            CheckOnly(dialog, NewRasterRequest.Height < NewRasterRequest.Width ? IdLandscape : IdPortrait);
        } else {
            StartA4(dialog);
            CheckOnly(dialog, IdDepth1);
            NewRasterRequest.Dpi = 300;
            CheckOnly(dialog, IdDpi300);
            NewRasterRequest.PaletteKind = PaletteKindDefault;
            CheckOnly(dialog, IdDefault);
            CheckOnly(dialog, IdLandscape);
        }
        // OK does not touch this shared flag, so a cancel from an earlier dialog has to be cleared
        // here.
        Shell.DialogCancelled = 0;
        return 1;
    case WM_COMMAND: {
        int id = int(LoWord(wParam));
        unsigned code = HiWord(wParam);
        if (PageCommand(dialog, id, code)) return 1;
        if (IsPaletteButton(id)) return PaletteCommand(id, false);
        switch (id) {
        case IdDepth1:
            NewRasterRequest.BitsPerPixel = 1;
            return 1;
        case IdDepth4:
            NewRasterRequest.BitsPerPixel = 4;
            return 1;
        case IdDepth8:
            NewRasterRequest.BitsPerPixel = 8;
            return 1;
        case IdDepth24:
            NewRasterRequest.BitsPerPixel = 24;
            return 1;
        default:
            return PageDialogEnd(dialog, id, HelpNewRaster);
        }
    }
    default:
        return 0;
    }
}

intptr_t NewVectorDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        StartA4(dialog);
        NewRasterRequest.PaletteKind = PaletteKindAutoCad;
        CheckOnly(dialog, IdAutoCad);
        NewRasterRequest.BitsPerPixel = 8;
        NewRasterRequest.Dpi = 300;
        CheckOnly(dialog, IdDpi300);
        NewPage.NewPagePortrait = 0;
        CheckOnly(dialog, IdLandscape);
        Shell.DialogCancelled = 0;
        return 1;
    case WM_COMMAND: {
        int id = int(LoWord(wParam));
        unsigned code = HiWord(wParam);
        if (PageCommand(dialog, id, code)) return 1;
        if (IsPaletteButton(id)) return PaletteCommand(id, true);
        switch (id) {
        case IdTrueColor:
            NewRasterRequest.BitsPerPixel = 24;
            return 1;
        default:
            return PageDialogEnd(dialog, id, HelpNewVector);
        }
    }
    default:
        return 0;
    }
}

intptr_t DpiDlgProc(WindowHandle dialog, unsigned message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        NewPage.DpiWorkingValue = WorkingRaster.RasterDpi[0];
        SetDlgItemInt(dialog, IdDpiEdit, unsigned(NewPage.DpiWorkingValue), true);
        Shell.DialogCancelled = 0;
        return 1;
    case WM_COMMAND:
        switch (int(LoWord(wParam))) {
        case IdDpiEdit:
            // The null argument drops the success flag, so text that is no number cannot be told
            // from a typed 0.
            if (HiWord(wParam) == EN_CHANGE)
                NewPage.DpiWorkingValue = int32_t(GetDlgItemInt(dialog, IdDpiEdit, nullptr, true));
            return 1;
        case IDOK: {
            int32_t value = NewPage.DpiWorkingValue;
            // The resolution is kept twice, here in dots per inch and in the bitmap header per
            // metre, so OK updates both, with one value for both axes.
            for (int32_t& dpi : WorkingRaster.RasterDpi)
                dpi = value;
            int32_t pelsPerMeter = DpiToPelsPerMeter(value);
            WorkingRaster.BitMapInfo.bmiHeader.biXPelsPerMeter = pelsPerMeter;
            WorkingRaster.BitMapInfo.bmiHeader.biYPelsPerMeter = pelsPerMeter;
            EndDialog(dialog, IDOK);
            return 1;
        }
        case IDCANCEL:
            for (int32_t& dpi : WorkingRaster.RasterDpi)
                dpi = 0;
            Shell.DialogCancelled = 1;
            EndDialog(dialog, IDCANCEL);
            return 1;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

// Reports whether a help handler is installed at the moment of the call, so it has to run after
// SetDialogHelpHandler to see it.
void ListNewRasterDialogHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "core", "SetDialogHelpHandler", true,
                                   static_cast<bool>(HelpHandler()));
}
