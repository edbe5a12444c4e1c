/*
 * Runs scanning from the menu: it starts TWAIN acquisitions and turns the received image into the
 * working raster or a paste tile. Handlers set the mode in ScanCommands and call the scanning
 * connection, whose TransferDone hook brings each image to DeliverImage, which sends it to the
 * main window. The loaders then read the block from Mouse.TwainTransfer, through the "TWAIN"
 * raster reader for a new raster or LoadTwainTile for a tile, and release it afterwards. Several
 * options live purely as menu check marks, read back when a scan starts. RegisterScanCommands must
 * run first, since it installs the hooks, reader and handlers.
 */
#include "shell/commands/scan_commands.h"

#include "core/raster/raster_save_types.h"
#include "core/raster/state.h"
#include "core/raster/working_raster.h"
#include "core/settings/state.h"
#include "platform/gdi/dib.h"
#include "platform/scanning/source_manager.h"
#include "platform/system/memory.h"
#include "platform/system/paths.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "platform/ui/window_dc.h"
#include "raster_edit/image_buffers.h"
#include "raster_edit/raster_clipboard.h"
#include "raster_formats/decoded_raster.h"
#include "raster_formats/raster_files.h"
#include "raster_formats/raster_results.h"
#include "scanning/connection.h"
#include "scanning/transfer_file.h"
#include "services/services.h"
#include "shell/app/command_ids.h"
#include "shell/app/command_table.h"
#include "shell/app/main_window.h"
#include "shell/app/menu_state.h"
#include "shell/app/state.h"
#include "shell/commands/large_format_scan_commands.h"
#include "vector_formats/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace ui = platform::ui;
using platform::ui::WindowHandle;

// Shared by the handlers and the hooks: AcquireFromTwainHandler sets the tile mode and zeroes the
// image count before a scan, and DeliverImage and the TwainTileMode interface read them while the
// images arrive.
ScanCommandsState ScanCommands;

