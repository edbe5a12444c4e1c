// The test that keeps a drawing's shapes from becoming letters.
#include "recognition/ocr/text_acceptance.h"

#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/ocr/state.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

// A net answers every grid with some character; a window's frame reads as a sure D, an arc as a t.
// These are the activations (in hundredths) above which its answer counts, found on label sheets
// in faces the nets were not trained on against sheets of lines, arcs and boxes.
constexpr int kSureConfidence = 60;
// Drawing labels are 2.5 mm or more (ISO 3098: 2.5, 3.5, 5, 7 mm); a string whose tallest letter
// is under 2 mm, thinned, is hatching or a cluster of short strokes. Where the raster has no
// resolution it is taken as 300 dpi.
constexpr double kSmallestTextMm = 2.0;
constexpr int kAssumedDpi = 300;
constexpr int kSureSingleConfidence = 85;

// What crossing strokes read as besides letters: marks no label is made of in numbers.
bool Mark(uint8_t c) {
    return c != 0 && std::strchr("|!-_/\\()[]<>^'`,:;*#?~\"", c) != nullptr;
}

// What plain geometry reads as: rings, bows, corners and strokes.
bool ShapeLike(uint8_t c) {
    return c != 0 && std::strchr("oO0DLlIi|!-_/\\()[]<>^'`.,:;", c) != nullptr;
}

CharacterRecord& Chr(int pos) {
    return Ocr.Characters[size_t(Ocr.Order[size_t(pos)])];
}

// The object's height in the reading frame of its text.
int ReadingHeight(int pos) {
    const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(Ocr.Order[size_t(pos)])];
    const int angle = int(Chr(pos).Angle);
    return angle == 900 || angle == 2700 ? b.right - b.left + 1 : b.bottom - b.top + 1;
}

bool Kept(int pos) {
    const uint8_t c = Chr(pos).Class;
    return c >= kClassUpper && c <= kClassOther;
}

bool Sure(int pos, int confidence) {
    const CharacterRecord& c = Chr(pos);
    return Kept(pos) && c.Confidence >= confidence && std::isalnum(c.Char);
}

void Discard(int pos) {
    CharacterRecord& c = Chr(pos);
    c.Class = kClassDiscarded, c.Char = 0, c.Confidence = 0; // its word state ends its string still
}

int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Letters and digits that stand on the base line.
bool OnBaseLine(uint8_t c) {
    return std::isalnum(c) && std::strchr("gjpqyQJ", c) == nullptr;
}

// Where the object's foot stands, down the letters of its text.
int FootOf(int pos) {
    const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(Ocr.Order[size_t(pos)])];
    switch (int(Chr(pos).Angle)) {
    case 1800: return -b.top;
    case 900: return b.right;
    case 2700: return -b.left;
    default: return b.bottom;
    }
}

struct Piece {
    int from, to; // order positions
};

const ObjectBoxRecord& BoxAt(int pos) {
    return Ocr.ObjectBox[size_t(Ocr.Order[size_t(pos)])];
}

// The labelling cuts an object into pieces of one top and bottom, each beginning a column or two
// after the last ends; letters set apart leave wider gaps, and their boxes differ.
bool OnePieceChain(const Piece& s) {
    int previous = -1, pieces = 0;
    for (int p = s.from; p <= s.to; ++p) {
        if (!Kept(p)) continue;
        if (previous >= 0) {
            const ObjectBoxRecord &a = BoxAt(previous), &b = BoxAt(p);
            const bool turned = int(Chr(p).Angle) == 900 || int(Chr(p).Angle) == 2700;
            const bool cut = turned ? a.left == b.left && a.right == b.right && std::abs(b.top - a.bottom) <= 3
                                    : a.top == b.top && a.bottom == b.bottom && std::abs(b.left - a.right) <= 3;
            if (!cut) return false;
        }
        previous = p, ++pieces;
    }
    return pieces >= 2;
}

