// The window messages a user's hand makes on the main window, for the tests of the mouse tools:
// a command, a click, a drag with moves on the way, and the posted messages pumped.
#pragma once

#include "platform/gdi/gdi_types.h"
#include "platform/ui/window.h"

namespace morvanta::test {

inline void SendCommandMessage(platform::ui::WindowHandle window, int id) {
    platform::ui::SendMessage(window, platform::ui::WM_COMMAND, platform::ui::MakeWParam(unsigned(id), 0), 0);
}

inline void SendClick(platform::ui::WindowHandle window, platform::gdi::Point p) {
    namespace ui = platform::ui;
    ui::SendMessage(window, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(p.x, p.y));
    ui::SendMessage(window, ui::WM_LBUTTONUP, 0, ui::MakeLParam(p.x, p.y));
}

// Press at from, a move half way and one onto to, release at to.
inline void SendDrag(platform::ui::WindowHandle window, platform::gdi::Point from, platform::gdi::Point to) {
    namespace ui = platform::ui;
    ui::SendMessage(window, ui::WM_LBUTTONDOWN, ui::MK_LBUTTON, ui::MakeLParam(from.x, from.y));
    ui::SendMessage(window, ui::WM_MOUSEMOVE, ui::MK_LBUTTON,
                    ui::MakeLParam((from.x + to.x) / 2, (from.y + to.y) / 2));
    ui::SendMessage(window, ui::WM_MOUSEMOVE, ui::MK_LBUTTON, ui::MakeLParam(to.x, to.y));
    ui::SendMessage(window, ui::WM_LBUTTONUP, 0, ui::MakeLParam(to.x, to.y));
}

// Every message waiting in the queue handled, as the message loop would.
inline void PumpPostedMessages() {
    platform::ui::Msg msg;
    while (platform::ui::PeekMessage(&msg, {}, platform::ui::PM_REMOVE))
        platform::ui::ProcessMessage(msg);
}

} // namespace morvanta::test
