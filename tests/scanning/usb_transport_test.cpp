// The USB channel against a simulated SmartLF SC42 in place of the system's devices: the probe and
// the command base, replies that arrive a few bytes per transfer, a reply larger than its room, a
// device that stops answering, and the release at the end.
#include "scanning/scanner_transport.h"
#include "tests/support/clean_state.h"
#include "tests/support/scanner_devices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace scanning {
namespace {

using morvanta::test::SimulatedSc42Usb;

class UsbTransportTest : public morvanta::test::CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        LinkLimits().ReplyTimeoutMs = 300;
    }
    void TearDown() override {
        platform::usb::UseSimulatedDevice(nullptr);
        LinkLimits() = ScannerLinkLimits{};
        CleanStateTest::TearDown();
    }
    std::shared_ptr<SimulatedSc42Usb> Attach(SimulatedSc42Usb::Script script) {
        auto device = std::make_shared<SimulatedSc42Usb>(script);
        platform::usb::UseSimulatedDevice(device);
        return device;
    }
    static std::vector<std::uint32_t> Codes(const SimulatedSc42Usb& d) {
        std::vector<std::uint32_t> codes;
        for (const auto& f : d.Frames())
            codes.push_back(f.code);
        return codes;
    }
};

TEST_F(UsbTransportTest, AnSc42IsProbedReadInPiecesAndReleased) {
    const auto device = Attach({});
    CCommandUSB usb;
    ASSERT_TRUE(usb.Open());
    EXPECT_EQ(usb.DeviceName, "SmartLFSC42 Scanner");
    EXPECT_EQ(usb.CommandBase, 1000);
    EXPECT_EQ(usb.CommandSetVersion(), 2);
    ASSERT_EQ(device->Frames().size(), 1u);
    EXPECT_EQ(device->Frames()[0].code, 1u); // the probe goes without a base: one byte each way
    EXPECT_EQ(device->Frames()[0].inputSize, 1u);
    EXPECT_EQ(device->Frames()[0].room, 1u);

    // A block of scan data in 7-byte transfers comes together whole, in order, twice over.
    std::vector<std::uint8_t> block(4000);
    for (int round = 0; round < 2; ++round) {
        std::uint32_t got = 0;
        std::uint8_t ask = 0;
        ASSERT_TRUE(usb.SendCommand(150, &ask, 1, block.data(), std::uint32_t(block.size()), &got)) << round;
        ASSERT_EQ(got, block.size());
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ(block[i], SimulatedSc42Usb::DataByte(round * block.size() + i)) << i;
    }
    usb.Close();
    EXPECT_EQ(Codes(*device), (std::vector<std::uint32_t>{1, 1150, 1150, 2}));
    std::uint8_t byte = 0;
    std::uint32_t size = 0;
    EXPECT_FALSE(usb.SendCommand(150, &byte, 1, &byte, 1, &size));
    EXPECT_EQ(device->Frames().size(), 4u);
}

TEST_F(UsbTransportTest, OnlyAColortracSc42IsOpened) {
    for (const int model : {25, 39, 49}) {
        const auto device = Attach({.modelCode = model});
        CCommandUSB usb;
        EXPECT_FALSE(usb.Open()) << model;
        EXPECT_EQ(usb.DeviceName, "") << model;
        // Dropped after the probe: nothing more goes to it, not even the release.
        usb.Close();
        EXPECT_EQ(Codes(*device), (std::vector<std::uint32_t>{1})) << model;
    }
    const auto other = Attach({.manufacturer = "Another Maker"});
    CCommandUSB usb;
    EXPECT_FALSE(usb.Open());
    EXPECT_TRUE(other->Frames().empty());
}

TEST_F(UsbTransportTest, AnOversizedReplyOrASilentDeviceEndsTheCommandInTime) {
    {
        // A reply announced larger than its room is not read: the device is out of step and dropped.
        const auto device = Attach({.lie = true});
        CCommandUSB usb;
        ASSERT_TRUE(usb.Open());
        std::uint8_t reply[16] = {};
        std::uint32_t size = 0;
        EXPECT_FALSE(usb.SendCommand(5, reply, 4, reply, sizeof reply, &size));
        EXPECT_FALSE(usb.SendCommand(5, reply, 4, reply, sizeof reply, &size));
        EXPECT_EQ(Codes(*device), (std::vector<std::uint32_t>{1, 1005}));
    }
    {
        const auto device = Attach({.stallAfterFrames = 1});
        CCommandUSB usb;
        ASSERT_TRUE(usb.Open());
        std::uint8_t reply[16] = {};
        std::uint32_t size = 0;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(usb.SendCommand(5, reply, 4, reply, sizeof reply, &size));
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(3));
    }
}

} // namespace
} // namespace scanning