// Decides one string; its height when it is kept as a string of two or more characters, else 0.
int AcceptString(const Piece& s) {
    std::vector<int> heights;
    for (int p = s.from; p <= s.to; ++p)
        if (Sure(p, kSureConfidence)) heights.push_back(ReadingHeight(p));
    const int reference = Median(heights);
    if (reference == 0) {
        for (int p = s.from; p <= s.to; ++p) Discard(p);
        return 0;
    }
    // A shape beside a label is not of its height: it goes, and the label is read without it.
    for (int p = s.from; p <= s.to; ++p)
        if (Kept(p) && ReadingHeight(p) * 10 > reference * 16 + 20) Discard(p);
    // A label's letters stand on one base line, all but the descenders; crossing strokes read as
    // letters stand anywhere ("hl" of an arc's end beside a line's, 15 px apart at the foot).
    std::vector<int> feet;
    for (int p = s.from; p <= s.to; ++p)
        if (Kept(p) && OnBaseLine(Chr(p).Char)) feet.push_back(FootOf(p));
    if (feet.size() >= 2) {
        const int foot = Median(feet), slack = std::max(3, reference / 4);
        for (int p = s.from; p <= s.to; ++p)
            if (Kept(p) && OnBaseLine(Chr(p).Char) && std::abs(FootOf(p) - foot) > slack) Discard(p);
    }
    int n = 0, sure = 0, shapes = 0, marks = 0, lowest = 1 << 30, highest = 0;
    bool allSame = true;
    uint8_t firstChar = 0;
    for (int p = s.from; p <= s.to; ++p) {
        if (!Kept(p) || Chr(p).Char == ' ') continue;
        const CharacterRecord& c = Chr(p);
        if (n == 0) firstChar = c.Char;
        allSame = allSame && c.Char == firstChar;
        ++n;
        sure += Sure(p, kSureConfidence) ? 1 : 0;
        shapes += ShapeLike(c.Char) ? 1 : 0;
        // A point or a comma belongs between digits ("5.30") or at a word's end ("No."); a plus
        // before a digit ("+3.50").
        const auto neighbour = [&](int step) {
            for (int q = p + step; q >= s.from && q <= s.to; q += step)
                if (Kept(q)) return Chr(q).Char;
            return uint8_t(0);
        };
        const uint8_t before = neighbour(-1), after = neighbour(1);
        const bool point = c.Char == '.' || c.Char == ',';
        const bool placed = (point && std::isdigit(before) && std::isdigit(after)) ||
                            (point && std::isalnum(before) && (after == 0 || Chr(p).WordState != 0)) ||
                            (c.Char == '+' && std::isdigit(after));
        marks += Mark(c.Char) || ((point || c.Char == '+') && !placed) ? 1 : 0;
        if (std::isalnum(c.Char)) lowest = std::min(lowest, ReadingHeight(p)), highest = std::max(highest, ReadingHeight(p));
    }
    // Clusters of short strokes read as "/ > z \ /" or "q f) ? J": marks among the letters, and
    // letters of any height. A label's letters stand between its small letters' height and its
    // capitals' (with descenders, a little more), and its marks are few.
    const bool marked = 4 * marks > n;
    const bool uneven = highest * 10 > lowest * 18;
    // Rings and strokes side by side (the circles of a symbol, a row of holes, the pieces of a
    // cut-up line) read as "O0", "ooo", "LLLL": a string of such shapes only is no label unless
    // it holds three or more different ones ("OIL").
    const bool shapesOnly = shapes == n && (n < 3 || allSame);
    // A string that is nothing but the pieces of one object cut apart is no label: an arc taken
    // for touching letters reads "swz#", a letter of a label turned across the reading direction,
    // wide and cut in two, reads "Co" or "t9" as surely as real letters.
    if (OnePieceChain(s)) {
        for (int q = s.from; q <= s.to; ++q) Discard(q);
        return 0;
    }
    const bool tiny = highest < SmallestTextHeight();
    const bool text = n >= 2 && sure >= 2 && 2 * sure >= n && !shapesOnly && !marked && !uneven && !tiny;
    if (text) return reference;
    if (n != 1) {
        for (int p = s.from; p <= s.to; ++p) Discard(p);
        return 0;
    }
    return 0; // a single character: decided against the run's strings
}

} // namespace

void DropLinePieces(int first, int last) {
    const int smallest = SmallestTextHeight();
    struct Sides {
        int l, r, t, b, pos;
    };
    std::vector<Sides> letters, pieces;
    for (int start = first; start <= last;) {
        int end = start;
        while (end + 1 <= last && Chr(end + 1).TextArea == Chr(start).TextArea) ++end;
        // Box sides in the reading frame of the area: along the text, and down the letters.
        const int angle = int(Chr(start).Angle);
        letters.clear(), pieces.clear();
        int widest = 0;
        for (int p = start; p <= end; ++p) {
            if (!Kept(p)) continue;
            const ObjectBoxRecord& x = BoxAt(p);
            Sides f{x.left, x.right, x.top, x.bottom, p};
            switch (angle) {
            case 1800: f = {-x.right, -x.left, -x.bottom, -x.top, p}; break;
            case 900: f = {-x.bottom, -x.top, x.left, x.right, p}; break;
            case 2700: f = {x.top, x.bottom, -x.right, -x.left, p}; break;
            default: break;
            }
            const int h = f.b - f.t + 1, w = f.r - f.l + 1;
            if (h >= smallest) letters.push_back(f), widest = std::max(widest, w);
            else if (h <= 3 && w >= 2 * h + 4) pieces.push_back(f);
        }
        std::sort(letters.begin(), letters.end(), [](const Sides& a, const Sides& b) { return a.l < b.l; });
        for (const Sides& piece : pieces) {
            // A letter beside it or above it, its foot on the piece.
            auto q = std::lower_bound(letters.begin(), letters.end(), piece.l - 3 - widest,
                                      [](const Sides& a, int l) { return a.l < l; });
            bool line = false;
            for (; q != letters.end() && q->l <= piece.r + 3 && !line; ++q)
                line = piece.l <= q->r + 3 && std::abs(q->b - piece.t) <= 3;
            if (line) Discard(piece.pos);
        }
        start = end + 1;
    }
}

