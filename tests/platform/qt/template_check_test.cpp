// A dialog template that cannot be laid out is refused before any widget is made.
#include "platform/qt/qt_internal.h"

#include <gtest/gtest.h>

namespace {

using namespace platform::ui;
using platform::qt::detail::TemplateProblem;

// The baseline that each damage case starts from, so it must pass by itself. Its two labels share
// the id -1 on purpose: the check for shared ids has to let that through while still refusing two
// controls with IDOK.
DialogTemplate Sound() {
    return DialogTemplate{"SOUND",
                          "Sound",
                          DialogUnits(0, 0, 200, 100),
                          {
                              {IDOK, ControlKind::DefPushButton, "OK", DialogUnits(140, 80, 50, 14)},
                              {IDCANCEL, ControlKind::PushButton, "Cancel", DialogUnits(80, 80, 50, 14)},
                              {-1, ControlKind::Static, "A", DialogUnits(5, 5, 50, 8)},
                              {-1, ControlKind::Static, "B", DialogUnits(5, 15, 50, 8)},
                          }};
}

TEST(DialogTemplateCheck, ASoundTemplatePasses) {
    // TemplateProblem answers with a text, and an empty one means the template can be laid out.
    EXPECT_EQ(TemplateProblem(Sound()), "");
}

TEST(DialogTemplateCheck, DamagedTemplatesAreNamedForTheirFault) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*damage)(DialogTemplate&);
    };
    const Case cases[] = {
        {"no size",
         [](DialogTemplate& t) {
             // One zero side is enough for refusal: the width is 0 though the height is 100.
             t.rect = Rect{0, 0, 0, 100};
         }},
        {"inverted",
         [](DialogTemplate& t) {
             t.rect = Rect{0, 0, 200, -5};
         }},
        {"larger than a screen", [](DialogTemplate& t) { t.rect = DialogUnits(0, 0, 100000, 100); }},
        {"control inverted",
         [](DialogTemplate& t) {
             // Right edge 10 lies left of left edge 50, while top and bottom are in order.
             t.controls[0].rect = Rect{50, 50, 10, 60};
         }},
        {"control far outside",
         [](DialogTemplate& t) { t.controls[0].rect = DialogUnits(1 << 20, 0, 10, 10); }},
        {"shared id", [](DialogTemplate& t) { t.controls[1].id = IDOK; }},
        {"custom without class",
         [](DialogTemplate& t) {
             t.controls.push_back({77, ControlKind::Custom, "", DialogUnits(0, 0, 5, 5)});
         }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one fault from hiding the next.
        DialogTemplate t = Sound();
        c.damage(t);
        EXPECT_NE(TemplateProblem(t), "") << c.what;
    }
}

} // namespace
