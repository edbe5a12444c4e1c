// String building over the reading order that context correction leaves, and text masking.
#include "recognition/ocr/strings.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/ocr/labelling.h"
#include "recognition/ocr/state.h"
#include "recognition/text_strings/text_strings.h"
#include "services/services.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Longest text of one string, blanks included; characters past it add no text, though their
// objects still join the string.
constexpr int kStringCapacity = 1023;

// The zero test is needed because strchr also finds the null that ends its list, which would make
// character 0 doubtful.
bool Doubtful(uint8_t c) {
    return c != 0 && std::strchr("/\\_'.,:;-+Ii()", c) != nullptr;
}

// The string being gathered. A class 0 object that carries a space or break joins objects and box
// but adds no text, and blanks add text without an object, so the two lengths need not agree.
struct Building {
    std::string text;
    std::vector<int> objects;
    ObjectBoxRecord box;
};

// Appends the string; false when the store cannot take it.
bool EndString(Building& s, std::vector<int>* added) {
    // Every true return leaves s empty, so the caller can start the next string at once, even when
    // this one was discarded.
    const auto& d = ApplicationDefaults;
    if (s.objects.empty()) return true;
    const int limit = d.OcrRecognitionLimit;
    std::map<int, int> votes;
    for (int o : s.objects) {
        const CharacterRecord& c = Ocr.Characters[size_t(o)];
        // Heights are cut to whole numbers before the vote, so 20.2 and 20.9 both count for 20.
        if (c.Height > 0 && c.Height < 1024 && c.Class < 4 && c.Class > 0 && c.Confidence >= limit) ++votes[int(c.Height)];
    }
    int height = 0, best = 0;
    for (const auto& [h, n] : votes)
        if (n >= best) best = n, height = h; // the greater height wins a tie
    int base = 0;
    bool based = false;
    for (int o : s.objects) {
        const CharacterRecord& c = Ocr.Characters[size_t(o)];
        // The base line comes from the first confident character of the winning height, so a
        // taller or lower neighbour does not shift the string.
        if (int(c.Height) == height && c.Class < 4 && c.Class > 0 && c.Confidence >= limit) {
            base = c.BaseLine, based = true;
            break;
        }
    }
    const CharacterRecord& firstChar = Ocr.Characters[size_t(s.objects.front())];
    if (!based) {
        // No character qualifies: the word's own height and base line.
        height = int(firstChar.Height), base = firstChar.BaseLine;
    }
    int n = int(s.objects.size()), blanks = 0, q = 0;
    for (int o : s.objects) {
        const CharacterRecord& c = Ocr.Characters[size_t(o)];
        if (c.Class == 0 || c.Char == ' ') ++blanks;
        if (c.Class != 0 && (Doubtful(c.Char) || c.Confidence < limit)) ++q;
    }
    if (n >= 2) n -= blanks;
    // A string of nothing but blanks (what acceptance left of a string it took apart) is no text.
    const bool blank = s.text.find_first_not_of(' ') == std::string::npos;
    // Doubtful or low-confidence characters must not outnumber the rest. Five objects with one of
    // class 0 leave n at 4: three doubtful ones exceed 4 / 2 and discard the string, two do not. A
    // lone doubtful character is discarded because q equals n.
    if (blank || height < d.OcrMinCharSize || q == n || (n > 1 && q > n / 2)) {
        for (int o : s.objects) Ocr.Characters[size_t(o)].Class = kClassDiscarded;
        s = {};
        return true;
    }
    if (TextStrings.TextStringLast >= kTextStringLastMax) {
        // No room for the string: its ink stays ink rather than vanish unread.
        for (int o : s.objects) Ocr.Characters[size_t(o)].Class = kClassDiscarded;
        s = {};
        // True rather than false: a full table costs this string alone, while false makes
        // BuildTextStrings take back all strings of the call.
        return true;
    }
    const ObjectBoxRecord& fb = Ocr.ObjectBox[size_t(s.objects.front())];
    const int angle = int(firstChar.Angle);
    const int64_t imageHeight = RasterHeight();
    double x = 0, y = 0;
    // The base line is an x for text running up or down and a y for level text; the other
    // coordinate is the edge of the first box where reading starts. Only y is clamped to the
    // raster.
    switch (angle) {
    case 2700: x = base, y = std::min<int64_t>(fb.top, imageHeight - 1); break;
    case 1800: x = fb.right, y = std::max(base, 0); break;
    case 900: x = base, y = std::max(fb.bottom, 0); break;
    default: x = fb.left, y = std::min<int64_t>(base, imageHeight - 1); break;
    }
    // The call gets whole degrees with the sign turned, 900 becoming -90, while the table entry
    // below keeps the tenths as they are.
    if (AddTextString(s.text.c_str(), height, x, y, -angle / 10) != 0) return false;
    const int index = TextStrings.TextStringLast;
    TextStrings.TextStringTable[size_t(index)].Angle = angle;
    TextStrings.TextInkBoxTable[size_t(index)] = {s.box.left, s.box.top, s.box.right, s.box.bottom};
    added->push_back(index);
    s = {};
    return true;
}

