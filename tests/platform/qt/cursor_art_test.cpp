// The program's own cursors on the display: the pan and colour-pick cursors are our own art with
// their hot spots where they point, and the view's hidden pointer shows nothing while the view
// draws the tool cursor itself.
#include "tests/platform/qt/qt_display_test.h"

#include <QBitmap>
#include <QImage>

namespace {

using namespace platform;

class CursorArtTest : public morvanta::test::QtDisplayTest {};

TEST_F(CursorArtTest, OwnCursorsPointWithTheirHotSpotAndTheHiddenPointerShowsNothing) {
    using qt::detail::CursorFor;
    EXPECT_EQ(CursorFor(ui::LoadCursor(std::string("INVISIBLECURSOR"))).shape(), Qt::BlankCursor);
    EXPECT_EQ(CursorFor(ui::LoadCursor(ui::IDC_ARROW)).shape(), Qt::ArrowCursor);
    struct Case {
        const char* name;
        QPoint hotSpot;
    } cases[] = {{"74_PAN_CURSOR", {16, 16}}, {"67_PICK_CURSOR", {2, 29}}};
    qint64 previous = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QCursor cursor = CursorFor(ui::LoadCursor(std::string(c.name)));
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), c.hotSpot);
        EXPECT_NE(cursor.pixmap().cacheKey(), previous); // each its own picture
        previous = cursor.pixmap().cacheKey();
        // The hot spot lies on the drawing's black stroke, within a white edge.
        const QImage art = cursor.pixmap().toImage();
        ASSERT_EQ(art.size(), QSize(32, 32));
        EXPECT_EQ(qAlpha(art.pixel(c.hotSpot)), 255);
        EXPECT_LT(qGray(art.pixel(c.hotSpot)), 64);
        int white = 0, black = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const QRgb p = art.pixel(x, y);
                if (qAlpha(p) < 255) continue;
                white += qGray(p) > 192;
                black += qGray(p) < 64;
            }
        EXPECT_GT(black, 40);
        EXPECT_GT(white, 40);
    }
}

} // namespace
