/*
 * Drives a scan through TWAIN's states: source manager open, source open, source enabled, images
 * transferred, then the same steps undone in reverse. TWAcquire or TWSetup goes up through the
 * states and ends by posting a window message. TWFilterMessage, called from the program's message
 * loop, picks that message out and starts the transfer or closes the connection. A transfer loop
 * receives one bitmap at a time, by the native, file or memory route, and EndTransfer hands it to
 * the TransferDone hook. One static state object is shared throughout, so calls depend on the
 * state earlier calls left behind.
 */
#include "scanning/connection.h"

#include "platform/ui/menu.h"
#include "platform/ui/message_box.h"
#include "platform/ui/window.h"
#include "scanning/image_transfer.h"
#include "scanning/source_codes.h"
#include "scanning/transfer_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace scanning {

namespace ui = ::platform::ui;

namespace {

// A feeder that never runs empty must not hold the program for ever.
constexpr int kMaxPagesPerAcquisition = 1000;
// Rows per block of a memory transfer: about this many bytes at a time.
constexpr std::int64_t kPreferredBufferBytes = 64 * 1024;
// The pending count of a feeder that does not know how many pages it holds.
constexpr std::uint16_t kUnknownPending = 65535;

// Built on first use and alive until the program ends. There is one connection per process, and
// nothing here locks it, so calls from several threads would need their own guard.
TwainConnectionState& State() {
    static TwainConnectionState state;
    return state;
}

// Level 1 carries errors, level 2 adds the reports and level 3 adds success messages. At level 0
// Say and SayCodes are silent, since both are called with 1 or more.
bool Shown(int level) {
    return State().TWMessageLevel >= level;
}

void Say(int level, const std::string& text, const std::string& caption) {
    if (Shown(level)) (void)TWShowMessage(State().TWWindow, 0, 0, text, caption);
}

// For failures the user must see even at message level 0.
void SayAlways(const std::string& text, const std::string& caption) {
    (void)TWShowMessage(State().TWWindow, 0, 0, text, caption);
}

// The box takes its condition code from TWStatus, not from an argument. Call Remember first, or
// the box shows the condition of an earlier operation.
void SayCodes(int level, std::uint16_t returnCode, const std::string& operation) {
    if (Shown(level)) (void)TWShowMessage(State().TWWindow, 1, returnCode, "", operation);
}

std::uint16_t Code(ps::Outcome o) {
    return static_cast<std::uint16_t>(o.code);
}

// Overwrites the one stored condition code; no history is kept.
void Remember(ps::Outcome o) {
    State().TWStatus = static_cast<std::uint16_t>(o.condition);
}

// A window without a menu counts as unchecked. The error value is compared before the flag bit is
// tested, because an error read as flags could look like a checked item.
bool MenuChecked(unsigned id) {
    const ui::MenuHandle menu = ui::GetMenu(State().TWWindow);
    if (!menu) return false;
    const unsigned s = ui::GetMenuState(menu, id, ui::MF_BYCOMMAND);
    return s != ui::MenuStateError && (s & ui::MF_CHECKED) != 0;
}

// Text beyond 63 characters is cut, and snprintf still terminates it. The two overloads take
// double and long long only, so a plain int argument is ambiguous and does not compile; that is
// why callers cast or write 0LL.
std::string Format(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Format(const char* format, long long value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Each call takes a fresh number from NextAppId, so the same source gets a new Id when it is
// selected and another when it is opened. SourceKey, not Id, is what finds the source again in
// TWOpenDS and TWSelectDS.
TwainIdentity FromSource(const ps::SourceIdentity& s) {
    TwainIdentity id;
    id.Id = State().NextAppId++;
    id.MajorNum = 1;
    id.Language = 2;
    id.Country = 2;
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 7;
    id.SupportedGroups = 3;
    id.Manufacturer = s.manufacturer;
    id.ProductFamily = s.productFamily;
    id.ProductName = s.productName;
    id.SourceKey = s.id;
    return id;
}

// Posted rather than handled here, so the caller finishes its own bookkeeping before
// TWFilterMessage acts. The message carries no data: XferReadyPending and CloseRequestPending say
// what it means. Without a valid window nothing is posted and those flags simply stay set.
void PostSourceEvent() {
    TwainConnectionState& t = State();
    if (ui::IsWindow(t.TWWindow)) (void)ui::PostMessage(t.TWWindow, kSourceEventMessage, 0, 0);
}

// Sends the settings held in the state to the open source. The first option refused ends the work
// with its outcome; options already set before it stay set in the source.
ps::Outcome ConfigureSource() {
    TwainConnectionState& t = State();
    if (!t.Source) return ps::Outcome::Failed(ps::ConditionCode::SeqError);
    // The device's own options first: the common settings may depend on them (a page size).
    for (const auto& [name, value] : t.Settings.namedOptions) {
        const ps::Outcome o = t.Source->SetNamedOption(name, value);
        if (!o.Ok()) return o;
    }
    // The feeder flag comes from TWAutoFeedOn, so TWSetFeederCaps has to run before the source is
    // enabled.
    return t.Source->Configure({t.Settings.resolution, t.Settings.pixelType, t.TWAutoFeedOn == 1});
}

// Unwinding after a failed start: close what is open, mark the state reached.
void CloseAfterFailedStart(WindowHandle window) {
    // The menu check shows how far the unwinding got: 208 when source and manager are closed, 207
    // when the manager stayed open, 206 when the source did. TWAcquireFlag is cleared only after
    // both have closed.
    if (TWCloseDS()) {
        if (TWCloseDSM()) {
            TWCheckSpecialMenu(window, 208);
            State().TWAcquireFlag = 0;
        } else {
            TWCheckSpecialMenu(window, 207);
        }
    } else {
        TWCheckSpecialMenu(window, 206);
    }
}

// ---- transfers ---------------------------------------------------------------------------------------

ps::Outcome StartNextImage() {
    // Starts an image unless one is already under way. EndTransfer may already have started the
    // next feeder page to learn whether it exists, and the transfer loop then calls this again for
    // the same page; the early return keeps it from being started and counted twice.
    TwainConnectionState& t = State();
    if (t.ImageStarted) return ps::Outcome::Succeeded();
    if (!t.Source) return ps::Outcome::Failed(ps::ConditionCode::SeqError);
    // The source fills Layout here, and the receiving code and the image reports read it
    // afterwards.
    ps::Outcome o = t.Source->StartImage(&t.Layout);
    if (o.Ok()) {
        t.ImageStarted = 1;
        ++t.DocumentNumber;
    } else if (o.code == ps::ReturnCode::DataNotAvailable) {
        // No more data becomes a plain failure, so that the transfer loops take their failure
        // branch and not the one for unknown codes. A condition of Success would contradict the
        // failure, so NoDs replaces it; any other condition is kept.
        o = ps::Outcome::Failed(o.condition == ps::ConditionCode::Success ? ps::ConditionCode::NoDs
                                                                          : o.condition);
    }
    return o;
}

// Must follow StartNextImage, since the image reports describe the started image. If the start
// failed they say so instead of showing an old layout.
void ReportsBeforeImage(WindowHandle window) {
    if (!Shown(2)) return;
    TWReportImageInfo(window);
    TWReportImageLayout(window);
    TWReportCapability(window, ICAP_PIXELFLAVOR);
    TWReportCapability(window, ICAP_PIXELTYPE);
}

// With the feeder on, the notice appears at every message level. The count can read 65535, which
// means that another page exists but the total is unknown.
void PendingNotice() {
    TwainConnectionState& t = State();
    if (Shown(2) || t.TWAutoFeedOn == 1) {
        char text[32];
        std::snprintf(text, sizeof text, "Images = %d", static_cast<int>(t.PendingCount));
        (void)TWShowMessage({}, 0, 0, text, "Pending Transfers");
    }
}

// The end of one image: the source is told, the connection closed after the last image outside
// step mode, then the image (or nothing) handed to the window.
void EndTransfer(WindowHandle window, std::vector<std::uint8_t> bitmap) {
    TwainConnectionState& t = State();
    // An image received normally has ImageStarted at 0 by now, because ReceiveStarted cleared it.
    // The call is for images that were started but never reached the receiver.
    if (t.ImageStarted && t.Source) t.Source->EndImage();
    t.ImageStarted = 0;
    // Zero is what ends the caller's loop; only a feeder page that really starts sets the count
    // again below.
    t.PendingCount = 0;
    // FedPages counts finished pages and is raised before the comparison. After page 999 it is
    // 999, so page 1000 is started; after page 1000 it is 1000, the test fails and the run ends.
    // The increment comes last in the condition, so it happens only while feeding from an open
    // source.
    if (t.TWAutoFeedOn == 1 && t.Source && ++t.FedPages < kMaxPagesPerAcquisition) {
        // A feeder tells whether another page is there only by starting it.
        if (StartNextImage().Ok()) t.PendingCount = kUnknownPending;
    }
    // The next acquisition begins its page count afresh.
    if (t.PendingCount == 0) t.FedPages = 0;
    // This can destroy t.Source, which is why the transfer loops test the source again on every
    // round.
    if (t.PendingCount == 0 && t.TWStepMode == 0) TWCloseAfterTransfers();
    // Called last, when the next page has been started or, outside step mode, the connection has
    // been told to close. An empty bitmap means that no image came, so a hook must accept one.
    if (Hooks().TransferDone) Hooks().TransferDone(window, std::move(bitmap));
}

// One image received into a bitmap, or the outcome that stopped it.
TransferResult ReceiveStarted(ps::Outcome started, std::int64_t blockRows) {
    TwainConnectionState& t = State();
    if (!started.Ok()) return {started, {}};
    TransferResult r = ReceiveBitmap(*t.Source, t.Layout, blockRows);
    t.ImageStarted = 0; // ended by the receiver either way
    return r;
}

// An empty result means there is no work folder, because the hook is unset or returned nothing.
// TWFileTransfer treats that like a file it could not create.
std::string TransferFilePath() {
    const std::string folder = Hooks().WorkFolder ? Hooks().WorkFolder() : std::string();
    if (folder.empty()) return {};
    return (std::filesystem::path(folder) / kTransferFileName).string();
}

// ---- capabilities ------------------------------------------------------------------------------------

enum : std::uint16_t { TWON_ARRAY = 3, TWON_ENUMERATION = 4, TWON_ONEVALUE = 5, TWON_RANGE = 6 };
// The values also serve as indexes into the table in ItemTypeName.
enum : std::uint16_t { TWTY_UINT16 = 4, TWTY_BOOL = 6, TWTY_FIX32 = 7 };

// The answer to a capability query. conType decides which fields count: an enumeration uses items
// with its indexes, a single value uses items[0], and a range uses the five numbers at the end.
// Numbers are held as double whatever itemType says; ItemText turns them back into the right form.
struct Container {
    std::uint16_t conType = TWON_ONEVALUE;
    std::uint16_t itemType = TWTY_UINT16;
    std::vector<double> items; // the list, or the one value
    int currentIndex = 0;
    int defaultIndex = 0;
    double minValue = 0, maxValue = 0, stepSize = 0, defaultValue = 0, currentValue = 0;
};

// Answers from what the source reports together with the connection's own settings. Pass a fresh
// Container: fields that do not apply are left alone, and the pixel type list is appended to what
// is there.
ps::Outcome QueryCapability(std::uint16_t cap, Container* c) {
    TwainConnectionState& t = State();
    if (!t.Source) return ps::Outcome::Failed(ps::ConditionCode::SeqError);
    ps::SourceCapabilities caps;
    const ps::Outcome o = t.Source->Capabilities(&caps);
    if (!o.Ok()) return o;
    switch (cap) {
    case ICAP_PIXELTYPE: {
        c->conType = TWON_ENUMERATION;
        for (std::size_t i = 0; i < caps.pixelTypes.size(); ++i) {
            c->items.push_back(static_cast<double>(caps.pixelTypes[i]));
            // If the current setting is not in the source's list, currentIndex stays 0 and points
            // at the first entry.
            if (caps.pixelTypes[i] == t.Settings.pixelType) c->currentIndex = static_cast<int>(i);
        }
        return o;
    }
    case ICAP_PIXELFLAVOR:
        // The true flavour is known only while an image is started; before that Chocolate is
        // reported.
        c->items = {static_cast<double>(t.ImageStarted ? t.Layout.flavour : ps::PixelFlavour::Chocolate)};
        return o;
    case ICAP_UNITS:
        c->items = {0}; // inches
        return o;
    case ICAP_XFERMECH:
        c->conType = TWON_ENUMERATION;
        c->items = {TWSX_NATIVE, TWSX_FILE, TWSX_MEMORY};
        // The mechanism value itself is used as the index, so the list above must keep the order
        // native, file, memory. TWDispatchTransfer reads the mechanism back through this index in
        // step mode.
        c->currentIndex = t.SourceMechanism;
        return o;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
        c->itemType = TWTY_FIX32;
        // A source that lists its resolutions gives an enumeration, and the current one is found
        // by exact comparison. One that lists none gives a range from its minimum to its maximum
        // in steps of 1.
        if (!caps.resolutions.empty()) {
            c->conType = TWON_ENUMERATION;
            c->items = caps.resolutions;
            for (std::size_t i = 0; i < caps.resolutions.size(); ++i)
                if (caps.resolutions[i] == t.Settings.resolution) c->currentIndex = static_cast<int>(i);
        } else {
            c->conType = TWON_RANGE;
            c->minValue = caps.minResolution;
            c->maxValue = caps.maxResolution;
            c->stepSize = 1;
            c->defaultValue = 100;
            c->currentValue = t.Settings.resolution;
        }
        return o;
    case CAP_FEEDERENABLED:
    case CAP_AUTOFEED:
        c->itemType = TWTY_BOOL;
        // Both feeder capabilities share one answer: true needs a source with a feeder and feeding
        // switched on by TWSetFeederCaps.
        c->items = {caps.hasFeeder && t.TWAutoFeedOn == 1 ? 1.0 : 0.0};
        return o;
    case CAP_ENABLEDSUIONLY:
        c->itemType = TWTY_BOOL;
        // Rests on the hook and not on the source: a settings-only session is possible when the
        // program supplies a dialog.
        c->items = {Hooks().SourceDialog ? 1.0 : 0.0};
        return o;
    default:
        return ps::Outcome::Failed(ps::ConditionCode::CapUnsupported);
    }
}

// Fixed-point values get six decimals, so 300 becomes 300.000000. Other types are cut to whole
// numbers, and a true TWTY_BOOL prints as 1.
std::string ItemText(std::uint16_t type, double v) {
    if (type == TWTY_FIX32) return Format("%f", v);
    return Format("%lld", static_cast<long long>(v));
}

struct CapName {
    std::uint16_t code;
    const char* name;
};

// Ordered by name within the CAP_ and ICAP_ groups, not by code, so CapabilityName searches it
// from the start. It names far more capabilities than QueryCapability answers, which lets a report
// name an unsupported one too.
constexpr CapName kCapabilities[] = {
    {0x1000, "CAP_AUTHOR"},
    {0x1007, "CAP_AUTOFEED"},
    {0x1010, "CAP_AUTOSCAN"},
    {0x1001, "CAP_CAPTION"},
    {0x1008, "CAP_CLEARPAGE"},
    {0x1015, "CAP_CUSTOMDSDATA"},
    {0x100f, "CAP_DEVICEONLINE"},
    {0x1012, "CAP_DUPLEX"},
    {0x1013, "CAP_DUPLEXENABLED"},
    {0x1014, "CAP_ENABLEDSUIONLY"},
    {0x1016, "CAP_ENDORSER"},
    {0x1006, "CAP_EXTENDEDCAPS"},
    {0x1002, "CAP_FEEDERENABLED"},
    {0x1003, "CAP_FEEDERLOADED"},
    {0x1009, "CAP_FEEDPAGE"},
    {0x100b, "CAP_INDICATORS"},
    {0x1017, "CAP_JOBCONTROL"},
    {0x100d, "CAP_PAPERDETECTABLE"},
    {0x100a, "CAP_REWINDPAGE"},
    {0x1005, "CAP_SUPPORTEDCAPS"},
    {0x1011, "CAP_THUMBNAILSENABLED"},
    {0x1004, "CAP_TIMEDATE"},
    {0x100e, "CAP_UICONTROLLABLE"},
    {0x0001, "CAP_XFERCOUNT"},
    {0x1100, "ICAP_AUTOBRIGHT"},
    {0x112b, "ICAP_BITDEPTH"},
    {0x112c, "ICAP_BITDEPTHREDUCTION"},
    {0x111c, "ICAP_BITORDER"},
    {0x1126, "ICAP_BITORDERCODES"},
    {0x1101, "ICAP_BRIGHTNESS"},
    {0x111d, "ICAP_CCITTKFACTOR"},
    {0x0100, "ICAP_COMPRESSION"},
    {0x1103, "ICAP_CONTRAST"},
    {0x1104, "ICAP_CUSTHALFTONE"},
    {0x1105, "ICAP_EXPOSURETIME"},
    {0x112f, "ICAP_EXTIMAGEINFO"},
    {0x1106, "ICAP_FILTER"},
    {0x1107, "ICAP_FLASHUSED"},
    {0x1114, "ICAP_FRAMES"},
    {0x1108, "ICAP_GAMMA"},
    {0x1109, "ICAP_HALFTONES"},
    {0x110a, "ICAP_HIGHLIGHT"},
    {0x112e, "ICAP_IMAGEDATASET"},
    {0x110c, "ICAP_IMAGEFILEFORMAT"},
    {0x1128, "ICAP_JPEGPIXELTYPE"},
    {0x110d, "ICAP_LAMPSTATE"},
    {0x111e, "ICAP_LIGHTPATH"},
    {0x110e, "ICAP_LIGHTSOURCE"},
    {0x111a, "ICAP_MAXFRAMES"},
    {0x1130, "ICAP_MINIMUMHEIGHT"},
    {0x1131, "ICAP_MINIMUMWIDTH"},
    {0x1110, "ICAP_ORIENTATION"},
    {0x1112, "ICAP_PHYSICALHEIGHT"},
    {0x1111, "ICAP_PHYSICALWIDTH"},
    {0x111f, "ICAP_PIXELFLAVOR"},
    {0x1127, "ICAP_PIXELFLAVORCODES"},
    {0x0101, "ICAP_PIXELTYPE"},
    {0x1120, "ICAP_PLANARCHUNKY"},
    {0x1121, "ICAP_ROTATION"},
    {0x1113, "ICAP_SHADOW"},
    {0x1122, "ICAP_SUPPORTEDSIZES"},
    {0x1123, "ICAP_THRESHOLD"},
    {0x111b, "ICAP_TILES"},
    {0x112a, "ICAP_TIMEFILL"},
    {0x112d, "ICAP_UNDEFINEDIMAGESIZE"},
    {0x0102, "ICAP_UNITS"},
    {0x0103, "ICAP_XFERMECH"},
    {0x1116, "ICAP_XNATIVERESOLUTION"},
    {0x1118, "ICAP_XRESOLUTION"},
    {0x1124, "ICAP_XSCALING"},
    {0x1117, "ICAP_YNATIVERESOLUTION"},
    {0x1119, "ICAP_YRESOLUTION"},
    {0x1125, "ICAP_YSCALING"},
};

const char* ContainerName(std::uint16_t type) {
    switch (type) {
    case TWON_ARRAY:
        return "TWON_ARRAY";
    case TWON_ENUMERATION:
        return "TWON_ENUMERATION";
    case TWON_ONEVALUE:
        return "TWON_ONEVALUE";
    case TWON_RANGE:
        return "TWON_RANGE";
    default:
        return "";
    }
}

// The type number is the index: 4 gives TWTY_UINT16, 6 TWTY_BOOL and 7 TWTY_FIX32. A name inserted
// or removed in the middle would shift those after it. Numbers from 13 up lie past the table and
// give an empty string.
const char* ItemTypeName(std::uint16_t type) {
    static const char* const names[] = {
        "TWTY_INT8",  "TWTY_INT16", "TWTY_INT32", "TWTY_UINT8", "TWTY_UINT16", "TWTY_UINT32", "TWTY_BOOL",
        "TWTY_FIX32", "TWTY_FRAME", "TWTY_STR32", "TWTY_STR64", "TWTY_STR128", "TWTY_STR255"};
    return type < std::size(names) ? names[type] : "";
}

// Ends in a line break while the lines added after it begin with one, which leaves a blank line
// under the return code.
std::string ReturnCodeLine(std::uint16_t rc) {
    return Format("RETURN CODE: %lld\n", static_cast<long long>(rc));
}

// Long reports are shortened without a mark. The limit counts bytes, so it may fall inside a
// multibyte character.
std::string Cut(std::string text) {
    if (text.size() > 1023) text.resize(1023);
    return text;
}

} // namespace

// Kept apart from the connection state, though ResetTwainConnection clears both. Each hook may be
// unset and is tested before it is called; the code then uses a default or skips the step.
TwainHooks& Hooks() {
    static TwainHooks hooks;
    return hooks;
}

TwainConnectionState& Twain() {
    return State();
}

// Returns to the start state without the checks, messages and menu changes of the normal closing
// calls. The source goes first, because it was opened through the manager that is closed next. The
// hooks are dropped as well and must be installed again before further use.
void ResetTwainConnection() {
    TwainConnectionState& t = State();
    t.Source.reset();
    if (t.TWDSMLibrary && t.TWDSMLibrary->IsOpen()) (void)t.TWDSMLibrary->Close();
    t = TwainConnectionState{};
    Hooks() = TwainHooks{};
}

TwainIdentity DefaultAppIdentity() {
    TwainIdentity id;
    id.MajorNum = 1;
    id.MinorNum = 703;
    id.Language = 2;
    id.Country = 2;
    // The text has 37 characters and the first 33 are kept, so its last four are lost. With a
    // terminating null, 33 characters fill TWAIN's 34-byte TW_STR32.
    id.Info = std::string("TWAIN_32 Morvanta 8.0.0.0  18/02/2013").substr(0, 33);
    id.ProtocolMajor = 1;
    id.ProtocolMinor = 7;
    id.SupportedGroups = 3;
    id.Manufacturer = "TWAIN Working Group";
    id.ProductFamily = "TWAIN Toolkit Product";
    id.ProductName = "Morvanta";
    return id;
}

// ---- connection and source manager --------------------------------------------------------------

void TWSetAppIdentity(const TwainIdentity& identity, WindowHandle window) {
    State().TWAppIdentity = identity;
    State().TWWindow = window;
}

// Returns 1 when the manager is open, whether opened now or earlier. Opens are not counted, so a
// single TWCloseDSM ends the connection for every caller.
int TWOpenDSM() {
    TwainConnectionState& t = State();
    if (t.TWDSMOpen) return 1;
    // Made only when none is held. After a failed Open the object is still here, and the next
    // attempt uses it again.
    if (!t.TWDSMLibrary && Hooks().MakeManager) t.TWDSMLibrary = Hooks().MakeManager();
    if (!t.TWDSMLibrary) {
        Say(1, "Error in Open, LoadLibrary, or GetProcAddress.\nTwain DLL may not exist.", "TWAIN_32.DLL");
        return 0;
    }
    const ps::Outcome o = t.TWDSMLibrary->Open();
    if (o.Ok()) {
        t.TWDSMOpen = 1;
        // Only an identity still numbered 0 gets a number, so a caller's own Id and one given at
        // an earlier opening both survive.
        if (t.TWAppIdentity.Id == 0) t.TWAppIdentity.Id = t.NextAppId++;
        Say(3, "Source Manager was Opened successfully", "TWAIN Information");
    } else {
        t.TWDSMOpen = 0; // the library stays loaded
        Remember(o);
        SayCodes(1, Code(o), "DG_CONTROL/DAT_PARENT/MSG_OPENDSM");
    }
    return t.TWDSMOpen;
}

int TWCloseDSM() {
    TwainConnectionState& t = State();
    if (!t.TWDSMOpen) {
        Say(1, "Cannot Close Source Manager\nSource Manager Not Open", "Sequence Error");
        return 0;
    }
    // The source was opened through this manager, so it has to be closed first.
    if (t.TWDSOpen) {
        Say(1, "A Source is Currently Open", "Cannot Close Source Manager");
        return 0;
    }
    const ps::Outcome o = t.TWDSMLibrary->Close();
    if (!o.Ok()) {
        Remember(o);
        SayCodes(1, Code(o), "DG_CONTROL/DAT_PARENT/MSG_CLOSEDSM");
        return 0;
    }
    t.TWDSMOpen = 0;
    // With the object gone, the next TWOpenDSM asks the MakeManager hook for a new one. The
    // source's name and key are kept, so a choice made with TWSelectDS but not yet opened survives
    // the closing.
    t.TWDSMLibrary.reset();
    t.TWSourceIdentity.Id = 0;
    Say(3, "Source Manager was Closed successfully", "TWAIN Information");
    return 1;
}

// Returns 1 with a source open and 0 otherwise. A source that is already open is kept as it is,
// including its transfer mechanism.
int TWOpenDS() {
    TwainConnectionState& t = State();
    if (!t.TWDSMOpen) {
        Say(1, "Cannot Open Source\nSource Manager not Open", "TWAIN Error");
        return 0;
    }
    if (t.TWDSOpen) {
        Say(3, "Source is already open", "TWAIN Information");
        return 1;
    }
    const char* op = "DG_CONTROL/DAT_IDENTITY/MSG_OPENDS";
    // Without a chosen product the manager's default source opens.
    const std::string key =
        t.TWSourceIdentity.ProductName.empty() ? std::string() : t.TWSourceIdentity.SourceKey;
    std::unique_ptr<ps::ImageSource> source;
    const ps::Outcome o = t.TWDSMLibrary->OpenSource(key, &source);
    if (o.Ok() && source) {
        t.Source = std::move(source);
        // The identity is taken from the source itself, so a default source opened with an empty
        // key also gets its real name and key here.
        t.TWSourceIdentity = FromSource(t.Source->Identity());
        t.TWDSOpen = 1;
        // A newly opened source starts with native transfer; TWXferMech must run afterwards to
        // apply the menu's choice.
        t.SourceMechanism = TWSX_NATIVE;
        // Also taken when the manager reports success but delivers no source. That case is
        // recorded as NoDs, and the fixed TWRC_FAILURE below keeps the box from showing a success
        // code.
        if (Shown(2)) TWReportIdentity(t.TWWindow, t.TWSourceIdentity, std::string(op) + " TWRC_SUCCESS");
    } else if (o.code == ps::ReturnCode::Failure || o.Ok()) {
        Remember(o.Ok() ? ps::Outcome::Failed(ps::ConditionCode::NoDs) : o);
        SayCodes(1, TWRC_FAILURE, op);
    } else {
        Remember(o);
        Say(1, "Unknown Return Code", op);
    }
    return t.TWDSOpen;
}

// Refuses while the source is enabled, so TWDisableDS comes first. Returns 1 only if this call
// closed the source.
int TWCloseDS() {
    TwainConnectionState& t = State();
    if (!t.TWDSOpen) {
        Say(1, "Cannot Close Source\nSource Not Open", "Sequence Error");
        return 0;
    }
    if (t.TWDSEnabled) {
        Say(1, "Source is Currently Enabled", "Cannot Close Source");
        return 0;
    }
    // An image still under way is ended while the source object exists; the reset two steps on
    // destroys it.
    if (t.ImageStarted && t.Source) t.Source->EndImage();
    t.ImageStarted = 0;
    t.Source.reset();
    t.TWDSOpen = 0;
    // Requests raised by this source must not be acted on for the next one, even if their window
    // message is still in the queue.
    t.XferReadyPending = t.CloseRequestPending = 0;
    TWGreyAcquireMenus(0);
    t.TWSourceIdentity.Id = 0;
    // Clearing the name makes the next TWOpenDS take the manager's default source unless
    // TWSelectDS is called first. SourceKey stays, so TWSelectDS can still preselect the source
    // used last.
    t.TWSourceIdentity.ProductName.clear();
    Say(3, "Source was Closed successfully", "TWAIN Information");
    return 1;
}

namespace {

// Common part of TWEnableDS and TWEnableDSUIOnly. It runs the settings dialog, sends the settings
// to the source, then records either a transfer or a close request and posts the event. No image
// is transferred here; that waits for TWFilterMessage.
int Enable(bool show, bool uiOnly) {
    TwainConnectionState& t = State();
    if (!t.TWDSOpen) {
        Say(1, "Cannot Enable Source\nNo Source Open", "TWAIN Error");
        return 0;
    }
    if (t.TWDSEnabled) {
        Say(1, "Cannot Enable Source, already enabled", "TWAIN Error");
        return 0;
    }
    // Greyed before the dialog opens. A failure below leaves the items grey until TWCloseDS
    // enables them again, which is the path CloseAfterFailedStart takes.
    TWGreyAcquireMenus(1);
    const char* op = uiOnly ? "DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDSUIONLY"
                            : "DG_CONTROL/DAT_USERINTERFACE/MSG_ENABLEDS";
    bool cancelled = false;
    // The dialog edits t.Settings directly, so it has to come before ConfigureSource. Without the
    // hook nothing counts as cancelled, and a normal acquisition goes straight on to the transfer.
    if ((show || uiOnly) && Hooks().SourceDialog) cancelled = !Hooks().SourceDialog(t.TWWindow, &t.Settings);
    const ps::Outcome o = ConfigureSource();
    if (!o.Ok()) {
        Remember(o);
        SayCodes(1, Code(o), op);
        return 0;
    }
    // Set even when the dialog was cancelled: the close request is carried out through
    // TWDisableDS, which refuses a source that is not enabled.
    t.TWDSEnabled = 1;
    if (show || uiOnly) Say(3, "Source Enabled", op);
    // A source without a dialog of its own is ready at once; its settings dialog closed asks
    // to be closed.
    if (uiOnly || cancelled) {
        t.CloseRequestPending = 1;
    } else {
        t.XferReadyPending = 1;
        // The transfer loops run while this is not 0, so one image is promised at first. With a
        // feeder, EndTransfer announces further pages one at a time.
        t.PendingCount = 1;
    }
    PostSourceEvent();
    return 1;
}

} // namespace

int TWEnableDS(bool showUserInterface) {
    return Enable(showUserInterface, false);
}

int TWEnableDSUIOnly() {
    return Enable(true, true);
}

// Goes back from enabled to open and drops a transfer request not yet handled. The source stays
// open and its menu items stay grey until TWCloseDS.
int TWDisableDS() {
    TwainConnectionState& t = State();
    if (!t.TWDSEnabled) {
        Say(1, "Cannot Disable Source\nSource Not Enabled", "Sequence Error");
        return 0;
    }
    if (t.ImageStarted && t.Source) t.Source->EndImage();
    t.ImageStarted = 0;
    t.TWDSEnabled = 0;
    t.XferReadyPending = 0;
    Say(3, "Source Disabled", "DG_CONTROL/DAT_USERINTERFACE/MSG_DISABLEDS");
    return 1;
}

// Chooses the source for a later TWOpenDS without opening it. The manager must be open and no
// source may be. A cancelled choice leaves the earlier one in force.
std::uint16_t TWSelectDS() {
    TwainConnectionState& t = State();
    const char* op = "DG_CONTROL/DAT_IDENTITY/MSG_USERSELECT";
    if (t.TWDSOpen) {
        Say(1, "A Source is already open\nClose Source before Selecting a New Source", op);
        return TWRC_FAILURE;
    }
    if (!t.TWDSMOpen) {
        Remember(ps::Outcome::Failed(ps::ConditionCode::SeqError));
        SayCodes(1, TWRC_FAILURE, op);
        return TWRC_FAILURE;
    }
    std::vector<ps::SourceIdentity> list;
    ps::Outcome o = t.TWDSMLibrary->ListSources(&list);
    // An empty list counts as a failure, so the chooser is never called without entries and the
    // default index 0 is valid.
    if (o.Ok() && list.empty()) o = ps::Outcome::Failed(ps::ConditionCode::NoDs);
    if (!o.Ok()) {
        Remember(o);
        SayCodes(1, Code(o), op);
        return Code(o);
    }
    int preselected = 0;
    // Looks for the earlier choice by key; if it is no longer listed, the first entry is
    // preselected.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!t.TWSourceIdentity.SourceKey.empty() && list[i].id == t.TWSourceIdentity.SourceKey)
            preselected = static_cast<int>(i);
    // Without the hook the preselected entry is taken unasked. An index outside the list, such as
    // -1, means that the user cancelled.
    const int chosen =
        Hooks().ChooseSource ? Hooks().ChooseSource(t.TWWindow, list, preselected) : preselected;
    if (chosen < 0 || chosen >= static_cast<int>(list.size())) {
        // Clears the old condition, or the message box for the cancellation would show the code of
        // an earlier error.
        Remember(ps::Outcome::Succeeded());
        SayCodes(2, TWRC_CANCEL, op);
        return TWRC_CANCEL;
    }
    t.TWSourceIdentity = FromSource(list[static_cast<std::size_t>(chosen)]);
    if (Shown(2)) TWReportIdentity(t.TWWindow, t.TWSourceIdentity, op);
    return TWRC_SUCCESS;
}

int TWIsDSOpen() {
    return State().TWDSOpen;
}
int TWIsDSEnabled() {
    return State().TWDSEnabled;
}

// Has two forms. With withCodes at 1 the text is ignored: caption names the operation in the body,
// beside the return code and the condition stored in TWStatus. With any other value returnCode is
// ignored, and text and caption are shown as given.
int TWShowMessage(WindowHandle owner, int withCodes, std::uint16_t returnCode, const std::string& text,
                  const std::string& caption) {
    if (withCodes != 1) return ui::MessageBox(owner, Cut(text), caption.substr(0, 255), ui::MB_OK);
    const std::string body = "Operation: " + caption + "\r\n" + "Return Code: " + ReturnCodeName(returnCode) +
                             "\r\n" + "Condition Code: " + ConditionCodeName(State().TWStatus);
    return ui::MessageBox(owner, Cut(body), kCodesMessageCaption, ui::MB_OK);
}

int TWGetMessageLevel() {
    return State().TWMessageLevel;
}

// Values outside 0 to 3 move to the nearer end: 7 becomes 3 and -1 becomes 0.
void TWSetMessageLevel(int level) {
    State().TWMessageLevel = std::clamp(level, 0, 3);
}

// Only the value 1 greys the items; any other value enables them.
void TWGreyAcquireMenus(int grey) {
    const ui::MenuHandle menu = ui::GetMenu(State().TWWindow);
    if (!menu) return;
    const unsigned flags = ui::MF_BYCOMMAND | (grey == 1 ? ui::MF_GRAYED : ui::MF_ENABLED);
    for (unsigned id : {kLoadFromTwainItem, kTwainSetupItem, kSelectTwainSourceItem})
        (void)ui::EnableMenuItem(menu, id, flags);
}

// Works like a group of radio buttons: the given item is checked and the rest of the range
// unchecked. An item outside the range leaves none checked.
void TWCheckSpecialMenu(WindowHandle window, unsigned item) {
    const ui::MenuHandle menu = ui::GetMenu(window);
    if (!menu) return;
    for (unsigned id = kSpecialFirstItem; id <= kSpecialLastItem; ++id)
        (void)ui::CheckMenuItem(menu, id,
                                ui::MF_BYCOMMAND | (id == item ? ui::MF_CHECKED : ui::MF_UNCHECKED));
}

// Asks once, in words that fit the highest state reached, then closes downward from there. Returns
// 0 only if the user declines. A closing step that fails still gives 1, but stops the steps after
// it and leaves the menu check unchanged.
int TWConfirmShutdown(WindowHandle window) {
    TwainConnectionState& t = State();
    const unsigned type = ui::MB_OKCANCEL;
    if (t.TWDSEnabled) {
        if (ui::MessageBox({}, "Disable and close the Source\n\rand unload and close the Source Manager?",
                           "Close message", type) != ui::IDOK)
            return 0;
        if (TWDisableDS() && TWCloseDS() && TWCloseDSM()) TWCheckSpecialMenu(window, 208);
        return 1;
    }
    if (t.TWDSOpen) {
        if (ui::MessageBox({}, "Close the Source and unload \n\rand close the Source Manager?",
                           "Close message", type) != ui::IDOK)
            return 0;
        if (TWCloseDS() && TWCloseDSM()) TWCheckSpecialMenu(window, 208);
        return 1;
    }
    if (t.TWDSMOpen) {
        if (ui::MessageBox({}, "Unload and close the Source Manager?", "Close message", type) != ui::IDOK)
            return 0;
        if (TWCloseDSM()) TWCheckSpecialMenu(window, 208);
        return 1;
    }
    return 1;
}

// ---- acquisition ---------------------------------------------------------------------------------

int TWAcquire(WindowHandle window, bool showUserInterface, int after) {
    TwainConnectionState& t = State();
    t.TWAcquireFlag = 0;
    if (TWOpenDSM() != 1) return 0;
    if (TWOpenDS() != 1) {
        (void)TWCloseDSM();
        return 0;
    }
    // Must come after TWOpenDS, which sets the mechanism back to native.
    if (TWXferMech(window) != TWRC_SUCCESS) {
        if (TWCloseDS()) {
            if (TWCloseDSM()) {
                TWCheckSpecialMenu(window, 208);
                t.TWAcquireFlag = 0;
            } else {
                TWCheckSpecialMenu(window, 207);
            }
        }
        return 0;
    }
    int result = 1;
    if (TWSetAutoFeed(window) == TWRC_SUCCESS && !t.TWDSEnabled) {
        // The flag first: the source may be ready as soon as it is enabled.
        t.TWAcquireFlag = static_cast<std::int16_t>(after);
        result = TWEnableDS(showUserInterface);
        if (result == 0) t.TWAcquireFlag = 0;
    }
    if (result == 0) CloseAfterFailedStart(window);
    return result;
}

// Shows the source's settings dialog without scanning. The outcome is always a close request, so
// after a successful start TWFilterMessage disables the source and closes the connection again.
int TWSetup(WindowHandle window, int after) {
    TwainConnectionState& t = State();
    t.TWAcquireFlag = 0;
    if (TWOpenDSM() != 1) return 0;
    if (TWOpenDS() != 1) {
        (void)TWCloseDSM();
        return 0;
    }
    Container c;
    const ps::Outcome o = QueryCapability(CAP_ENABLEDSUIONLY, &c);
    int result = 0;
    if (!o.Ok()) {
        Remember(o);
        // Shown at every message level, since the user asked for a dialog and would otherwise see
        // nothing happen.
        SayAlways("Cannot Enable Source\nCAP_ENABLEDSUIONLY is not supported", "TWAIN Error");
    } else if (!c.items.empty() && c.items[0] == 1.0) {
        // A source that is already enabled counts as success and is left untouched.
        result = 1;
        if (!t.TWDSEnabled) {
            t.TWAcquireFlag = static_cast<std::int16_t>(after);
            result = TWEnableDSUIOnly();
            if (result == 0) t.TWAcquireFlag = 0;
        }
    } else {
        SayAlways("Cannot Enable Source\nThe value of CAP_ENABLEDSUIONLY is FALSE", "TWAIN Error");
    }
    if (result == 0) CloseAfterFailedStart(window);
    return result;
}

// Stores the menu's choice in the state for QueryCapability and the step mode dispatch. The menu
// is read from the stored main window; the argument is not used. If both items are checked, memory
// wins over file, and with neither checked the transfer is native.
std::uint16_t TWXferMech(WindowHandle) {
    TwainConnectionState& t = State();
    if (!t.TWDSOpen) {
        Remember(ps::Outcome::Failed(ps::ConditionCode::SeqError));
        SayCodes(1, TWRC_FAILURE, "MSG_SET of ICAP_XFERMECH");
        return TWRC_FAILURE;
    }
    std::uint16_t mech = TWSX_NATIVE;
    if (MenuChecked(kTransferMemoryItem)) {
        mech = TWSX_MEMORY;
    } else if (MenuChecked(kTransferFileItem)) {
        mech = TWSX_FILE;
        // The file goes into the run's work folder, not where a dialog would put it: it is only
        // the way the image takes, and it is removed after use.
        t.TWXferFileName = TransferFilePath();
    }
    t.SourceMechanism = mech;
    return TWRC_SUCCESS;
}

std::uint16_t TWSetFeederCaps(WindowHandle) {
    TwainConnectionState& t = State();
    // Switched off first, so that an unchecked item, a failed query and a source without a feeder
    // all leave feeding off.
    t.TWAutoFeedOn = 0;
    if (!MenuChecked(kAutomaticFeedingItem)) return TWRC_SUCCESS;
    ps::SourceCapabilities caps;
    const ps::Outcome o =
        t.Source ? t.Source->Capabilities(&caps) : ps::Outcome::Failed(ps::ConditionCode::SeqError);
    if (!o.Ok() || !caps.hasFeeder) {
        // A query that worked but found no feeder becomes CapUnsupported; a failed query keeps its
        // own condition.
        Remember(o.Ok() ? ps::Outcome::Failed(ps::ConditionCode::CapUnsupported) : o);
        Say(1, "CAP_FEEDERENABLED", "CAP_AUTOFEED ERROR");
        return TWRC_FAILURE;
    }
    t.TWAutoFeedOn = 1;
    return TWRC_SUCCESS;
}

std::uint16_t TWSetAutoFeed(WindowHandle window) {
    return TWSetFeederCaps(window);
}


void TWSetAcquireFlag(int value) {
    State().TWAcquireFlag = static_cast<std::int16_t>(value);
}

// Offer each message of the loop to this function. It returns 1 for the source event, which then
// needs no further handling, and 0 for anything else or while no source is open. A source event
// whose request has been withdrawn is still taken, without any action.
int TWFilterMessage(ui::Msg& message, WindowHandle window) {
    TwainConnectionState& t = State();
    if (!t.TWDSMOpen || !t.TWDSOpen) return 0;
    if (message.message != kSourceEventMessage) return 0;
    if (t.XferReadyPending) {
        // Cleared before the dispatch, so that a request raised while it runs stays pending and is
        // not wiped out afterwards.
        t.XferReadyPending = 0;
        // A zero flag means that no acquisition is waiting for this image, so none is fetched.
        if (t.TWAcquireFlag != 0) {
            TWDispatchTransfer(window);
        } else {
            Say(1, "Received while not in state 5", "MSG_XFERREADY");
        }
    } else if (t.CloseRequestPending) {
        // A cancelled dialog and a finished settings-only session both arrive here. The connection
        // is closed step by step, and the menu shows the state it reached.
        t.CloseRequestPending = 0;
        if (TWDisableDS()) {
            if (TWCloseDS()) {
                (void)TWCloseDSM();
                TWCheckSpecialMenu(window, t.TWDSMOpen ? 207 : 208);
            } else {
                TWCheckSpecialMenu(window, 206);
            }
        }
    }
    return 1;
}

// ---- transfers -------------------------------------------------------------------------------------

void TWCloseAfterTransfers() {
    TwainConnectionState& t = State();
    if (TWDisableDS()) {
        if (TWCloseDS()) (void)TWCloseDSM();
        t.TWAcquireFlag = 0;
    }
}

// Picks the transfer routine, runs it to its end, then settles the connection according to
// TWAcquireFlag. Outside step mode the menu is read again, so a check changed since TWXferMech
// counts. In step mode the mechanism stored in the connection is used.
void TWDispatchTransfer(WindowHandle window) {
    TwainConnectionState& t = State();
    std::uint16_t mech = TWSX_NATIVE;
    if (t.TWStepMode == 0) {
        if (MenuChecked(kTransferMemoryItem)) {
            mech = TWSX_MEMORY;
        } else if (MenuChecked(kTransferFileItem)) {
            mech = TWSX_FILE;
        }
    } else {
        Container c;
        if (QueryCapability(ICAP_XFERMECH, &c).Ok() && c.currentIndex >= 0 &&
            c.currentIndex < static_cast<int>(c.items.size()))
            mech = static_cast<std::uint16_t>(c.items[static_cast<std::size_t>(c.currentIndex)]);
    }
    if (mech == TWSX_MEMORY) {
        DoMemTransfer(window);
    } else if (mech == TWSX_FILE) {
        TWFileTransfer(window);
    } else {
        TWNativeTransfer(window);
    }
    // The flag is read after the transfer, which may have changed it: a native run arrives with 0,
    // and so does one after TWCloseAfterTransfers has disabled the source, unless the file route
    // then set 1. Values 0 and 1 mark the connection closed if it is, 2 disables the source but
    // keeps it open, and 3 leaves it enabled.
    switch (t.TWAcquireFlag) {
    case 0:
        if (!t.TWDSMOpen) TWCheckSpecialMenu(window, 208);
        break;
    case 1:
        if (!t.TWDSMOpen) TWCheckSpecialMenu(window, 208);
        t.TWAcquireFlag = 0;
        break;
    case 2:
        if (TWDisableDS()) {
            TWCheckSpecialMenu(window, 206);
            t.TWAcquireFlag = 0;
        }
        break;
    case 3:
        TWCheckSpecialMenu(window, 205);
        break;
    default:
        break;
    }
}

// Receives images until none is pending or the source is gone. Each branch calls EndTransfer,
// which sets the pending count anew; a branch without that call would repeat for ever.
void TWNativeTransfer(WindowHandle window) {
    TwainConnectionState& t = State();
    const char* op = "DG_IMAGE/DAT_IMAGENATIVEXFER/MSG_GET";
    std::uint16_t lastCount = 0;
    while (t.PendingCount != 0 && t.Source) {
        const ps::Outcome started = StartNextImage();
        ReportsBeforeImage(window);
        // A failed start needs no branch of its own, because it comes back as this result. Images
        // are asked for in blocks of 64 rows.
        TransferResult r = ReceiveStarted(started, 64);
        const std::uint16_t rc = Code(r.outcome);
        if (rc == TWRC_XFERDONE) {
            Say(3, "TWRC_XFERDONE", op);
            EndTransfer(window, std::move(r.bitmap));
            PendingNotice();
        } else if (rc == TWRC_CANCEL) {
            // lastCount is the pending count left by the previous image. It is 0 for the first
            // image, so a cancel there is reported. After a fed page it is 65535, so a cancel on a
            // later page passes without a message.
            if (lastCount <= 32000) Say(1, "TWRC_CANCEL***", op);
            EndTransfer(window, {});
        } else if (rc == TWRC_FAILURE) {
            Remember(r.outcome);
            SayCodes(1, rc, op);
            EndTransfer(window, {});
        } else {
            Remember(r.outcome);
            Say(1, "Unknown Return Code", op);
            EndTransfer(window, {});
        }
        lastCount = t.PendingCount;
    }
    t.TWAcquireFlag = 0;
}

// The image makes a round trip: received in memory, written to the transfer file, read back, and
// handed on after the file is removed. A failure ends the loop, even when a feeder has more pages.
void TWFileTransfer(WindowHandle window) {
    TwainConnectionState& t = State();
    const char* op = "DG_IMAGE/DAT_IMAGEFILEXFER/MSG_GET";
    std::uint16_t last = TWRC_SUCCESS;
    while (t.PendingCount != 0 && last != TWRC_FAILURE && t.Source) {
        const ps::Outcome started = StartNextImage();
        ReportsBeforeImage(window);
        // The source writes where the connection told it: the work folder's transfer file.
        if (t.TWXferFileName.empty() || t.TWStepMode == 1) t.TWXferFileName = TransferFilePath();
        const std::string file = t.TWXferFileName;
        bool created = false;
        if (!file.empty()) {
            // Creates or empties the file before any image data is fetched, so an unusable folder
            // is noticed early. The stream closes at the end of this block, before
            // WriteBitmapTransferFile opens the same path.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            created = static_cast<bool>(out);
        }
        TransferResult r;
        if (!created) {
            SayAlways("Unable to create file for file transfer", "Application Error");
            // ImageStarted stays set here, so EndTransfer below still ends the cancelled image.
            if (t.ImageStarted && t.Source) t.Source->CancelImage();
            r.outcome = ps::Outcome::Failed(ps::ConditionCode::OperationError);
        } else {
            r = ReceiveStarted(started, 64);
            // An image that arrived but could not be written counts as a failed transfer, and its
            // bitmap is dropped.
            if (r.outcome.code == ps::ReturnCode::XferDone && !WriteBitmapTransferFile(file, r.bitmap))
                r = {ps::Outcome::Failed(ps::ConditionCode::OperationError), {}};
        }
        last = Code(r.outcome);
        if (last == TWRC_XFERDONE) {
            Say(3, "TWRC_XFERDONE", op);
            TransferResult back = ReadBitmapTransferFile(file);
            std::vector<std::uint8_t> bitmap;
            // If the file cannot be read back, the bitmap stays empty and the hook receives it
            // that way.
            if (back.outcome.code == ps::ReturnCode::XferDone) bitmap = std::move(back.bitmap);
            std::error_code ec;
            // The error code form does not throw when the file is missing or locked. Removal comes
            // before EndTransfer, so the file is gone when the next page starts or the hook runs.
            std::filesystem::remove(file, ec);
            EndTransfer(window, std::move(bitmap));
            // EndTransfer may just have cleared the flag by closing. With 1, TWDispatchTransfer
            // marks the closed state in the menu and clears the flag again.
            if (t.TWAutoFeedOn == 0) t.TWAcquireFlag = 1;
            PendingNotice();
        } else {
            // Only a file this round managed to open is removed.
            if (created) {
                std::error_code ec;
                std::filesystem::remove(file, ec);
            }
            if (last == TWRC_CANCEL) {
                Say(1, "TWRC_CANCEL", op);
                EndTransfer(window, {});
            } else if (last == TWRC_FAILURE) {
                Remember(r.outcome);
                SayCodes(1, last, op);
                EndTransfer(window, {});
            } else {
                Remember(r.outcome);
                Say(1, "Unknown Failure", op);
                EndTransfer(window, {});
                PendingNotice();
            }
        }
    }
}

// Like the native route, but the block size follows from the row size, and a wait cursor is shown
// while data is coming in.
void DoMemTransfer(WindowHandle window) {
    TwainConnectionState& t = State();
    const char* op = "DG_IMAGE/DAT_IMAGEMEMXFER/MSG_GET";
    const auto cursor = [](bool wait) {
        if (Hooks().WaitCursor) Hooks().WaitCursor(wait);
    };
    cursor(true);
    while (t.PendingCount != 0 && t.Source) {
        const ps::Outcome started = StartNextImage();
        ReportsBeforeImage(window);
        if (!started.Ok()) {
            // Nothing of the image has come: the transfer ends as it stands.
            Remember(started);
            SayCodes(1, TWRC_FAILURE, "DG_IMAGE/DAT_IMAGEINFO/MSG_GET");
            break;
        }
        const std::int64_t stride = BitmapRowBytes(t.Layout.width, t.Layout.bitsPerPixel);
        // The stride is tested first, which keeps the division from dividing by zero. Comparing
        // the length with a quotient, instead of multiplying length by stride, avoids an overflow
        // on huge layouts. 1064 bytes of the limit are kept back from the rows.
        if (stride <= 0 || t.Layout.length <= 0 || t.Layout.length > (kMaxTransferBytes - 1064) / stride) {
            Say(1, "GlobalAlloc Failed in DoMemTransfer", "Memory Error");
            // The image has started but ReceiveStarted will not run, so it is cancelled, ended and
            // marked as ended here.
            t.Source->CancelImage();
            t.Source->EndImage();
            t.ImageStarted = 0;
            break;
        }
        // With rows of 7652 bytes, 65536 / 7652 gives blocks of 8 rows. Rows longer than 65536
        // bytes would give 0, so at least one row is asked for.
        const std::int64_t rowsPerBuffer = std::max<std::int64_t>(1, kPreferredBufferBytes / stride);
        TransferResult r = ReceiveStarted(started, rowsPerBuffer);
        const std::uint16_t rc = Code(r.outcome);
        // Back to normal before any message box or the TransferDone hook; it is switched on again
        // below only if another page is pending.
        cursor(false);
        if (rc == TWRC_XFERDONE) {
            Say(3, "TWRC_XFERDONE", op);
            EndTransfer(window, std::move(r.bitmap));
            PendingNotice();
        } else if (rc == TWRC_CANCEL) {
            Say(1, "TWRC_CANCEL", op);
            EndTransfer(window, {});
        } else if (rc == TWRC_FAILURE) {
            Remember(r.outcome);
            SayCodes(1, rc, op);
            EndTransfer(window, {});
        } else {
            Remember(r.outcome);
            Say(1, "Unknown Return Code", op);
            EndTransfer(window, {});
            PendingNotice();
        }
        if (t.PendingCount != 0) cursor(true);
    }
    // Also reached through the two early exits, which leave the wait cursor on.
    cursor(false);
}

// ---- reports -----------------------------------------------------------------------------------------

std::string CapabilityName(std::uint16_t capability) {
    for (const CapName& c : kCapabilities)
        if (c.code == capability) return c.name;
    return {};
}

// Describes the image being transferred. Without one it reports TWRC_FAILURE, because Layout may
// still hold the values of an earlier image.
std::string ImageInfoReportText() {
    const TwainConnectionState& t = State();
    const bool ok = t.Source && t.ImageStarted;
    std::string s = ReturnCodeLine(ok ? TWRC_SUCCESS : TWRC_FAILURE);
    if (!ok) return s + "\nCondition Code Check Failed";
    const ps::ImageLayout& l = t.Layout;
    const bool rgb = l.pixelType == ps::PixelType::Rgb;
    // A 24-bit colour pixel is three samples of 8 bits; otherwise the pixel is a single sample
    // with all the bits.
    const int sample = rgb ? 8 : l.bitsPerPixel;
    s += Format("\nXResolution: %.2f", l.xResolution);
    s += Format("\nYResolution: %.2f", l.yResolution);
    s += Format("\nImageWidth: %lld", static_cast<long long>(l.width));
    s += Format("\nImageLength: %lld", static_cast<long long>(l.length));
    s += Format("\nSamplesPerPixel: %lld", rgb ? 3LL : 1LL);
    s += Format("\nBitsPerSample: %lld", static_cast<long long>(sample));
    // Eight entries are printed in all, the first of them above. Colour gives 8, 8, 8, 0, 0, 0, 0,
    // 0 and 8-bit grey gives 8 followed by seven zeros.
    for (int i = 1; i < 8; ++i)
        s += Format(", %lld", rgb && i < 3 ? static_cast<long long>(sample) : 0LL);
    s += Format("\nBitsPerPixel: %lld", static_cast<long long>(l.bitsPerPixel));
    s += Format("\nPlanar: %lld", 0LL);
    s += Format("\nPixelType: %lld", static_cast<long long>(l.pixelType));
    s += Format("\nCompression: %lld", 0LL);
    return s;
}

std::string ImageLayoutReportText() {
    const TwainConnectionState& t = State();
    const bool ok = t.Source && t.ImageStarted;
    std::string s = ReturnCodeLine(ok ? TWRC_SUCCESS : TWRC_FAILURE);
    if (!ok) return s + "\nCondition Code Check Failed";
    const ps::ImageLayout& l = t.Layout;
    // The frame is given in inches, as pixels divided by resolution: 2550 pixels at 300 per inch
    // give 8.50. An unknown resolution gives 0 instead of a division by zero.
    const double right = l.xResolution > 0 ? static_cast<double>(l.width) / l.xResolution : 0;
    const double bottom = l.yResolution > 0 ? static_cast<double>(l.length) / l.yResolution : 0;
    s += Format("\nFrame.Left: %.2f", 0.0);
    s += Format("\nFrame.Top: %.2f", 0.0);
    s += Format("\nFrame.Right: %.2f", right);
    s += Format("\nFrame.Bottom: %.2f", bottom);
    s += Format("\nDocumentNumber: %lld", static_cast<long long>(t.DocumentNumber));
    // Each image counts as a document of one page, so both lines show the same number.
    s += Format("\nPageNumber: %lld", static_cast<long long>(t.DocumentNumber));
    s += Format("\nFrameNumber: %lld", 1LL);
    return s;
}

// Prints the fields that belong to the container type. A failed query replaces the stored
// TWStatus, so asking for a report can change the condition code that a later message shows.
std::string CapabilityReportText(std::uint16_t capability) {
    Container c;
    const ps::Outcome o = QueryCapability(capability, &c);
    std::string s = ReturnCodeLine(o.Ok() ? TWRC_SUCCESS : TWRC_FAILURE);
    s += "\nCap: " + CapabilityName(capability);
    if (!o.Ok()) {
        Remember(o);
        return s + Format("\nCondition Code: %lld", static_cast<long long>(State().TWStatus));
    }
    s += std::string("\nConType: ") + ContainerName(c.conType) + "\nhContainer.";
    s += std::string("\n     ItemType: ") + ItemTypeName(c.itemType);
    const auto list = [&] {
        std::string items = "\n     ItemList: ";
        for (std::size_t i = 0; i < c.items.size(); ++i)
            items += (i ? ", " : "") + ItemText(c.itemType, c.items[i]);
        return items;
    };
    if (c.conType == TWON_ENUMERATION) {
        s += Format("\n     NumItems: %lld", static_cast<long long>(c.items.size()));
        s += Format("\n     CurrentIndex: %lld", static_cast<long long>(c.currentIndex));
        s += Format("\n     DefaultIndex: %lld", static_cast<long long>(c.defaultIndex));
        s += list();
    } else if (c.conType == TWON_RANGE) {
        s += "\n     MinValue: " + ItemText(c.itemType, c.minValue);
        s += "\n     MaxValue: " + ItemText(c.itemType, c.maxValue);
        s += "\n     StepSize: " + ItemText(c.itemType, c.stepSize);
        s += "\n     DefaultValue: " + ItemText(c.itemType, c.defaultValue);
        s += "\n     CurrentValue: " + ItemText(c.itemType, c.currentValue);
    } else if (c.conType == TWON_ONEVALUE) {
        // A single value that is missing prints as 0.
        s += "\n     Item: " + ItemText(c.itemType, c.items.empty() ? 0 : c.items[0]);
    }
    return s;
}

// Every line starts with a break, so the text opens with an empty line. SourceKey is not shown.
std::string IdentityReportText(const TwainIdentity& id) {
    std::string s;
    s += Format("\nId: %lld", static_cast<long long>(id.Id));
    s += Format("\nTW_VERSION.MajorNum: %lld", static_cast<long long>(id.MajorNum));
    s += Format("\nTW_VERSION.MinorNum: %lld", static_cast<long long>(id.MinorNum));
    s += Format("\nTW_VERSION.Language: %lld", static_cast<long long>(id.Language));
    s += Format("\nTW_VERSION.Country: %lld", static_cast<long long>(id.Country));
    s += "\nTW_VERSION.Info: " + id.Info;
    s += Format("\nProtocolMajor: %lld", static_cast<long long>(id.ProtocolMajor));
    s += Format("\nProtocolMinor: %lld", static_cast<long long>(id.ProtocolMinor));
    s += Format("\nSupportedGroups: %lld", static_cast<long long>(id.SupportedGroups));
    s += "\nManufacturer: " + id.Manufacturer;
    s += "\nProductFamily: " + id.ProductFamily;
    s += "\nProductName: " + id.ProductName;
    return s;
}

// This and the other three report functions show their box at any message level; code here that
// wants them only from level 2 on tests Shown first.
void TWReportImageInfo(WindowHandle window) {
    (void)TWShowMessage(window, 0, 0, ImageInfoReportText(), "TW_IMAGEINFO");
}

void TWReportImageLayout(WindowHandle window) {
    (void)TWShowMessage(window, 0, 0, ImageLayoutReportText(), "TW_IMAGELAYOUT");
}

void TWReportCapability(WindowHandle window, std::uint16_t capability) {
    (void)TWShowMessage(window, 0, 0, CapabilityReportText(capability), "TW_CAPABILITY");
}

void TWReportIdentity(WindowHandle window, const TwainIdentity& identity, const std::string& caption) {
    (void)TWShowMessage(window, 0, 0, IdentityReportText(identity), caption);
}

void SendTwain(WindowHandle) {
    const TwainConnectionState& t = State();
    // The manager is tested before the source, because a source can be open only while the manager
    // is. The first state that is missing gets the message.
    if (!t.TWDSMOpen) {
        Say(1, "Source Manager Must Be Open", "TWAIN Error");
        return;
    }
    if (!t.TWDSOpen) {
        Say(1, "Source Must Be Open", "TWAIN Error");
        return;
    }
    Say(1, "DialogBoxParam Failed", "SendTwain in SPECIAL.C");
}

} // namespace scanning