// Blanks between two neighbours, from the gap along the reading direction in units of four space
// widths. With a space width of 5, a gap of 47 gives 47 / 20, so 2, and a gap of 12 gives 0,
// raised to 1. Beside a sign, or before a comma or full stop, one is taken off, so such a narrow
// gap gives none. BuildTextStrings must have set OcrSpaceWidth for the current string.
int SpaceCount(int object, int next, int firstAngle) {
    const ObjectBoxRecord &a = Ocr.ObjectBox[size_t(object)], &b = Ocr.ObjectBox[size_t(next)];
    int gap = 0;
    switch (firstAngle) {
    // Box edges are inclusive, hence the - 1: a bottom of 10 and a next top of 14 leave 3 free
    // pixels.
    case 2700: gap = b.top - a.bottom - 1; break;
    case 1800: gap = a.left - b.right - 1; break;
    case 900: gap = a.top - b.bottom - 1; break;
    default: gap = b.left - a.right - 1; break;
    }
    int n = std::max(1, int(std::floor(double(gap) / (4.0 * std::max(1, Ocr.OcrSpaceWidth)))));
    const CharacterRecord &c = Ocr.Characters[size_t(object)], &nc = Ocr.Characters[size_t(next)];
    if (c.Char == '-' || c.Char == '+' || nc.Char == '-' || nc.Char == '+' || nc.Char == ',' ||
        (nc.Char == '.' && nc.Class != 0))
        --n;
    if (n < 1 && c.WordState == 2) n = 0;
    return n;
}

// The length of the straight run of ink through (x, y) along a row (dx 1) or a column (dy 1),
// counted no further than `limit` + 1.
int RunThrough(int x, int y, int dx, int dy, int limit, const platform::gdi::Rect& view, const uint8_t* bits) {
    // The pixel itself counts untested, so the caller must know it is ink. Both directions share
    // n: with a limit of 20, a run of 300 pixels stops at 21, which is enough to tell that it is
    // too long.
    int n = 1;
    for (int s = -1; s <= 1; s += 2)
        for (int u = x + s * dx, v = y + s * dy; n <= limit && u >= view.left && u <= view.right && v >= view.top &&
                                                 v <= view.bottom && TestRasterPixel(u, v, bits) == 1;
             u += s * dx, v += s * dy)
            ++n;
    return n;
}

// Clears one recognised character: the ink joined to (x, y) inside its box grown by `margin`,
// leaving the pixels of runs longer than any character, which are a line the character touches.
// The line stays whole for the tracing, and nothing outside the character's place is touched.
// The number of pixels cleared.
int MaskObject(const ObjectBoxRecord& box, int x, int y, int margin, const platform::gdi::Rect& view, uint8_t* bits) {
    const auto& d = ApplicationDefaults;
    const platform::gdi::Rect area{std::max(view.left, box.left - margin), std::max(view.top, box.top - margin),
                                   std::min(view.right, box.right + margin),
                                   std::min(view.bottom, box.bottom + margin)};
    if (x < area.left || x > area.right || y < area.top || y > area.bottom || area.right < area.left ||
        area.bottom < area.top)
        return 0;
    if (TestRasterPixel(x, y, bits) != 1) return 0;
    const int64_t w = int64_t(area.right) - area.left + 1, h = int64_t(area.bottom) - area.top + 1;
    std::vector<uint8_t> seen(size_t(w * h), 0);
    auto at = [&](int u, int v) -> uint8_t& { return seen[size_t(int64_t(v - area.top) * w + (u - area.left))]; };
    // The limit is never less than the object's own box, so a stroke spanning a wide character is
    // not taken for a line. A box 50 pixels wide lets a run of 50 pass even if the setting is 40.
    const int longRow = std::max(d.OcrWorkingMaxCharSize1, box.right - box.left + 1);
    const int longColumn = std::max(d.OcrWorkingMaxCharSize2, box.bottom - box.top + 1);
    auto onLine = [&](int u, int v) {
        return RunThrough(u, v, 1, 0, longRow, view, bits) > longRow ||
               RunThrough(u, v, 0, 1, longColumn, view, bits) > longColumn;
    };
    std::vector<ObjectPoint> stack{{x, y}}, clear;
    at(x, y) = 1;
    // A start on a line clears nothing; the 0 makes MaskRecognisedText try the next row down.
    if (onLine(x, y)) return 0;
    while (!stack.empty()) {
        const ObjectPoint p = stack.back();
        stack.pop_back();
        clear.push_back(p);
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = p.x + dx, v = p.y + dy;
                if (u < area.left || u > area.right || v < area.top || v > area.bottom || at(u, v)) continue;
                // Marked when first met, not when taken off the stack, so a pixel is tested and
                // stacked at most once.
                at(u, v) = 1;
                if (TestRasterPixel(u, v, bits) != 1 || onLine(u, v)) continue;
                stack.push_back({u, v});
            }
    }
    // Clearing waits until the fill is done, because onLine measures runs in the same raster:
    // pixels cleared earlier would shorten a line until it passed for part of the character.
    for (const ObjectPoint& p : clear) ClearRasterPixel(p.x, p.y, bits);
    return int(clear.size());
}

} // namespace