namespace {

constexpr int kTwainToolbarButton = 3; // the toolbar button of Load from Twain Source (100)

// The function-local static is built at the first call and returned by reference, so the setter
// and the callers work on the same object whatever the start-up order of other globals.
std::function<void(const std::string&)>& RunFailureHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

bool Checked(WindowHandle window, unsigned id) {
    const ui::MenuHandle menu = ui::GetMenu(window);
    if (!menu) return false;
    const unsigned s = ui::GetMenuState(menu, id, ui::MF_BYCOMMAND);
    // The error value is ruled out before the bit is tested, so an item the menu does not have
    // counts as unchecked.
    return s != ui::MenuStateError && (s & ui::MF_CHECKED) != 0;
}

// The check mark itself is the stored option: there is no variable behind it, so whoever needs the
// option asks Checked.
void Toggle(WindowHandle window, unsigned id) {
    SetMenuCheck(window, id, !Checked(window, id));
}

// Gives the group radio-button behaviour by rewriting each item's mark. An id outside the group
// would leave the whole group unchecked.
void CheckOneOf(WindowHandle window, std::initializer_list<unsigned> group, unsigned chosen) {
    for (unsigned id : group)
        SetMenuCheck(window, id, id == chosen);
}

// The connection keeps the main window as the owner of its boxes and the target of its images.
void UseWindow(WindowHandle window) {
    scanning::TwainConnectionState& t = scanning::Twain();
    if (t.TWWindow != window) {
        // An identity set earlier is kept and just bound to the new window; the default one fills
        // in while the product name is empty.
        scanning::TwainIdentity app =
            t.TWAppIdentity.ProductName.empty() ? scanning::DefaultAppIdentity() : t.TWAppIdentity;
        scanning::TWSetAppIdentity(app, window);
    }
}

// The after-transfer value: 1 without the source's own dialog or with Disable after Acquire.
int AfterValue(WindowHandle window, int withDialogAndKeep) {
    if (!Checked(window, scanning::kShowUserInterfaceItem)) return 1;
    return Checked(window, scanning::kDisableAfterAcquireItem) ? 1 : withDialogAndKeep;
}

void FailWaitingRun(const std::string& reason) {
    // Without a suspended command file, or without a hook, the reason is dropped, so interactive
    // scans may call this freely.
    if (ScriptFlags.CommandFileSuspended == 1 && RunFailureHook()) RunFailureHook()(reason);
}

// An image of the transfer (or none) for the main window.
void DeliverImage(WindowHandle window, std::vector<std::uint8_t> bitmap) {
    // An empty vector is a signal, not an image: it tells the window that the transfer is over. It
    // counts as a failure for a waiting command file when no image came before it and the source
    // is no longer enabled.
    if (bitmap.empty()) {
        (void)ui::SendMessage(window, PM_XFERDONE, 0, 0);
        // Nothing came and nothing will: a command file waiting for the image must not wait for ever.
        if (ScanCommands.ImagesDelivered == 0 && !scanning::TWIsDSEnabled())
            FailWaitingRun("the scanner gave no image");
        return;
    }
    // Counted before the send, so that whatever the window does while it handles the image, and a
    // later empty call, already find the count above zero.
    ++ScanCommands.ImagesDelivered;
    (void)SendTwainTransfer(window, std::move(bitmap));
}

// Holds an optional replacement for the system's memory figure. An empty function means that the
// platform is asked.
std::function<std::uint64_t()>& MemoryProbe() {
    static std::function<std::uint64_t()> probe;
    return probe;
}

std::uint64_t MemoryAvailableNow() {
    return MemoryProbe() ? MemoryProbe()() : platform::system::AvailablePhysicalMemory();
}

// The received block read through its header: what the routes copy from.
struct ReceivedImage {
    platform::gdi::BitmapInfoHeader header{};
    std::int64_t width = 0, height = 0;
    int bits = 0;
    bool bottomUp = true;
    std::vector<platform::gdi::RgbQuad> table; // the entries that follow the header in the block
    std::uint64_t stride = 0;
    // Points into the block of the transfer state and owns nothing, so it is invalid once
    // FreeReceived has run. The header, sizes and table are copies and stay usable.
    const std::uint8_t* rows = nullptr;
    // Row y counted from the top of the image.
    const std::uint8_t* Row(std::int64_t y) const {
        // In a bottom-up image of 100 rows, y = 0 gives stored row 99 and y = 99 gives stored row
        // 0; a top-down image uses y as it is.
        return rows + std::uint64_t(bottomUp ? height - 1 - y : y) * stride;
    }
};

// False for a block the routes cannot copy from (the window has checked that its parts lie inside).
bool ReadReceived(const TwainTransferState& t, ReceivedImage* r) {
    // 40 bytes is the size of the plain bitmap header copied next. A zero offset means that no
    // pixel position is known.
    if (t.Block.size() < 40 || t.BitsOffset == 0 || t.BitsOffset > t.Block.size()) return false;
    std::memcpy(&r->header, t.Block.data(), 40);
    const platform::gdi::BitmapInfoHeader& h = r->header;
    r->bits = h.biBitCount;
    // Rows are copied byte for byte, so only uncompressed images at these four depths can be
    // taken; all else is refused instead of converted.
    if (h.biCompression != 0 || (r->bits != 1 && r->bits != 4 && r->bits != 8 && r->bits != 24)) return false;
    r->width = h.biWidth;
    r->bottomUp = h.biHeight > 0;
    // A negative height marks a block whose top row is stored first. The value is widened before
    // the sign change, so even the smallest 32-bit height can be negated.
    r->height = r->bottomUp ? std::int64_t(h.biHeight) : -std::int64_t(h.biHeight);
    if (r->width <= 0 || r->height <= 0) return false;
    r->stride = platform::gdi::DibStride(std::uint64_t(r->width), std::uint64_t(r->bits));
    // All rows together must fit behind the offset; the copy loops rely on this and do no bounds
    // checks of their own.
    if (r->stride * std::uint64_t(r->height) > t.Block.size() - t.BitsOffset) return false;
    // The table is whatever lies between header and pixels, four bytes an entry. With a header of
    // 40 bytes and pixels at 48, the loop reads at 40 and 44 and gives two entries. The count
    // stops at 256, the most an 8-bit pixel can address.
    for (std::size_t at = t.HeaderSize; at + 4 <= t.BitsOffset && r->table.size() < 256; at += 4)
        r->table.push_back(platform::gdi::RgbQuad{t.Block[at], t.Block[at + 1], t.Block[at + 2], 0});
    r->rows = t.Block.data() + t.BitsOffset;
    return true;
}

// Clearing alone would keep the vector's capacity; the shrink asks for the memory itself back,
// which matters for large scans. The zero offset makes ReadReceived and LoadTwainTile refuse the
// state until a new image is stored.
void FreeReceived(TwainTransferState& t) {
    t.Block.clear();
    t.Block.shrink_to_fit();
    t.HeaderSize = t.BitsOffset = 0;
    t.Handle = 0;
}

// The new raster's header and table for the received image with `entries` table entries; the
// entries beyond the image's own stay black (no pixel uses them).
bool DescribeRaster(DecodedRaster& raster, const ReceivedImage& r, std::size_t entries) {
    if (!raster.Describe(r.width, r.height, r.bits, entries)) {
        ShowMessage("BitMapInfo", "Could not alloc Bitmap Memory");
        return false;
    }
    auto& table = raster.Info().bmiColors;
    // Bounded by both tables, because the raster may have more entries than the image brought, or
    // fewer.
    for (std::size_t i = 0; i < table.size() && i < r.table.size(); ++i)
        table[i] = r.table[i];
    // The scan resolution travels with the image, so the new raster keeps its physical size.
    raster.Header().biXPelsPerMeter = r.header.biXPelsPerMeter;
    raster.Header().biYPelsPerMeter = r.header.biYPelsPerMeter;
    return true;
}

// Needs a described raster, since the size of the bitmap comes from its header. The result is one
// of the raster reader's codes, which both routes hand straight back to their caller.
int AllocateRaster(platform::gdi::DcHandle dc, DecodedRaster& raster) {
    if (raster.Allocate(dc) != 0) {
        ShowMessage("RasterImageHandle", "Could not alloc RasterImageHandle Memory");
        return kRasterReadNoImageMemory;
    }
    // White where no row arrives.
    std::memset(raster.Bits(), 0xFF, std::size_t(raster.Stride()) * std::size_t(raster.Header().biHeight));
    return kRasterReadOk;
}

// The closing step of both routes, taken once all rows are in place. On failure the route returns
// before it changes the document names.
int AdoptRaster(platform::gdi::DcHandle dc, DecodedRaster& raster) {
    if (raster.Adopt(dc, raster.Stride()) != 0) {
        ShowMessage("DecodedBuffer", "Could not alloc DecodedBuffer Memory");
        return kRasterReadNoDecodeMemory;
    }
    return kRasterReadOk;
}

// Gives the scan a placeholder name and type, as it has no file yet. A 1-bit image from the
// optimized route becomes a Group 4 TIFF; everything else becomes a BMP.
void NameTwainRaster(bool viaFile, int bits) {
    RasterDocumentNamesState& names = RasterDocumentNames;
    if (viaFile && bits == 1) {
        names.RasterFileName = "Untitled.tif";
        names.RasterTypeTag = "TIF";
        names.RasterSaveType = kRasterSaveTiffGroup4;
    } else {
        names.RasterFileName = "Untitled.bmp";
        names.RasterTypeTag = "BMP";
        // The direct route leaves the save type as it was and changes just the names and the tag.
        if (viaFile) names.RasterSaveType = kRasterSaveBmp;
    }
    names.RasterFileTitle = names.RasterFileName;
    UpdateWindowTitle();
}

// The name is the same each time, so a new temporary file takes the place of an older one.
std::string TwainTemporaryFile() {
    return FormatMessage("%s%s%s", Shell.UndoDirectory.c_str(), "/~temptwainraster", ".tmp");
}

// Optimize Twain's route: the rows copied (reversed) into the new raster, through a temporary
// bitmap file in the undo folder when the image is larger than the memory to be had now, so that
// the received block is given back before the raster's own bitmap is made.
int LoadTwainRasterViaFile(platform::gdi::DcHandle dc) {
    TwainTransferState& t = Mouse.TwainTransfer;
    ReceivedImage r;
    if (!ReadReceived(t, &r)) return kRasterReadRefused;
    // The raster gets a full table for its depth, for example 16 entries at 4 bits, even when the
    // image brought fewer; 24-bit pixels hold their colours themselves and need none.
    const std::size_t entries = r.bits < 24 ? std::size_t(1) << r.bits : 0;
    DecodedRaster raster;
    if (!DescribeRaster(raster, r, entries)) return kRasterReadNoImageMemory;
    // A 24-bit page of 2480 by 3508 pixels has rows of 7440 bytes, so 26,099,520 bytes in all.
    // That figure is compared with the memory available at this moment.
    const std::uint64_t imageBytes = r.stride * std::uint64_t(r.height);
    const std::string path = TwainTemporaryFile();
    std::uint64_t rowsAt = 0;
    const bool throughFile = imageBytes > MemoryAvailableNow();
    if (throughFile) {
        if (!scanning::WriteBitmapTransferFile(path, t.Block)) {
            ShowMessage(FormatMessage("%s file has not been opened", path.c_str()),
                        "Morvanta Temporary Twain File Error");
            return kRasterReadRefused;
        }
        // The block follows the 14-byte file header of a bitmap file, so pixels at 1064 in the
        // block are at 1078 in the file. Computed here because FreeReceived resets the offset.
        rowsAt = 14 + t.BitsOffset;
        // From here on r.rows points at released memory; the file branch below uses just the
        // numbers in r.
        FreeReceived(t);
    }
    // Deletes the temporary file on each return below, early ones included. It refers to path,
    // which is declared earlier and so outlives it; the reading code closes the file before it
    // returns.
    struct RemoveFile {
        const std::string& path;
        bool active;
        ~RemoveFile() {
            if (active) platform::system::RemoveFile(path);
        }
    } removeFile{path, throughFile};
    if (const int a = AllocateRaster(dc, raster); a != kRasterReadOk) return a;
    ShowProgressStep(0);
    ShowStatusMessage("Reading Scanner File");
    // Spreads the progress over the rows: 1000 rows give a step every 101 rows, so ten steps, and
    // one more for the last row.
    const std::int64_t every = std::max<std::int64_t>(1, (r.height + 10) / 10);
    // The smaller of the two row lengths, so that neither the source row nor the raster's row is
    // overrun if their strides differ.
    const std::size_t rowBytes =
        std::size_t(std::min<std::uint64_t>(r.stride, std::uint64_t(raster.Stride())));
    if (throughFile) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            ShowMessage(FormatMessage("%s file has not been opened", path.c_str()),
                        "Morvanta Temporary Twain File Error");
            return kRasterReadRefused;
        }
        bool ok = std::fseek(f, long(rowsAt), SEEK_SET) == 0;
        // The file keeps the block's row order: bottom row first unless its height said otherwise.
        for (std::int64_t i = 0; ok && i < r.height; ++i) {
            // The i-th row in the file is turned into a row counted from the top: with 100
            // bottom-up rows, i = 0 fills row 99.
            const std::int64_t y = r.bottomUp ? r.height - 1 - i : i;
            // When the stored row is longer than the part taken, the rest is skipped to stay
            // aligned with the next row. A short read or failed seek clears ok and ends the loop.
            ok = std::fread(raster.Row(y), 1, rowBytes, f) == rowBytes &&
                 (r.stride == rowBytes || std::fseek(f, long(r.stride - rowBytes), SEEK_CUR) == 0);
            if (i % every == 0 || i == r.height - 1) ShowProgressStep(1);
        }
        std::fclose(f);
        if (!ok) {
            ShowMessage(FormatMessage("%s file has not been opened", path.c_str()),
                        "Morvanta Temporary Twain File Error");
            return kRasterReadRefused;
        }
    } else {
        for (std::int64_t y = 0; y < r.height; ++y) {
            std::memcpy(raster.Row(y), r.Row(y), rowBytes);
            if (y % every == 0 || y == r.height - 1) ShowProgressStep(1);
        }
    }
    ShowProgressStep(0);
    if (const int a = AdoptRaster(dc, raster); a != kRasterReadOk) return a;
    // Frees the block of the in-memory branch; after the file branch it is already empty and the
    // call changes nothing.
    FreeReceived(t);
    NameTwainRaster(true, r.bits);
    return kRasterReadOk;
}

