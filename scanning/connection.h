// The one connection of the program to an acquisition source: the source manager and at most one
// open source, the messages the connection shows at its message level, the acquisition set-up,
// the source's events offered by the message loop, the transfers of the pending images and the
// diagnostic reports. Every image that a transfer gives is handed to the main window as a packed
// device-independent bitmap through the transfer-done message.
#pragma once

#include "platform/scanning/source_manager.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui {
struct Msg;
}

namespace scanning {

namespace ps = ::platform::scanning;
using WindowHandle = ::platform::ui::WindowHandle;

// The return codes as the connection's functions give them.
enum : std::uint16_t {
    TWRC_SUCCESS = 0,
    TWRC_FAILURE = 1,
    TWRC_CANCEL = 3,
    TWRC_DSEVENT = 4,
    TWRC_NOTDSEVENT = 5,
    TWRC_XFERDONE = 6,
};

// Transfer mechanisms.
enum : std::uint16_t { TWSX_NATIVE = 0, TWSX_FILE = 1, TWSX_MEMORY = 2 };

// Capability codes the reports and the set-up use.
enum : std::uint16_t {
    CAP_FEEDERENABLED = 0x1002,
    CAP_AUTOFEED = 0x1007,
    CAP_ENABLEDSUIONLY = 0x1014,
    ICAP_PIXELTYPE = 0x0101,
    ICAP_UNITS = 0x0102,
    ICAP_XFERMECH = 0x0103,
    ICAP_XRESOLUTION = 0x1118,
    ICAP_YRESOLUTION = 0x1119,
    ICAP_PIXELFLAVOR = 0x111F,
};

// Menu items the connection marks and greys.
enum : unsigned {
    kLoadFromTwainItem = 100,
    kSelectTwainSourceItem = 101,
    kTransferFileItem = 111,
    kTransferMemoryItem = 112,
    kTwainSetupItem = 118,
    kShowUserInterfaceItem = 120,
    kDisableAfterAcquireItem = 121,
    kAutomaticFeedingItem = 160,
    kSpecialFirstItem = 201,
    kSpecialLastItem = 208,
};

// The window message that wakes the message loop for a source event (the loop's filter takes it).
inline constexpr unsigned kSourceEventMessage = 0x0400 + 0x5C1;

struct TwainIdentity {
    std::uint32_t Id = 0;
    std::uint16_t MajorNum = 0;
    std::uint16_t MinorNum = 0;
    std::uint16_t Language = 0;
    std::uint16_t Country = 0;
    std::string Info; // at most 33 characters
    std::uint16_t ProtocolMajor = 0;
    std::uint16_t ProtocolMinor = 0;
    std::uint32_t SupportedGroups = 0;
    std::string Manufacturer;
    std::string ProductFamily;
    std::string ProductName;
    std::string SourceKey; // the platform's name of the source
};

// The application's identity as the program presents itself to every source.
TwainIdentity DefaultAppIdentity();

// What the sources are asked for when enabled: the scan settings stand for the source's own dialog.
struct TwainScanSettings {
    double resolution = 100;
    ps::PixelType pixelType = ps::PixelType::BlackWhite;
    // Device-specific options by name, set in order when the source is enabled.
    std::vector<std::pair<std::string, std::string>> namedOptions;
};

// What the connection needs of the program around it.
struct TwainHooks {
    // Loads the source manager; null means no scanner interface exists on this system.
    std::function<std::unique_ptr<ps::SourceManager>()> MakeManager;
    // The source chooser: the index chosen of the list (the preselected one offered), or -1.
    std::function<int(WindowHandle, const std::vector<ps::SourceIdentity>&, int preselected)> ChooseSource;
    // The source's settings dialog (also what Setup shows); false when the user cancelled it.
    std::function<bool(WindowHandle, TwainScanSettings*)> SourceDialog;
    // The folder of the run's temporary files (the file transfer's file goes there).
    std::function<std::string()> WorkFolder;
    // Receives each transferred image (0: the transfer gave none) as the transfer-done message does.
    std::function<void(WindowHandle, std::vector<std::uint8_t> bitmap)> TransferDone;
    // The wait and arrow cursors around a memory transfer.
    std::function<void(bool wait)> WaitCursor;
};
#define MORVANTA_TWAIN_HOOKS(REQUIRED, OPTIONAL)                                                             \
    REQUIRED(MakeManager)                                                                                    \
    REQUIRED(ChooseSource)                                                                                   \
    REQUIRED(SourceDialog)                                                                                   \
    REQUIRED(WorkFolder)                                                                                     \
    REQUIRED(TransferDone)                                                                                   \
    REQUIRED(WaitCursor)
TwainHooks& Hooks();

// The connection's state (one instance).
struct TwainConnectionState {
    TwainIdentity TWAppIdentity;
    TwainIdentity TWSourceIdentity;
    std::unique_ptr<ps::SourceManager> TWDSMLibrary;
    std::unique_ptr<ps::ImageSource> Source;
    int TWDSMOpen = 0;
    int TWDSOpen = 0;
    int TWDSEnabled = 0;
    WindowHandle TWWindow;
    std::uint16_t TWStatus = 0; // the condition code of the last failure
    int TWMessageLevel = 1;
    // Acquisition
    std::int16_t TWAcquireFlag = 0;
    int TWStepMode = 0;
    int TWAutoFeedOn = 0;
    std::string TWXferFileName;
    std::uint16_t SourceMechanism = TWSX_NATIVE; // what ICAP_XFERMECH was last set to
    TwainScanSettings Settings;
    // Source events waiting for the message loop.
    int XferReadyPending = 0;
    int CloseRequestPending = 0;
    // The image the source has started and announced (valid while ImageStarted is 1).
    int ImageStarted = 0;
    ps::ImageLayout Layout;
    std::uint16_t PendingCount = 0;
    int DocumentNumber = 0;
    int FedPages = 0; // pages of this acquisition taken from the feeder
    std::uint32_t NextAppId = 1;
};
TwainConnectionState& Twain();
// Closes whatever is open without messages and puts the state and hooks back to their start.
void ResetTwainConnection();

// ---- connection and source manager --------------------------------------------------------------
void TWSetAppIdentity(const TwainIdentity& identity, WindowHandle window);
int TWOpenDSM();
int TWCloseDSM();
int TWOpenDS();
int TWCloseDS();
int TWEnableDS(bool showUserInterface);
int TWEnableDSUIOnly();
int TWDisableDS();
std::uint16_t TWSelectDS();
int TWIsDSOpen();
int TWIsDSEnabled();
int TWShowMessage(WindowHandle owner, int withCodes, std::uint16_t returnCode, const std::string& text,
                  const std::string& caption);
int TWGetMessageLevel();
void TWSetMessageLevel(int level);
void TWGreyAcquireMenus(int grey);
void TWCheckSpecialMenu(WindowHandle window, unsigned item);
int TWConfirmShutdown(WindowHandle window);

// ---- acquisition ---------------------------------------------------------------------------------
int TWAcquire(WindowHandle window, bool showUserInterface, int after);
int TWSetup(WindowHandle window, int after);
std::uint16_t TWXferMech(WindowHandle window);
std::uint16_t TWSetFeederCaps(WindowHandle window);
std::uint16_t TWSetAutoFeed(WindowHandle window);
void TWSetAcquireFlag(int value);
// 1 when the message was the source's and must not be dispatched.
int TWFilterMessage(::platform::ui::Msg& message, WindowHandle window);

// ---- transfers -------------------------------------------------------------------------------------
void TWDispatchTransfer(WindowHandle window);
void TWNativeTransfer(WindowHandle window);
void TWFileTransfer(WindowHandle window);
void DoMemTransfer(WindowHandle window);
void TWCloseAfterTransfers();

// ---- reports -----------------------------------------------------------------------------------------
void TWReportImageInfo(WindowHandle window);
void TWReportImageLayout(WindowHandle window);
void TWReportCapability(WindowHandle window, std::uint16_t capability);
void TWReportIdentity(WindowHandle window, const TwainIdentity& identity, const std::string& caption);
// The texts of those reports (what the boxes show).
std::string ImageInfoReportText();
std::string ImageLayoutReportText();
std::string CapabilityReportText(std::uint16_t capability);
std::string IdentityReportText(const TwainIdentity& identity);
// The name of a capability code, "" when it is not listed.
std::string CapabilityName(std::uint16_t capability);

// Special item 3: the send dialog does not exist, so the step ends after its checks.
void SendTwain(WindowHandle window);

} // namespace scanning