// Compacts the table in place; to never passes i, so no record is overwritten before it is read.
// With objects 1 and 3 of 0 to 4 discarded, 2 becomes 1 and 4 becomes 2, and an order of 4, 3, 2,
// 1, 0 becomes 2, 1, 0.
void RemoveDiscardedObjects() {
    const int last = TextStrings.RasterObjectLast;
    int to = 0;
    std::vector<int> newIndex(size_t(std::max(last + 1, 0)), -1);
    for (int i = 0; i <= last; ++i) {
        if (Ocr.Characters[size_t(i)].Class == kClassDiscarded) continue;
        Ocr.ObjectBox[size_t(to)] = Ocr.ObjectBox[size_t(i)];
        Ocr.ObjectSeed[size_t(to)] = Ocr.ObjectSeed[size_t(i)];
        Ocr.Characters[size_t(to)] = Ocr.Characters[size_t(i)];
        newIndex[size_t(i)] = to++;
    }
    TextStrings.RasterObjectLast = to - 1;
    // The reading order of the kept objects, renumbered.
    std::vector<int> order;
    for (int i = 0; i <= last; ++i) {
        const int o = Ocr.Order[size_t(i)];
        if (o >= 0 && o <= last && newIndex[size_t(o)] >= 0) order.push_back(newIndex[size_t(o)]);
    }
    std::copy(order.begin(), order.end(), Ocr.Order.begin());
    // OrderKey is the inverse of Order and must follow the renumbering, since BuildTextStrings
    // rebuilds Order from it.
    for (size_t p = 0; p < order.size(); ++p) Ocr.Characters[size_t(order[p])].OrderKey = int32_t(p);
    // When nothing of the run is left, the first index may be at most one past the last, which
    // BuildTextStrings takes as an empty run.
    Ocr.FirstRunObject = std::min(Ocr.FirstRunObject, std::max(to, 0));
}

