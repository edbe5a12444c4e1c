// The joining of shown strings and their filing as text strings.
#include "pdf/pdf_text.h"

#include "core/raster/state.h"
#include "recognition/text_strings/text_strings.h"

#include <algorithm>
#include <cmath>

namespace pdf {

namespace {

PointD Direction(int angle) {
    const double a = angle * 3.14159265358979323846 / 180.0;
    return PointD{std::cos(a), std::sin(a)};
}

// The foot of the perpendicular from n onto the segment a-b lies on the segment and n is at most
// 0.2 pixels from it.
bool NearSegment(PointD a, PointD b, PointD n) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0)) return std::hypot(n.x - a.x, n.y - a.y) <= 0.2;
    const double t = ((n.x - a.x) * dx + (n.y - a.y) * dy) / len2;
    if (t < 0 || t > 1) return false;
    const PointD f{a.x + t * dx, a.y + t * dy};
    return std::hypot(n.x - f.x, n.y - f.y) <= 0.2;
}

} // namespace

bool PdfTextGatherer::Show(const std::string& text, PointD origin, PointD stop, double height, int angle,
                           platform::gdi::ColorRef colour) {
    const PointD u = Direction(angle);
    if (text.empty()) return true;

    const double whole = RoundHalfAway(height);
    bool joined = false;
    if (!text_.empty() && whole == height_ && angle == angle_ && (colour & 0xFFFFFF) == (colour_ & 0xFFFFFF)) {
        const double d = std::hypot(end_.x - origin_.x, end_.y - origin_.y);
        const PointD v = d > 1e-9 ? PointD{(end_.x - origin_.x) / d, (end_.y - origin_.y) / d} : u;
        const PointD p1{origin_.x + v.x * (d + 0.14 * height_), origin_.y + v.y * (d + 0.14 * height_)};
        const PointD p2{origin_.x + v.x * (d + 0.28 * height_), origin_.y + v.y * (d + 0.28 * height_)};
        if (NearSegment(origin_, p1, origin)) {
            joined = true;
        } else if (NearSegment(origin_, p2, origin)) {
            joined = true;
            if (text_.back() != ' ' && text.front() != ' ' && !Append(" ", end_, origin)) return false;
        }
    }
    if (!joined) {
        if (!Flush()) return false;
        origin_ = origin;
        height_ = whole;
        angle_ = angle;
        colour_ = colour;
    }
    if (!Append(text, origin, stop)) return false;
    end_ = stop;
    return true;
}

bool PdfTextGatherer::Append(const std::string& characters, PointD from, PointD to) {
    const size_t n = characters.size();
    for (size_t i = 0; i < n; ++i) {
        if (int32_t(text_.size()) >= kTextStringMaxLength) {
            // As long as a text string may be: filed, and the rest starts about where it ended.
            if (!Flush()) return false;
            const double t = double(i) / double(n);
            origin_ = PointD{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
        }
        text_.push_back(characters[i]);
    }
    return true;
}

bool PdfTextGatherer::Flush() {
    // Blanks that end a string are no part of it; a string of blanks is none.
    const size_t last = text_.find_last_not_of(' ');
    if (last == std::string::npos) {
        text_.clear();
        return true;
    }
    const std::string text = text_.substr(0, last + 1);
    text_.clear();
    int32_t& index = PixelAccess.ActiveColorIndex;
    platform::gdi::ColorRef& c24 = PixelAccess.ActiveColor24;
    const int32_t keptIndex = index;
    const platform::gdi::ColorRef keptColour = c24;
    index = 999;
    c24 = colour_;
    const double height = std::max(2.0, height_ - heightLess_);
    const int32_t before = TextStrings.TextStringLast;
    const int result = AddTextString(text.c_str(), height, origin_.x, origin_.y, angle_);
    index = keptIndex;
    c24 = keptColour;
    if (result != 0) return false;
    if (TextStrings.TextStringLast != before) ++filed_;
    return true;
}

} // namespace pdf
