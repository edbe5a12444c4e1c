// What the tests of the Qt backend share: a virtual display of the test's own with the backend
// installed on it, a top-level window that does nothing with its messages, and the pumping that
// lets Qt show what the model did.
#pragma once

#include "platform/qt/qt_backend.h"
#include "platform/qt/qt_internal.h"
#include "platform/ui/window.h"
#include "tests/support/clean_state.h"
#include "tests/support/test_support.h"
#include "tests/support/virtual_display.h"

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace morvanta::test {

class QtDisplayTest : public CleanStateTest {
  protected:
    void SetUp() override {
        CleanStateTest::SetUp();
        if (!HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is missing (tools/setup.sh installs it)";
        display_ = std::make_unique<VirtualDisplay>("640x480x24");
        ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start";
        setenv("DISPLAY", display_->Name().c_str(), 1);
        ASSERT_TRUE(platform::qt::InstallQtBackend(0, nullptr));
    }
    void TearDown() override {
        platform::qt::UninstallQtBackend();
        unsetenv("DISPLAY");
        display_.reset();
        CleanStateTest::TearDown();
    }
    // A window of class `cls`, 400 x 300 at the origin, not yet shown.
    static platform::ui::WindowHandle MakeHostWindow(const std::string& cls, const std::string& title) {
        using namespace platform::ui;
        auto nothing = [](WindowHandle, unsigned, WPARAM, LPARAM) -> LRESULT { return 0; };
        if (!RegisterClass(WindowClass{cls, nothing, {}})) return {};
        CreateWindowParams host;
        host.className = cls;
        host.title = title;
        host.rect = Rect{0, 0, 400, 300};
        return CreateWindow(host);
    }
    static void Settle() {
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
            usleep(5000);
        }
    }
    static void Sync() {
        platform::qt::detail::SyncWindows();
        Settle();
    }
    // The first widget of type W (a top-level one or a child of one) that matches. The backend's
    // widgets carry no meta-object of their own: dynamic_cast tells them apart.
    template <class W> static W* Find(std::function<bool(W*)> match) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (W* w = dynamic_cast<W*>(top); w && match(w)) return w;
            for (QWidget* child : top->findChildren<QWidget*>())
                if (W* w = dynamic_cast<W*>(child); w && match(w)) return w;
        }
        return nullptr;
    }
    std::unique_ptr<VirtualDisplay> display_;
};

} // namespace morvanta::test