// Walks the run in reading order, gathers characters into s and hands s to EndString at each
// break. Returns 0 on success, also for an empty run, and -1 when the store refused a string.
int BuildTextStrings(platform::gdi::DcHandle) {
    const auto& d = ApplicationDefaults;
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    if (last < first) return 0;
    for (int i = first; i <= last; ++i) {
        const int key = Ocr.Characters[size_t(i)].OrderKey;
        if (key >= first && key <= last) Ocr.Order[size_t(key)] = i;
    }
    const int tableBefore = TextStrings.TextStringLast;
    std::vector<int> added;
    Building s;
    bool failed = false;
    for (int p = first; p <= last && !failed; ++p) {
        const int o = Ocr.Order[size_t(p)];
        CharacterRecord& c = Ocr.Characters[size_t(o)];
        // Unread objects are passed over unless they carry a space or break, which would otherwise
        // be lost and run two words together.
        if (!((c.Class >= 1 && c.Class <= 5) || c.WordState == 1 || c.WordState == 2)) continue;
        if (s.objects.empty()) {
            s.box = Ocr.ObjectBox[size_t(o)];
            Ocr.OcrSpaceWidth = c.SpaceWidth;
            // A full stop cannot open a string: it is ended at once as a string of one, which
            // EndString discards as doubtful or blank.
            if (c.Char == '.') c.WordState = 1;
        }
        // A weak character shows as '?' but keeps its own code and confidence in the table, which
        // EndString judges.
        if (c.Class != 0 && s.text.size() < size_t(kStringCapacity)) {
            s.text += char(c.Confidence < d.OcrRecognitionLimit ? '?' : c.Char);
        }
        s.objects.push_back(o);
        const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(o)];
        s.box.left = std::min(s.box.left, b.left), s.box.top = std::min(s.box.top, b.top);
        s.box.right = std::max(s.box.right, b.right), s.box.bottom = std::max(s.box.bottom, b.bottom);

        int n = 0;
        int next = -1;
        // Looks for the next object this loop will itself take, so the gap is measured across
        // skipped ones; none left ends the string.
        for (int q = p + 1; q <= last && next < 0; ++q) {
            const CharacterRecord& nc = Ocr.Characters[size_t(Ocr.Order[size_t(q)])];
            if ((nc.Class >= 1 && nc.Class <= 5) || nc.WordState == 1 || nc.WordState == 2) next = Ocr.Order[size_t(q)];
        }
        if (next >= 0) n = SpaceCount(o, next, int(Ocr.Characters[size_t(s.objects.front())].Angle));
        bool end = c.WordState == 1 || next < 0;
        if (!end && c.WordState == 2) {
            // With both settings 0 a gap of up to OcrSpaceLimit blanks is written into the text:
            // at a limit of 3, a count of 2 adds two blanks and 4 ends the string. With either at
            // 1, any space ends it.
            if (d.OcrQuiet == 0 && d.OcrSplitStringsOnSpace == 0) {
                if (n <= d.OcrSpaceLimit)
                    s.text.append(size_t(std::max(0, std::min<int>(n, kStringCapacity - int(s.text.size())))), ' ');
                else
                    end = true;
            } else if (d.OcrSplitStringsOnSpace == 1 || d.OcrQuiet == 1) {
                end = true;
            }
        }
        if (end && !EndString(s, &added)) failed = true;
    }
    if (failed) {
        // The store could not take the strings: those of this call are taken back and every
        // character stays, so the text is kept as recognised characters.
        TextStrings.TextStringLast = tableBefore;
        // EndString has overwritten the classes of the strings it discarded, so they come back as
        // other, whatever they were.
        for (int i = first; i <= last; ++i)
            if (Ocr.Characters[size_t(i)].Class == kClassDiscarded) Ocr.Characters[size_t(i)].Class = kClassOther;
        return -1;
    }
    // Must come before the compaction, which drops only objects marked as discarded.
    for (int i = first; i <= last; ++i)
        if (Ocr.Characters[size_t(i)].Class == kClassNone) Ocr.Characters[size_t(i)].Class = kClassDiscarded;
    RemoveDiscardedObjects();
    // The test matters because fflush on a null pointer flushes every open output stream.
    if (TextStrings.TextStoreFile) std::fflush(TextStrings.TextStoreFile.get());
    TextStrings.TextStoreFile.reset();
    return 0;
}

// Clears the ink of the objects still in the table, each from its seed. Objects that
// RemoveDiscardedObjects has dropped are not visited, so their ink stays for tracing.
void MaskRecognisedText(platform::gdi::DcHandle, int margin) {
    ShowStatusMessage("Masking OCR Raster Text ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    uint8_t* bits = WorkingRaster.RasterBits;
    if (bits == nullptr) return;
    const int32_t savedActive = PixelAccess.ActiveColorIndex;
    const int32_t last = std::min(TextStrings.RasterObjectLast, kRasterObjectLastMax);
    const int64_t imageHeight = RasterHeight();
    const int64_t imageWidth = WorkingRaster.BitMapInfo.bmiHeader.biWidth;
    const platform::gdi::Rect view = ClippedViewRect();
    for (int i = 0; i <= last; ++i) {
        const ObjectSeedRecord seed = Ocr.ObjectSeed[size_t(i)];
        if (seed.x < 0 || seed.x >= imageWidth) continue;
        // Tries the seed's row and up to three below it until one clears something. Rows stop at
        // the last one: a seed at 98 in a raster 100 high gives 98, 99, 99, 99.
        for (int k = 0; k < 4; ++k) {
            const int y = int(std::min<int64_t>(seed.y + k, imageHeight - 1));
            if (y < 0) continue;
            // With a colour active, the pixel must still have the seed's colour index, so ink of
            // another colour there is not masked; a pixel outside ViewRect counts as index 0.
            if (PixelAccess.ActiveColorIndex != -1) {
                const platform::gdi::Rect& v = PixelAccess.ViewRect;
                const bool inView = seed.x >= v.left && seed.x <= v.right && y >= v.top && y <= v.bottom;
                const int index = inView ? GetRasterPixel(seed.x, y, bits) : 0;
                if (index != seed.ColourIndex) continue;
            }
            if (MaskObject(Ocr.ObjectBox[size_t(i)], seed.x, y, margin, view, bits) > 0) break;
        }
    }
    PixelAccess.ActiveColorIndex = savedActive;
    ShowProgressStep(2);
    ShowProgressStep(0);
}
