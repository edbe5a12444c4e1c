// The wheel as the window system gives it: one message per notch of 120, whether the device reports
// a notch whole, in small parts (smooth scrolling) or several notches at once.
#include "tests/platform/qt/qt_display_test.h"

#include <QWheelEvent>

#include <vector>

namespace {

using namespace platform;
using namespace platform::ui;

class QtWheelTest : public morvanta::test::QtDisplayTest {
  protected:
    void SetUp() override {
        QtDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        top_ = MakeHostWindow("WheelHost", "Wheel host");
        ASSERT_TRUE(top_);
        ShowWindow(top_, SW_SHOW);
        Sync();
    }
    WindowHandle top_;
};

TEST_F(QtWheelTest, EachWholeNotchIsOneMessageHoweverTheDeviceSplitsIt) {
    auto* surface = Find<qt::detail::SurfaceWidget>([&](qt::detail::SurfaceWidget* w) { return w->Window() == top_; });
    ASSERT_NE(surface, nullptr);
    const struct {
        const char* name;
        std::vector<int> parts;
        std::vector<int> messages; // the deltas posted
    } cases[] = {
        {"one notch away", {120}, {120}},
        {"one notch toward", {-120}, {-120}},
        {"a notch in five parts", {24, 24, 24, 24, 24}, {120}},
        {"part of a notch", {60}, {}},
        {"the rest of that notch", {60}, {120}},
        {"two notches at once", {240}, {120, 120}},
        {"parts that turn back", {60, -60, -120}, {-120}},
    };
    // The cases run in turn on one surface; each leaves no part of a notch behind but the one
    // the next case completes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> posted;
        for (int part : c.parts) {
            QWheelEvent wheel(QPointF(100, 100), surface->mapToGlobal(QPointF(100, 100)), QPoint(),
                              QPoint(0, part), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(surface, &wheel);
            Msg msg;
            while (PeekMessage(&msg, {}, PM_REMOVE))
                if (msg.message == WM_MOUSEWHEEL) posted.push_back(int(int16_t(HiWord(msg.wParam))));
        }
        EXPECT_EQ(posted, c.messages);
    }
}

} // namespace