// The plain route: the image moved into the new (white) raster band by band, about half a million
// pixels at a time. The raster has the image's own depth and table, so a blit with either paste
// operation would give back the image's very pixels; the rows are copied instead, which the
// drawing layer's per-pixel blit into indexed bitmaps makes some seventy times faster.
int LoadTwainRasterDirect(platform::gdi::DcHandle dc) {
    TwainTransferState& t = Mouse.TwainTransfer;
    ReceivedImage r;
    if (!ReadReceived(t, &r)) return kRasterReadRefused;
    // Takes just the entries the image brought, up to the number its depth can address: an 8-bit
    // image with 16 entries gets a table of 16, where the optimized route would make 256.
    const std::size_t entries =
        r.bits < 24 ? std::min<std::size_t>(r.table.size(), std::size_t(1) << r.bits) : 0;
    DecodedRaster raster;
    if (!DescribeRaster(raster, r, entries)) return kRasterReadNoImageMemory;
    if (const int a = AllocateRaster(dc, raster); a != kRasterReadOk) return a;
    ShowProgressStep(0);
    ShowStatusMessage("Reading Scanner File");
    const std::size_t rowBytes =
        std::size_t(std::min<std::uint64_t>(r.stride, std::uint64_t(raster.Stride())));
    const auto bands = TwainBlitBands(r.width, r.height);
    // Rounded up, so at most ten progress steps are shown: 25 bands give a step at every third
    // band, nine in all.
    const std::size_t every = std::max<std::size_t>(1, (bands.size() + 9) / 10);
    for (std::size_t k = 0; k < bands.size(); ++k) {
        for (std::int64_t y = bands[k].first; y <= bands[k].second; ++y)
            std::memcpy(raster.Row(y), r.Row(y), rowBytes);
        if (k % every == 0) ShowProgressStep(1);
    }
    ShowProgressStep(0);
    if (const int a = AdoptRaster(dc, raster); a != kRasterReadOk) return a;
    // Released after the adoption succeeded, so the received block is still there if any earlier
    // step returns.
    FreeReceived(t);
    NameTwainRaster(false, r.bits);
    return kRasterReadOk;
}