int SmallestTextHeight() {
    const int dpi = WorkingRaster.RasterDpi[0] > 0 ? WorkingRaster.RasterDpi[0] : kAssumedDpi;
    return int(kSmallestTextMm * dpi / 25.4);
}

void AcceptTextCharacters(int first, int* lastPosition) {
    const int last = *lastPosition;
    if (last < first) return;
    // The strings as context correction ends them; a string break follows WordState 1.
    std::vector<Piece> strings;
    for (int p = first; p <= last;) {
        int e = p;
        while (e < last && Chr(e).WordState != 1) ++e;
        strings.push_back({p, e});
        p = e + 1;
    }
    std::vector<int> stringHeights;
    std::vector<Piece> singles;
    // A character with one of its size just above or below it, across the reading direction, is a
    // letter of text that reads the other way, which this reading would only garble.
    std::vector<ObjectBoxRecord> boxes;
    for (int p = first; p <= last; ++p) boxes.push_back(BoxAt(p));
    boxes.insert(boxes.end(), Ocr.NeighbourBoxes.begin(), Ocr.NeighbourBoxes.end());
    auto stacked = [&](int p) {
        const ObjectBoxRecord& a = BoxAt(p);
        const bool turned = int(Chr(p).Angle) == 900 || int(Chr(p).Angle) == 2700;
        const int h = ReadingHeight(p);
        for (const ObjectBoxRecord& b : boxes) {
            if (&b - boxes.data() == p - first) continue;
            const int bh = turned ? b.right - b.left + 1 : b.bottom - b.top + 1;
            if (3 * bh < h || bh > 3 * h) continue;
            const bool overlap = turned ? b.top <= a.bottom && a.top <= b.bottom : b.left <= a.right && a.left <= b.right;
            const int gap = turned ? std::max(b.left - a.right, a.left - b.right) : std::max(b.top - a.bottom, a.top - b.bottom);
            if (overlap && gap >= 0 && gap < h) return true;
        }
        return false;
    };
    for (const Piece& s : strings) {
        const int h = AcceptString(s);
        // Two letters side by side with letters of their size right above or below them are
        // pieces of a label that reads the other way ("t9" of a 9 and 5 read across).
        std::vector<int> kept;
        for (int p = s.from; p <= s.to; ++p)
            if (Kept(p) && Chr(p).Char != ' ') kept.push_back(p);
        if (h > 0 && kept.size() <= 2 && std::all_of(kept.begin(), kept.end(), stacked)) {
            for (int p : kept) Discard(p);
            continue;
        }
        if (h > 0) {
            stringHeights.push_back(h);
            continue;
        }
        for (int p = s.from; p <= s.to; ++p)
            if (Kept(p)) singles.push_back({p, p});
    }
    // A character standing alone is text only where it has the height of the run's text: a grid
    // letter, a sheet number. On a drawing without strings no object is.
    for (const Piece& s : singles) {
        const int p = s.from;
        const int h = ReadingHeight(p);
        bool sized = false;
        for (int sh : stringHeights) sized = sized || (4 * h >= 3 * sh && 4 * h <= 5 * sh);
        if (!sized || !Sure(p, kSureSingleConfidence) || ShapeLike(Chr(p).Char) || stacked(p)) Discard(p);
    }
    // A discarded character inside a string ends the string before it, and one that ended its
    // string hands the end on: else the string runs on into the next one in the reading order,
    // wherever that stands. A blank (the dot an i took in) is no character and ends nothing.
    for (int p = last; p >= first; --p) {
        if (Chr(p).Class != kClassDiscarded) continue;
        for (int q = p - 1; q >= first; --q)
            if (Chr(q).Class != kClassDiscarded) {
                if (Chr(p).WordState == 1 || (p < last && Chr(q).WordState == 0)) Chr(q).WordState = 1;
                break;
            }
    }
    // The kept objects close up, in reading order; OrderKey is the position, as string building
    // reads it.
    std::vector<int32_t> moved(size_t(last - first + 1), -1);
    int to = first;
    for (int i = first; i <= last; ++i) {
        if (Ocr.Characters[size_t(i)].Class == kClassDiscarded) continue;
        moved[size_t(i - first)] = to;
        if (to != i) {
            Ocr.ObjectBox[size_t(to)] = Ocr.ObjectBox[size_t(i)];
            Ocr.ObjectSeed[size_t(to)] = Ocr.ObjectSeed[size_t(i)];
            Ocr.Characters[size_t(to)] = Ocr.Characters[size_t(i)];
        }
        ++to;
    }
    int position = first;
    for (int p = first; p <= last; ++p) {
        const int32_t m = moved[size_t(Ocr.Order[size_t(p)] - first)];
        if (m >= 0) Ocr.Order[size_t(position++)] = m;
    }
    for (int p = first; p < position; ++p) Chr(p).OrderKey = p;
    *lastPosition = to - 1;
    TextStrings.RasterObjectLast = to - 1;
}