int LoadTwainRaster(platform::gdi::DcHandle dc, bool viaFile) {
    return viaFile ? LoadTwainRasterViaFile(dc) : LoadTwainRasterDirect(dc);
}

// Carries out one step of a TWAIN session by hand, in the order of the menu. A step that is
// refused or fails also gives 0; the user learns of it from a message or from the missing check
// mark.
int SpecialStep(WindowHandle window, int id) {
    using namespace scanning;
    TwainConnectionState& t = Twain();
    // The message level chosen in the menu governs these boxes: at level 0 an out-of-order step is
    // refused silently.
    const auto say = [](const std::string& text, const std::string& caption) {
        if (TWGetMessageLevel() >= 1) (void)TWShowMessage(Twain().TWWindow, 0, 0, text, caption);
    };
    const bool show = Checked(window, kShowUserInterfaceItem);
    // 3 when the source shows its own dialog and is to stay enabled after the transfer, otherwise
    // 2. The acquisition handlers use AfterValue instead, which gives 1 or 3.
    const int flag = show && !Checked(window, kDisableAfterAcquireItem) ? 3 : 2;
    switch (id) {
    case TwainLoadOpenSmCommand:
        if (t.TWDSMOpen) {
            say("Source manager already open\r\n", "Sequence Error");
        } else if (TWOpenDSM()) {
            // The acquire items follow the connection's state, so they are refreshed after a real
            // change and left alone when the call failed.
            TWGreyAcquireMenus(1);
            TWCheckSpecialMenu(window, 201);
        }
        return 0;
    case TwainOpenSourceCommand:
        if (t.TWDSOpen) {
            say("Source already open\r\n", "Sequence Error");
        } else if (TWOpenDS()) {
            TWGreyAcquireMenus(1);
            TWCheckSpecialMenu(window, 202);
        }
        return 0;
    case TwainSendCommand:
        SendTwain(window);
        // The mark is decided from the connection's own flags after the call.
        if (t.TWDSMOpen && t.TWDSOpen) TWCheckSpecialMenu(window, 203);
        return 0;
    case TwainEnableCommand:
        if (TWEnableDS(show)) {
            TWCheckSpecialMenu(window, 204);
            TWSetAcquireFlag(flag);
            t.TWStepMode = 1;
        }
        return 0;
    case TwainEnableTransferCommand:
        // The three refusals go from the most advanced state to the least, so the message names
        // the first condition that stops the transfer.
        if (t.TWDSEnabled) {
            say("Cannot Setup for Transfer\nSource already enabled", "TWAIN Error");
        } else if (!t.TWDSMOpen) {
            say("Cannot Transfer\nSource Manager not Open", "TWAIN Error");
        } else if (!t.TWDSOpen) {
            say("Cannot Transfer\nSource not Open", "TWAIN Error");
        } else {
            TWCheckSpecialMenu(window, 205);
            // The transfer mechanism and the feeder are settled before the source is enabled; if
            // either call fails, the source stays disabled.
            if (TWXferMech(window) == TWRC_SUCCESS && TWSetAutoFeed(window) == TWRC_SUCCESS) {
                // The flag first: the source may be ready as soon as it is enabled.
                TWSetAcquireFlag(flag);
                // The flag set in advance is withdrawn when enabling fails, or it would announce
                // an acquisition that never started.
                if (!TWEnableDS(show)) TWSetAcquireFlag(0);
            }
        }
        t.TWStepMode = 1;
        return 0;
    case TwainDisableCommand:
        if (TWDisableDS()) TWCheckSpecialMenu(window, 206);
        t.TWStepMode = 0;
        return 0;
    case TwainCloseSourceCommand:
        if (TWCloseDS()) {
            // The id belonged to the open source; clearing it keeps the closed source's id from
            // being used again.
            t.TWSourceIdentity.Id = 0;
            TWCheckSpecialMenu(window, 207);
            TWGreyAcquireMenus(1);
        }
        t.TWStepMode = 0;
        return 0;
    case TwainCloseUnloadSmCommand:
        if (TWCloseDSM()) {
            TWCheckSpecialMenu(window, 208);
            TWGreyAcquireMenus(0);
        }
        t.TWStepMode = 0;
        return 0;
    default:
        return 0;
    }
}

// ---- the chooser and the settings dialog ----------------------------------------------------

enum : int {
    // Control numbers shared with the TWAINSOURCE and TWAINSETTINGS dialog templates; a change
    // here must be made there too.
    SourceList = 3101,
    SettingsSourceName = 3110,
    SettingsResolution = 3111,
    SettingsPixelType = 3112
};

// Carries the list into the dialog procedure and the choice back out, as the procedure takes no
// pointer of the caller's. It is filled just around the dialog call and borrows the caller's list.
struct SourceChooser {
    const std::vector<platform::scanning::SourceIdentity>* list = nullptr;
    int chosen = -1;
} Chooser;

// Points at the caller's working copy while the settings dialog is open and is null at other
// times.
struct SettingsEdit {
    scanning::TwainScanSettings* settings = nullptr;
} Editing;

std::string SourceLine(const platform::scanning::SourceIdentity& s) {
    return s.productName + "  (" + s.manufacturer + ", " + s.id + ")";
}

intptr_t TwainSourceDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    switch (message) {
    case ui::WM_INITDIALOG:
        (void)ui::ResetItems(dialog, SourceList);
        // Lines are added in list order and the selected line's position is returned as an index
        // into that list, so a sorted list control would give the wrong source.
        for (const auto& s : *Chooser.list)
            (void)ui::AddItemString(dialog, SourceList, SourceLine(s));
        (void)ui::SetCurSel(dialog, SourceList, Chooser.chosen);
        return 1;
    case ui::WM_COMMAND:
        if (ui::LoWord(wParam) == ui::IDOK) {
            // Read before the dialog ends, while the control still exists. A selection of -1
            // reaches the caller looking just like a cancel.
            Chooser.chosen = ui::GetCurSel(dialog, SourceList);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        if (ui::LoWord(wParam) == ui::IDCANCEL) {
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// The order must match the numeric values of the pixel type, because the position in the list is
// converted straight to and from it.
constexpr const char* PixelTypeNames[] = {"Black && White", "Gray", "Color"};

intptr_t TwainSettingsDlgProc(WindowHandle dialog, unsigned message, ui::WPARAM wParam, ui::LPARAM) {
    // Dereferenced at every message, before the switch, so the pointer must be set before the
    // dialog is created and stay set until it has closed.
    scanning::TwainScanSettings& s = *Editing.settings;
    switch (message) {
    case ui::WM_INITDIALOG:
        (void)ui::SetDlgItemText(dialog, SettingsSourceName, scanning::Twain().TWSourceIdentity.ProductName);
        (void)ui::SetDlgItemInt(dialog, SettingsResolution, unsigned(std::lround(s.resolution)), false);
        (void)ui::ResetItems(dialog, SettingsPixelType);
        for (const char* name : PixelTypeNames)
            (void)ui::AddItemString(dialog, SettingsPixelType, name);
        (void)ui::SetCurSel(dialog, SettingsPixelType, int(s.pixelType));
        return 1;
    case ui::WM_COMMAND:
        if (ui::LoWord(wParam) == ui::IDOK) {
            bool ok = false;
            const unsigned dpi = ui::GetDlgItemInt(dialog, SettingsResolution, &ok, false);
            // A resolution that is not a number or lies outside 1 to 9600 leaves the old one in
            // place, and the dialog closes all the same: 300 is stored, while 0 or 12000 is
            // ignored.
            if (ok && dpi >= 1 && dpi <= 9600) s.resolution = dpi;
            const int type = ui::GetCurSel(dialog, SettingsPixelType);
            if (type >= 0 && type <= 2) s.pixelType = platform::scanning::PixelType(type);
            ui::EndDialog(dialog, ui::IDOK);
            return 1;
        }
        if (ui::LoWord(wParam) == ui::IDCANCEL) {
            ui::EndDialog(dialog, ui::IDCANCEL);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// While a command file runs nobody is there to answer: the preselected source and the settings
// as they stand are taken.
int ChooseSourceByDialog(WindowHandle window, const std::vector<platform::scanning::SourceIdentity>& list,
                         int preselected) {
    if (Shell.CommandFileRunning == 1) return preselected;
    Chooser = {&list, preselected};
    const intptr_t answer = ui::DialogBox("TWAINSOURCE", window, TwainSourceDlgProc);
    // Saved before the shared state is cleared, which happens so that no pointer to the caller's
    // list stays behind.
    const int chosen = Chooser.chosen;
    Chooser = {};
    return answer == ui::IDOK ? chosen : -1;
}

bool SettingsByDialog(WindowHandle window, scanning::TwainScanSettings* settings) {
    if (Shell.CommandFileRunning == 1) return true;
    // The dialog edits a copy, so Cancel leaves the caller's settings untouched.
    scanning::TwainScanSettings edited = *settings;
    Editing.settings = &edited;
    const intptr_t answer = ui::DialogBox("TWAINSETTINGS", window, TwainSettingsDlgProc);
    Editing = {};
    if (answer != ui::IDOK) return false;
    *settings = edited;
    return true;
}

// Forgets the source and the application's id between sessions, but does nothing while a source is
// open. The application's product name stays, so UseWindow goes on using that identity.
void ClearIdentitiesWhileClosed() {
    scanning::TwainConnectionState& t = scanning::Twain();
    if (scanning::TWIsDSOpen() == 0) {
        t.TWSourceIdentity.Id = 0;
        t.TWSourceIdentity.ProductName.clear();
        t.TWAppIdentity.Id = 0;
    }
}

} // namespace

// Serves both Load and Paste from Twain; the command id tells whether the image becomes a new
// raster or a tile on the current one. A result of 0 means that the acquisition has started or the
// user declined, not that an image has arrived: that comes later through DeliverImage.
int AcquireFromTwainHandler(WindowHandle window, int commandId) {
    // The Load from Twain Source button pops back up however the command ends.
    struct ReleaseButton {
        WindowHandle window;
        ~ReleaseButton() {
            SetToolbarButtonBits(kTwainToolbarButton, kTwainToolbarButton, 0, ButtonChecked | ButtonPressed);
            RedrawToolbarButtons(window, kTwainToolbarButton, kTwainToolbarButton);
        }
    } release{window};
    UseWindow(window);
    const bool tile = commandId == PasteFromTwainCommand;
    if (tile && (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr)) {
        // A tile goes onto a raster; without one it has nowhere to go.
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        return -1;
    }
    if (!tile && Shell.VectorOpen == 1) {
        // A running command file counts as a yes, since nobody can answer. A no keeps the drawing
        // open and the acquisition goes on.
        const bool yes = Shell.CommandFileRunning == 1 ||
                         AskQuestion(FormatMessage("%s\n%s", "Do you wish to close the current Vector file",
                                                   "before creating a new Raster file"),
                                     "Vector File Warning", ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
        if (yes && Interfaces().CloseVectorDocument) (void)Interfaces().CloseVectorDocument(window);
    }
    // The current raster stays until the image has arrived: a cancelled or failed scan leaves it,
    // its undo steps and its buffers as they were; the open of the new image closes it.
    if (Shell.CommandFileRunning != 1 && ScanCommands.TwainConfirmPending == 1) {
        const int answer =
            AskQuestion(FormatMessage("%s\n                       %s",
                                      "Please ensure that your Scanner is Connected and Switched On.",
                                      "Do you wish to proceed?."),
                        "Twain Device Connected Confirmation", ui::MB_YESNO | ui::MB_ICONEXCLAMATION);
        if (answer != ui::IDYES) return 0;
    }
    (void)DispatchCommand(window, RasterEditModeCommand);
    ScanCommands.TwainConfirmPending = 0;
    ScanCommands.TwainTileMode = tile ? 1 : 0;
    // Mode and count are set before TWAcquire, because images may be delivered from then on and
    // DeliverImage relies on a count that starts at zero for this scan.
    ScanCommands.ImagesDelivered = 0;
    ClearIdentitiesWhileClosed();
    const bool show = Checked(window, scanning::kShowUserInterfaceItem);
    const bool acquiring = scanning::TWAcquire(window, show, AfterValue(window, 3)) == 1;
    if (acquiring) scanning::TWCheckSpecialMenu(window, 204);
    if (acquiring) return 0;
    FailWaitingRun("no scanner or camera could be opened for the acquisition");
    return -1;
}

// Opens the source manager just for the choice and closes it again whatever was chosen; the result
// of the choice is kept across the closing and decides the return value.
int SelectTwainSourceHandler(WindowHandle window) {
    UseWindow(window);
    if (scanning::TWOpenDSM() != 1) return -1;
    const std::uint16_t chosen = scanning::TWSelectDS();
    if (scanning::TWCloseDSM() == 1) scanning::TWCheckSpecialMenu(window, 208);
    return chosen == scanning::TWRC_SUCCESS ? 0 : -1;
}

int TwainSetupHandler(WindowHandle window) {
    UseWindow(window);
    ClearIdentitiesWhileClosed();
    if (scanning::TWSetup(window, AfterValue(window, 3)) == 1) {
        scanning::TWCheckSpecialMenu(window, 204);
        return 0;
    }
    return -1;
}

int TwainSpecialHandler(WindowHandle window, int commandId) {
    UseWindow(window);
    WaitCursorScope wait;
    return SpecialStep(window, commandId);
}

// Puts the received image into the paste and move buffers instead of making a raster. Gives 0 when
// done, -1 when there is no raster or no usable block, and -3 when a buffer could not be filled.
int LoadTwainTile(WindowHandle window) {
    TwainTransferState& t = Mouse.TwainTransfer;
    if (Shell.RasterOpen != 1 || WorkingRaster.RasterBits == nullptr) {
        ShowMessage("No Current Raster Image Exists", "Paste Error");
        return -1;
    }
    if (t.Block.size() < 40 || t.BitsOffset == 0) return -1;
    platform::gdi::BitmapInfoHeader h{};
    std::memcpy(&h, t.Block.data(), std::min(sizeof h, std::size_t{40}));
    const std::int32_t width = h.biWidth;
    const std::int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    const int bits = h.biBitCount;
    std::vector<platform::gdi::RgbQuad> table;
    for (std::size_t at = t.HeaderSize; at + 4 <= t.BitsOffset; at += 4)
        table.push_back(platform::gdi::RgbQuad{t.Block[at], t.Block[at + 1], t.Block[at + 2], 0});
    // Corners are inclusive: a tile of 200 by 100 pixels is 0, 0 to 199, 99. The call gives the
    // paste buffer its size; its pixels are then replaced by the scan.
    if (FillPasteBuffer(window, 0, 0, width - 1, height - 1, 0) != 0) return -3;
    // Rows are padded to whole groups of four bytes: 100 pixels at 1 bit give (100 + 31) / 32 = 4
    // groups, so 16 bytes.
    const std::int64_t stride = ((std::int64_t(width) * bits + 31) / 32) * 4;
    const std::uint8_t* rows = t.Block.data() + t.BitsOffset;
    // The block stores its bottom row first unless its height says otherwise.
    if (h.biHeight > 0) {
        // Starts at the last stored row and walks backwards, so the buffer receives the top row
        // first. With 100 rows of 16 bytes the start is at byte 1584.
        ConvertPixelsIntoBuffer(ImageBuffers.PasteBuffer, rows + (height - 1) * stride, -stride, width,
                                height, bits, table);
    } else {
        ConvertPixelsIntoBuffer(ImageBuffers.PasteBuffer, rows, stride, width, height, bits, table);
    }
    // Released after the conversion, because rows points into this block.
    t.Block.clear();
    t.Block.shrink_to_fit();
    RasterSelectionState& s = RasterSelection;
    s.PasteRect[0] = 0;
    s.PasteRect[1] = 0;
    s.PasteRect[2] = width - 1;
    s.PasteRect[3] = height - 1;
    if (FillMoveBuffer(window, 0, 0, width - 1, height - 1, 0) != 0) return -3;
    // Later rotations and scalings start from the unchanged tile.
    ImageBuffers.MoveBuffer.pixels = ImageBuffers.PasteBuffer.pixels;
    s.SavedSelectionValid = 0;
    s.CentrePasteOnPlace = 1;
    // Cleared when the tile is complete, so that the next image is not taken for a tile.
    ScanCommands.TwainTileMode = 0;
    return 0;
}

// Gives inclusive first and last rows. With 1000 by 1200 pixels a band advances 524 rows: 0 to
// 524, 524 to 1048, 1048 to 1199. Neighbours share one row, which is copied twice with the same
// bytes. An empty image gives no bands.
std::vector<std::pair<std::int64_t, std::int64_t>> TwainBlitBands(std::int64_t width, std::int64_t height) {
    std::vector<std::pair<std::int64_t, std::int64_t>> bands;
    if (width <= 0 || height <= 0) return bands;
    // A row wider than a band's pixels still goes one row at a time.
    const std::int64_t b = std::max<std::int64_t>(1, 524288 / width);
    for (std::int64_t g = 0;; g += b) {
        const std::int64_t h = std::min(g + b, height - 1);
        bands.emplace_back(g, h);
        if (h >= height - 1) break;
    }
    return bands;
}

// Replaces the memory figure that decides whether the optimized route goes through a file; an
// empty function brings the platform's own figure back.
void SetTwainMemoryProbe(std::function<std::uint64_t()> probe) {
    MemoryProbe() = std::move(probe);
}

void SetScanRunFailureHook(std::function<void(const std::string&)> hook) {
    RunFailureHook() = std::move(hook);
}

void RegisterScanCommands() {
    scanning::TwainHooks& hooks = scanning::Hooks();
    // Each hook is filled in only if it is still empty, so one installed before the registration
    // stays in force, and registering again replaces none.
    if (!hooks.MakeManager) hooks.MakeManager = [] { return platform::scanning::MakeSystemSourceManager(); };
    if (!hooks.WorkFolder) hooks.WorkFolder = [] { return Shell.UndoDirectory; };
    if (!hooks.TransferDone) hooks.TransferDone = DeliverImage;
    if (!hooks.ChooseSource) hooks.ChooseSource = ChooseSourceByDialog;
    if (!hooks.SourceDialog) hooks.SourceDialog = SettingsByDialog;
    if (!hooks.WaitCursor)
        hooks.WaitCursor = [](bool wait) {
            (void)ui::SetCursor(ui::LoadCursor(uint32_t(wait ? ui::IDC_WAIT : ui::IDC_ARROW)));
        };
    // Added at every registration and never removed by id: the window system's reset renumbers
    // its filters, and a second copy of this one sees nothing the first has not taken.
    (void)ui::AddMessageFilter([](ui::Msg& m) {
        // Messages are offered to the source just while one is open; a true result means that it
        // took the message.
        return scanning::TWIsDSOpen() == 1 && scanning::TWFilterMessage(m, scanning::Twain().TWWindow) == 1;
    });
    // The byte argument is unused, because the image waits in Mouse.TwainTransfer. The optimize
    // setting is read at each call, so a change in the menu applies to the next image.
    SetRasterFormatReader("TWAIN", [](platform::gdi::DcHandle dc, const std::vector<uint8_t>&) {
        return LoadTwainRaster(dc, ApplicationDefaults.TwainOptimize == 1);
    });
    Interfaces().TwainTileMode = [] { return ScanCommands.TwainTileMode == 1; };
    Interfaces().LoadTwainImageViaFile = LoadTwainTile;
    Interfaces().ConfirmTwainShutdown = [](WindowHandle w) { (void)scanning::TWConfirmShutdown(w); };

    RegisterCommandHandler(LoadFromTwainCommand,
                           [](WindowHandle w) { return AcquireFromTwainHandler(w, LoadFromTwainCommand); });
    RegisterCommandHandler(PasteFromTwainCommand,
                           [](WindowHandle w) { return AcquireFromTwainHandler(w, PasteFromTwainCommand); });
    RegisterCommandHandler(SelectTwainSourceCommand, SelectTwainSourceHandler);
    RegisterCommandHandler(TwainSetupCommand, TwainSetupHandler);
    // The chosen mechanism is recorded purely by the check marks. The id is captured by value, as
    // the handler runs long after the loop has ended.
    for (int id : {TwainTransferNativeCommand, TwainTransferFileCommand, TwainTransferMemoryCommand}) {
        RegisterCommandHandler(id, [id](WindowHandle w) {
            CheckOneOf(w, {TwainTransferNativeCommand, TwainTransferFileCommand, TwainTransferMemoryCommand},
                       unsigned(id));
            return 0;
        });
    }
    for (int level = 0; level < 4; ++level) {
        // Relies on the four message commands having consecutive ids in the order of the levels:
        // level 2 must be the Information command.
        const int id = TwainMessageNoneCommand + level;
        RegisterCommandHandler(id, [id, level](WindowHandle w) {
            CheckOneOf(w,
                       {TwainMessageNoneCommand, TwainMessageErrorCommand, TwainMessageInformationCommand,
                        TwainMessageFullCommand},
                       unsigned(id));
            scanning::TWSetMessageLevel(level);
            return 0;
        });
    }
    for (int id :
         {TwainAutomaticFeedingCommand, TwainShowUserInterfaceCommand, TwainDisableAfterAcquireCommand})
        RegisterCommandHandler(id, [id](WindowHandle w) {
            Toggle(w, unsigned(id));
            return 0;
        });
    RegisterCommandHandler(OptimizeTwainCommand, [](WindowHandle w) {
        // Unlike the check-mark options above, the setting itself is stored in the defaults and
        // the menu mark just mirrors it.
        ApplicationDefaults.TwainOptimize = ApplicationDefaults.TwainOptimize == 1 ? 0 : 1;
        SetMenuCheck(w, OptimizeTwainCommand, ApplicationDefaults.TwainOptimize == 1);
        return 0;
    });
    // Counts through the ids, so the special commands must stay consecutive from the first to the
    // last, and SpecialStep needs a case for each one.
    for (int id = TwainLoadOpenSmCommand; id <= TwainCloseUnloadSmCommand; ++id)
        RegisterCommandHandler(id, [id](WindowHandle w) { return TwainSpecialHandler(w, id); });
    // Development: the DXF writers' extents from the drawing itself rather than the raster's limits.
    RegisterCommandHandler(ExportDxfExtentsFromVectorsCommand, [](WindowHandle w) {
        VectorFile.DxfExtentsFromVectors = VectorFile.DxfExtentsFromVectors == 1 ? 0 : 1;
        SetMenuCheck(w, ExportDxfExtentsFromVectorsCommand, VectorFile.DxfExtentsFromVectors == 1);
        return 0;
    });
    RegisterLargeFormatScanCommands();
}

// Brings back the start values, drops the memory probe and resets the connection. The run failure
// hook is not touched and stays installed.
void ResetScanCommandsState() {
    ScanCommands = ScanCommandsState{};
    MemoryProbe() = {};
    scanning::ResetTwainConnection();
}

// Reports for each of the two hooks set from outside whether one is installed at the moment.
void ListScanCommandHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "shell", "SetTwainMemoryProbe", false,
                                   static_cast<bool>(MemoryProbe()));
    platform::system::AddHookEntry(entries, "shell", "SetScanRunFailureHook", true,
                                   static_cast<bool>(RunFailureHook()));
}
