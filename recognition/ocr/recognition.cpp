// Text areas, grid sampling and the recognition pass that orders them.
#include "recognition/ocr/recognition.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "core/vector_store/text_table_state.h"
#include "recognition/ocr/context.h"
#include "recognition/ocr/labelling.h"
#include "recognition/ocr/net_classifier.h"
#include "recognition/ocr/strings.h"
#include "recognition/ocr/text_acceptance.h"
#include "services/services.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

int Width(const ObjectBoxRecord& b) {
    return b.right - b.left + 1;
}
int Height(const ObjectBoxRecord& b) {
    return b.bottom - b.top + 1;
}

ObjectBoxRecord& BoxAt(int position) {
    return Ocr.ObjectBox[size_t(Ocr.Order[size_t(position)])];
}
CharacterRecord& CharAt(int position) {
    return Ocr.Characters[size_t(Ocr.Order[size_t(position)])];
}

// Buckets of the run's objects by area of the raster, so that the neighbour tests of the discard
// passes look at nearby objects only, however many specks a page holds.
class ObjectGrid {
  public:
    ObjectGrid(int first, int last, int cell) : first_(first), last_(last), cell_(std::max(cell, 8)) {
        for (int i = first; i <= last; ++i) {
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
            maxX_ = std::max(maxX_, b.right), maxY_ = std::max(maxY_, b.bottom);
        }
        columns_ = maxX_ / cell_ + 1, rows_ = maxY_ / cell_ + 1;
        cells_.assign(size_t(columns_) * size_t(rows_), {});
        for (int i = first; i <= last; ++i) {
            const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
            for (int r = std::max(0, b.top / cell_); r <= b.bottom / cell_; ++r)
                for (int c = std::max(0, b.left / cell_); c <= b.right / cell_; ++c)
                    cells_[size_t(r) * size_t(columns_) + size_t(c)].push_back(i);
        }
    }
    // Calls f(i) for every object whose bucket meets the box (an object may come more than once).
    template <class F> void Near(int left, int top, int right, int bottom, F&& f) const {
        const int c0 = std::clamp(left / cell_, 0, columns_ - 1), c1 = std::clamp(right / cell_, 0, columns_ - 1);
        const int r0 = std::clamp(top / cell_, 0, rows_ - 1), r1 = std::clamp(bottom / cell_, 0, rows_ - 1);
        if (right < 0 || bottom < 0) return;
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : cells_[size_t(r) * size_t(columns_) + size_t(c)])
                    if (f(i)) return;
    }

  private:
    int first_, last_, cell_;
    int maxX_ = 0, maxY_ = 0, columns_ = 1, rows_ = 1;
    std::vector<std::vector<int>> cells_;
};

bool Discarded(int i) {
    return Ocr.Characters[size_t(i)].Class == kClassDiscarded;
}

void DiscardEnclosed(const ObjectGrid& grid) {
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    for (int a = first; a <= last; ++a) {
        const ObjectBoxRecord ab = Ocr.ObjectBox[size_t(a)];
        grid.Near(ab.left, ab.top, ab.right, ab.bottom, [&](int c) {
            if (c == a) return false;
            const ObjectBoxRecord& cb = Ocr.ObjectBox[size_t(c)];
            if (cb.left <= ab.left && cb.top <= ab.top && cb.right >= ab.right && cb.bottom >= ab.bottom) {
                // A frame round a character of text size (a label in its box, a letter in a grid
                // bubble) is what goes: the character inside is read.
                const bool framed = Height(ab) >= SmallestTextHeight() && cb.left < ab.left && cb.top < ab.top &&
                                    cb.right > ab.right && cb.bottom > ab.bottom;
                Ocr.Characters[size_t(framed ? c : a)].Class = kClassDiscarded;
                return true;
            }
            return false;
        });
    }
}

// A narrow (vertical) or flat (horizontal) object with a wide or tall neighbour near it.
bool HasTextNeighbour(const ObjectGrid& grid, int a, bool vertical, int W, int H) {
    const ObjectBoxRecord ab = Ocr.ObjectBox[size_t(a)];
    bool found = false;
    grid.Near(ab.left - W, ab.top - H, ab.right + W, ab.bottom + H, [&](int c) {
        if (c == a) return false;
        const ObjectBoxRecord& cb = Ocr.ObjectBox[size_t(c)];
        if (vertical)
            found = cb.top < ab.bottom + H / 2 && ab.top < cb.bottom && cb.left < ab.right + W / 2 &&
                    ab.left - W / 2 < cb.right && cb.right - cb.left > 3;
        else
            found = cb.left < ab.right + W / 2 && ab.left < cb.right && cb.top < ab.bottom + H / 2 &&
                    ab.top - H / 2 < cb.bottom && cb.bottom - cb.top > 3;
        return found;
    });
    return found;
}

bool Thin(int i, bool vertical) {
    const ObjectBoxRecord& b = Ocr.ObjectBox[size_t(i)];
    return vertical ? b.right - b.left < 4 : b.bottom - b.top < 4;
}

// The next piece of a dashed line after `last`, or -1.
int NextDash(const ObjectGrid& grid, const ObjectBoxRecord& last, bool vertical, int self, int W, int H) {
    int best = -1;
    int bestGap = 1 << 30;
    const int reachX = vertical ? W : H, reachY = vertical ? H : W;
    grid.Near(last.left - reachX, last.top - reachY, last.right + reachX, last.bottom + reachY, [&](int d) {
        if (d == self || Discarded(d) || !Thin(d, vertical)) return false;
        const ObjectBoxRecord& db = Ocr.ObjectBox[size_t(d)];
        int gap;
        bool joins;
        if (vertical) {
            gap = db.top - last.bottom;
            joins = db.top > last.bottom && gap < H && last.left - W / 2 < db.left && db.right < last.right + W / 2;
        } else {
            gap = db.left - last.right;
            joins = db.left > last.right && gap < H && last.top - W / 2 < db.top && db.bottom < last.bottom + W / 2;
        }
        if (joins && gap < bestGap) bestGap = gap, best = d;
        return false;
    });
    return best;
}

void DiscardDashes(const ObjectGrid& grid, bool vertical, int W, int H) {
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    std::vector<uint8_t> inChain(size_t(last - first + 1), 0);
    for (int a = first; a <= last; ++a) {
        if (Discarded(a) || !Thin(a, vertical) || inChain[size_t(a - first)]) continue;
        if (HasTextNeighbour(grid, a, vertical, W, H)) continue;
        ObjectBoxRecord lastBox = Ocr.ObjectBox[size_t(a)];
        int joined = 0;
        int d = NextDash(grid, lastBox, vertical, a, W, H);
        while (d >= 0 && !inChain[size_t(d - first)]) {
            inChain[size_t(d - first)] = 1;
            lastBox = Ocr.ObjectBox[size_t(d)];
            ++joined;
            if (HasTextNeighbour(grid, d, vertical, W, H)) break;
            Ocr.Characters[size_t(d)].Class = kClassDiscarded;
            if (joined == 1) Ocr.Characters[size_t(a)].Class = kClassDiscarded;
            d = NextDash(grid, lastBox, vertical, d, W, H);
        }
    }
}

void Compact() {
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    int to = first;
    for (int i = first; i <= last; ++i) {
        if (Discarded(i)) continue;
        Ocr.ObjectBox[size_t(to)] = Ocr.ObjectBox[size_t(i)];
        Ocr.ObjectSeed[size_t(to)] = Ocr.ObjectSeed[size_t(i)];
        CharacterRecord c;
        c.TextArea = Ocr.Characters[size_t(i)].TextArea;
        c.OrderKey = to;
        Ocr.Characters[size_t(to)] = c;
        Ocr.Order[size_t(to)] = to;
        ++to;
    }
    TextStrings.RasterObjectLast = to - 1;
}

uint64_t Key16(int64_t v) {
    return uint64_t(v) & 0xFFFF;
}

void SortRun(int first, int last, const std::function<uint64_t(int object)>& key) {
    std::stable_sort(Ocr.Order.begin() + first, Ocr.Order.begin() + last + 1,
                     [&](int a, int b) { return key(a) < key(b); });
}

// What the classifier reads in a grid: character, confidence and class.
CharacterRecord Read(const CharacterGrid& grid) {
    CharacterRecord c;
    uint8_t character = 0;
    double activation = 0.0;
    const bool answered = Ocr.Classify ? Ocr.Classify(grid, &character, &activation)
                                       : ClassifyWithNets(grid, &character, &activation);
    if (!answered || character == 0) {
        // Without a net there is nothing to recognise with: an unknown character of no confidence.
        c.Char = '?', c.Confidence = 0, c.Class = kClassOther;
        return c;
    }
    c.Char = character;
    c.Confidence = uint8_t(std::clamp(int(100.0 * activation), 0, 100));
    c.Class = ClassOfCharacter(character);
    return c;
}

// Copies the grid into the classifier and stores its answer.
void Classify(int object, const CharacterGrid& grid) {
    CharacterRecord& c = Ocr.Characters[size_t(object)];
    const CharacterRecord read = Read(grid);
    c.Char = read.Char, c.Confidence = read.Confidence, c.Class = read.Class;
}

// The box of the points gathered last: the whole connected object, also where the labelling cut
// it into pieces (the cuts are made in the work copy, not in the raster).
ObjectBoxRecord GatheredBox() {
    ObjectBoxRecord b{1 << 30, 1 << 30, -1, -1};
    for (int k = 0; k < Ocr.ObjectPointCount; ++k) {
        const ObjectPoint& p = Ocr.ObjectPointList[size_t(k)];
        b.left = std::min(b.left, p.x), b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x), b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

bool SameBox(const ObjectBoxRecord& a, const ObjectBoxRecord& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Contains(const ObjectBoxRecord& outer, const ObjectBoxRecord& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

// The pieces at order positions first..last were cut from one object. The cut takes every object
// at least about 1.3 times as wide as high for touching characters, and so also cuts the letters
// that are that wide on their own (W into VV, m into rn, w into vv). The object is put back
// together when, whole, it reads as one of those wide letters with a confidence of at least 50:
// the first piece takes the whole object's box and reading, the others are discarded. The
// pieces' own confidences say nothing here: a half W is a good V. Characters that really touch
// are kept apart unless together they make a wide letter's shape, where the ink cannot tell.
constexpr int kRejoinConfidence = 50;

void RejoinWideLetter(platform::gdi::DcHandle dc, int first, int last, const ObjectBoxRecord& whole) {
    const int object = Ocr.Order[size_t(first)];
    // Pieces of something larger than a character (text separated from a line) stay apart.
    const auto& d = ApplicationDefaults;
    if (Width(whole) > d.OcrWorkingMaxCharSize1 || Height(whole) > d.OcrWorkingMaxCharSize2) return;
    GatherObjectPoints(dc, object);
    CharacterGrid grid;
    SampleCharacterGrid(dc, object, whole, grid);
    const CharacterRecord read = Read(grid);
    const bool wideLetter = read.Char != 0 && std::strchr("mwMW", read.Char) != nullptr;
    if (!wideLetter || read.Confidence < kRejoinConfidence) return;
    Ocr.ObjectBox[size_t(object)] = whole;
    CharacterRecord& c = Ocr.Characters[size_t(object)];
    c.Char = read.Char, c.Confidence = read.Confidence, c.Class = read.Class;
    for (int p = first + 1; p <= last; ++p) {
        CharacterRecord& piece = CharAt(p);
        piece.Char = 0, piece.Confidence = 0, piece.Class = kClassDiscarded;
    }
}

// Removes the pieces that a rejoined letter discarded from the run's table and its reading order
// (order positions first..*last); the objects kept keep their records and their order.
void DropRejoinedPieces(int first, int* last) {
    std::vector<int32_t> moved(size_t(*last - first + 1), -1);
    int to = first;
    for (int i = first; i <= *last; ++i) {
        if (Discarded(i)) continue;
        moved[size_t(i - first)] = to;
        if (to != i) {
            Ocr.ObjectBox[size_t(to)] = Ocr.ObjectBox[size_t(i)];
            Ocr.ObjectSeed[size_t(to)] = Ocr.ObjectSeed[size_t(i)];
            Ocr.Characters[size_t(to)] = Ocr.Characters[size_t(i)];
        }
        ++to;
    }
    if (to == *last + 1) return;
    int position = first;
    for (int p = first; p <= *last; ++p) {
        const int32_t m = moved[size_t(Ocr.Order[size_t(p)] - first)];
        if (m >= 0) Ocr.Order[size_t(position++)] = m;
    }
    for (int i = first; i < to; ++i) Ocr.Characters[size_t(i)].OrderKey = i;
    *last = to - 1;
    TextStrings.RasterObjectLast = to - 1;
}

// Two letters joined by a thin bridge and less than about 1.3 times as wide as high ("rt" of a
// small sans face, the r's arm on the t's bar) are not cut by the labelling, and whole they read
// as nothing sure. Such an object, doubtful or read as a mark, is cut at the thinnest column of
// its middle half (columns of its reading frame, across the text at any angle) where that column
// crosses the ink once, a pixel or two high; the cut is kept only when both sides read as sure
// letters or digits that are not bare bars (an n would give r and l). The sides share the
// object's points and seed, as the labelling's pieces do; the second one in reading order is a
// new object of the run.
constexpr int kCutConfidence = 90;

// The box an object's points spread over when its area was read, for each object the run read:
// the cut needs no second gathering of an object that its reading found to be a piece of a larger
// one (a piece of a line network gathers thousands of the line's points).
struct ReadBoxes {
    std::vector<ObjectBoxRecord> box;
    std::vector<uint8_t> known;
    explicit ReadBoxes(size_t objects) : box(objects), known(objects, 0) {}
    void Note(int object, const ObjectBoxRecord& b) {
        if (size_t(object) >= known.size()) return;
        box[size_t(object)] = b, known[size_t(object)] = 1;
    }
    bool KnownPiece(int object, const ObjectBoxRecord& b) const {
        return size_t(object) < known.size() && known[size_t(object)] && !SameBox(box[size_t(object)], b);
    }
};

bool CutDoubtfulPair(platform::gdi::DcHandle dc, int object, const ReadBoxes& read) {
    CharacterRecord& c = Ocr.Characters[size_t(object)];
    const ObjectBoxRecord box = Ocr.ObjectBox[size_t(object)];
    const int angle = int(c.Angle);
    const bool turned = angle == 900 || angle == 2700;
    const int w = turned ? Height(box) : Width(box), h = turned ? Width(box) : Height(box);
    const bool doubtful = c.Confidence < ApplicationDefaults.OcrRecognitionLimit || !std::isalnum(c.Char);
    if (!doubtful || w < 0.6 * h || h < 2 * ApplicationDefaults.OcrMinCharSize ||
        TextStrings.RasterObjectLast >= kRasterObjectLastMax - 1)
        return false;
    if (read.KnownPiece(object, box)) return false;
    GatherObjectPoints(dc, object);
    if (!SameBox(GatheredBox(), box)) return false; // a piece of a cut object: the labelling cut it
    // Raster point to reading frame (u across the text, v down the letter) and back.
    auto toFrame = [&](int x, int y, int* u, int* v) {
        switch (angle) {
        case 1800: *u = box.right - x, *v = box.bottom - y; break;
        case 900: *u = box.bottom - y, *v = x - box.left; break;
        case 2700: *u = y - box.top, *v = box.right - x; break;
        default: *u = x - box.left, *v = y - box.top; break;
        }
    };
    auto toRaster = [&](int u, int v, int* x, int* y) {
        switch (angle) {
        case 1800: *x = box.right - u, *y = box.bottom - v; break;
        case 900: *x = box.left + v, *y = box.bottom - u; break;
        case 2700: *x = box.right - v, *y = box.top + u; break;
        default: *x = box.left + u, *y = box.top + v; break;
        }
    };
    // Ink of each column: its pixel count and whether it is one run.
    std::vector<int> count(size_t(w), 0), runs(size_t(w), 0);
    std::vector<uint8_t> ink(size_t(w) * size_t(h), 0);
    for (int k = 0; k < Ocr.ObjectPointCount; ++k) {
        const ObjectPoint& q = Ocr.ObjectPointList[size_t(k)];
        if (q.x < box.left || q.x > box.right || q.y < box.top || q.y > box.bottom) continue;
        int u = 0, v = 0;
        toFrame(q.x, q.y, &u, &v);
        ink[size_t(v) * size_t(w) + size_t(u)] = 1;
    }
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            if (!ink[size_t(y) * size_t(w) + size_t(x)]) continue;
            ++count[size_t(x)];
            if (y == 0 || !ink[size_t(y - 1) * size_t(w) + size_t(x)]) ++runs[size_t(x)];
        }
    int cut = -1;
    for (int x = w / 4; x <= w - 1 - w / 4; ++x) {
        if (runs[size_t(x)] != 1 || count[size_t(x)] > 2) continue;
        if (cut < 0 || count[size_t(x)] < count[size_t(cut)] ||
            (count[size_t(x)] == count[size_t(cut)] && std::abs(2 * x - w) < std::abs(2 * cut - w)))
            cut = x;
    }
    if (cut < 0) return false;
    // Each side's box is its own ink's, in raster coordinates.
    auto side = [&](int from, int to) {
        ObjectBoxRecord b{1 << 30, 1 << 30, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = from; x <= to; ++x)
                if (ink[size_t(y) * size_t(w) + size_t(x)]) {
                    int rx = 0, ry = 0;
                    toRaster(x, y, &rx, &ry);
                    b.left = std::min(b.left, rx), b.right = std::max(b.right, rx);
                    b.top = std::min(b.top, ry), b.bottom = std::max(b.bottom, ry);
                }
        return b;
    };
    const ObjectBoxRecord left = side(0, cut - 1), right = side(cut + 1, w - 1);
    if (left.right < 0 || right.right < 0) return false;
    auto sure = [&](const ObjectBoxRecord& b, CharacterRecord* read) {
        if ((turned ? Width(b) : Height(b)) < ApplicationDefaults.OcrMinCharSize) return false;
        CharacterGrid grid;
        SampleCharacterGrid(dc, object, b, grid);
        *read = Read(grid);
        return read->Confidence >= kCutConfidence && std::isalnum(read->Char) &&
               std::strchr("1Iil|", read->Char) == nullptr;
    };
    CharacterRecord l, r;
    if (!sure(left, &l) || !sure(right, &r)) return false;
    const int added = TextStrings.RasterObjectLast + 1;
    Ocr.ObjectBox[size_t(object)] = left;
    c.Char = l.Char, c.Confidence = l.Confidence, c.Class = l.Class;
    Ocr.ObjectBox[size_t(added)] = right;
    Ocr.ObjectSeed[size_t(added)] = Ocr.ObjectSeed[size_t(object)];
    CharacterRecord& n = Ocr.Characters[size_t(added)];
    n = c;
    n.Char = r.Char, n.Confidence = r.Confidence, n.Class = r.Class, n.OrderKey = added;
    Ocr.Order[size_t(added)] = added;
    TextStrings.RasterObjectLast = added;
    return true;
}

// Thinning leaves a spur where a stroke ends in a sharp corner: the top of a one whose flag is
// cut square (Nimbus Sans, Helvetica) thins to a stem that runs on above the flag's junction, a
// "t" with half a bar to the net, which reads it as nothing sure. A narrow object read doubtfully
// is read again without each of its short end branches (shorter than a quarter of its height, from
// an end to a junction) in turn; the surest sure reading of a letter or digit is kept. The object's
// box and ink stay whole; only the grid is sampled from the rest.
constexpr int kSpurReadConfidence = 50;

bool ReadDoubtfulWithoutSpurs(platform::gdi::DcHandle dc, int object) {
    CharacterRecord& c = Ocr.Characters[size_t(object)];
    const ObjectBoxRecord box = Ocr.ObjectBox[size_t(object)];
    const int angle = int(c.Angle);
    const bool turned = angle == 900 || angle == 2700;
    const int w = turned ? Height(box) : Width(box), h = turned ? Width(box) : Height(box);
    if (c.Confidence >= kSpurReadConfidence || 2 * w > h || h < 2 * ApplicationDefaults.OcrMinCharSize) return false;
    GatherObjectPoints(dc, object);
    std::vector<ObjectPoint> points;
    for (int k = 0; k < Ocr.ObjectPointCount; ++k) {
        const ObjectPoint& q = Ocr.ObjectPointList[size_t(k)];
        if (q.x >= box.left && q.x <= box.right && q.y >= box.top && q.y <= box.bottom) points.push_back(q);
    }
    const int bw = Width(box), bh = Height(box);
    std::vector<int> at(size_t(bw) * size_t(bh), -1);
    for (size_t k = 0; k < points.size(); ++k)
        at[size_t(points[k].y - box.top) * size_t(bw) + size_t(points[k].x - box.left)] = int(k);
    auto neighbours = [&](int k, std::vector<int>* out) {
        out->clear();
        const int x = points[size_t(k)].x - box.left, y = points[size_t(k)].y - box.top;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = x + dx, v = y + dy;
                if ((dx || dy) && u >= 0 && v >= 0 && u < bw && v < bh && at[size_t(v) * size_t(bw) + size_t(u)] >= 0)
                    out->push_back(at[size_t(v) * size_t(bw) + size_t(u)]);
            }
    };
    // Each end's branch up to the junction it leaves from; a branch that never meets one is the
    // whole stroke, no spur.
    std::vector<std::vector<int>> spurs;
    std::vector<int> around;
    for (int k = 0; k < int(points.size()) && spurs.size() < 4; ++k) {
        neighbours(k, &around);
        if (around.size() != 1) continue;
        std::vector<int> branch{k};
        int previous = -1, current = k;
        bool junction = false;
        while (int(branch.size()) * 4 < h) {
            neighbours(current, &around);
            std::vector<int> onward;
            for (int n : around)
                if (n != previous && std::find(branch.begin(), branch.end(), n) == branch.end()) onward.push_back(n);
            if (onward.size() != 1) {
                junction = onward.size() > 1;
                break;
            }
            std::vector<int> next;
            neighbours(onward[0], &next);
            if (next.size() > 2) {
                junction = true;
                break;
            }
            previous = current, current = onward[0];
            branch.push_back(current);
        }
        if (junction && int(branch.size()) * 4 < h) spurs.push_back(branch);
    }
    CharacterRecord best;
    for (const std::vector<int>& spur : spurs) {
        std::vector<uint8_t> gone(points.size(), 0);
        for (int k : spur) gone[size_t(k)] = 1;
        Ocr.ObjectPointCount = 0;
        ObjectBoxRecord rest{1 << 30, 1 << 30, -1, -1};
        for (size_t k = 0; k < points.size(); ++k) {
            if (gone[k]) continue;
            Ocr.ObjectPointList[size_t(Ocr.ObjectPointCount++)] = points[k];
            rest.left = std::min(rest.left, points[k].x), rest.top = std::min(rest.top, points[k].y);
            rest.right = std::max(rest.right, points[k].x), rest.bottom = std::max(rest.bottom, points[k].y);
        }
        if (rest.right < 0) continue;
        CharacterGrid grid;
        SampleCharacterGrid(dc, object, rest, grid);
        const CharacterRecord read = Read(grid);
        if (read.Confidence >= kCutConfidence && std::isalnum(read.Char) && read.Confidence > best.Confidence)
            best = read;
    }
    if (best.Char == 0) return false;
    c.Char = best.Char, c.Confidence = best.Confidence, c.Class = best.Class;
    return true;
}

// The doubtful pairs of one text area, once its reading direction is settled: an area read again
// at another angle must not find objects already cut at the first.
void CutDoubtfulPairs(platform::gdi::DcHandle dc, int first, int last, const ReadBoxes& read) {
    for (int pos = first; pos <= last; ++pos) {
        const int object = Ocr.Order[size_t(pos)];
        if (!Discarded(object) && !ReadDoubtfulWithoutSpurs(dc, object)) (void)CutDoubtfulPair(dc, object, read);
    }
}

// A full stop on the line a number stands on goes out with the line: thinned, it is a bump of a
// pixel or two on the line, in a gap between two digits as wide as a point and the space on
// either side of it. Such a bump is made a point of its own again (horizontal text only), for
// context correction to place; a gap that holds anything else, or no line, is left alone.
void RecoverPointsOnLines(int first, int last) {
    const uint8_t* bits = WorkingRaster.RasterBits;
    auto ink = [&](int x, int y) { return TestRasterPixelInView(x, y, bits) == 1; };
    for (int start = first; start <= last;) {
        int end = start;
        while (end + 1 <= last && CharAt(end + 1).TextArea == CharAt(start).TextArea) ++end;
        std::vector<int> objects;
        for (int p = start; p <= end; ++p)
            if (!Discarded(Ocr.Order[size_t(p)]) && CharAt(p).Class != kClassNone) objects.push_back(Ocr.Order[size_t(p)]);
        std::sort(objects.begin(), objects.end(),
                  [](int a, int b) { return Ocr.ObjectBox[size_t(a)].left < Ocr.ObjectBox[size_t(b)].left; });
        for (size_t i = 0; i + 1 < objects.size(); ++i) {
            const CharacterRecord &ca = Ocr.Characters[size_t(objects[i])], &cb = Ocr.Characters[size_t(objects[i + 1])];
            if (int(ca.Angle) != 0 || int(cb.Angle) != 0 || ca.Class != kClassDigit || cb.Class != kClassDigit ||
                ca.Confidence < kRejoinConfidence || cb.Confidence < kRejoinConfidence)
                continue;
            const ObjectBoxRecord a = Ocr.ObjectBox[size_t(objects[i])], b = Ocr.ObjectBox[size_t(objects[i + 1])];
            const int h = std::min(Height(a), Height(b)), gap = b.left - a.right - 1;
            if (std::abs(a.bottom - b.bottom) > 3 || 5 * std::abs(Height(a) - Height(b)) > h || 10 * gap < 4 * h ||
                gap > 3 * h / 2 || TextStrings.RasterObjectLast >= kRasterObjectLastMax - 1)
                continue;
            // The line: the row at the digits' feet with ink under the whole gap.
            const int foot = std::max(a.bottom, b.bottom);
            int lineRow = -1, most = 0;
            for (int y = foot - 2; y <= foot + 4; ++y) {
                int n = 0;
                for (int x = a.right + 1; x < b.left; ++x) n += ink(x, y) ? 1 : 0;
                if (n > most) most = n, lineRow = y;
            }
            if (lineRow < 0) continue;
            // Under the whole gap, where the bump rises from it.
            const int rise = std::max(3, h / 4);
            int covered = 0;
            for (int x = a.right + 1; x < b.left; ++x) {
                bool any = false;
                for (int y = lineRow - rise; y <= lineRow + 1 && !any; ++y) any = ink(x, y);
                covered += any ? 1 : 0;
            }
            if (covered < gap - 2) continue;
            // The bump, clear of the digits' own strokes that end on the line.
            ObjectBoxRecord bump{1 << 30, 1 << 30, -1, -1};
            ObjectPoint seed{-1, -1};
            for (int y = lineRow - rise; y < lineRow - 1; ++y)
                for (int x = a.right + 3; x <= b.left - 3; ++x)
                    if (ink(x, y)) {
                        bump.left = std::min(bump.left, x), bump.right = std::max(bump.right, x);
                        bump.top = std::min(bump.top, y), bump.bottom = std::max(bump.bottom, y);
                        if (seed.x < 0) seed = {x, y};
                    }
            if (seed.x < 0 || Width(bump) > h / 3) continue;
            // The line took the point's lower part and thinning drew the rest up into a spike: its
            // height says nothing, and a point is as high as it is wide.
            bump.top = std::max(bump.top, bump.bottom - Width(bump) + 1);
            const int added = TextStrings.RasterObjectLast + 1;
            Ocr.ObjectBox[size_t(added)] = bump;
            // The spike is the line's own path now, and masking must leave it: masking starts from
            // the seed's ink, and this seed is the paper above the point.
            ObjectSeedRecord s = Ocr.ObjectSeed[size_t(objects[i])];
            s.x = seed.x, s.y = std::max(0, seed.y - 5);
            Ocr.ObjectSeed[size_t(added)] = s;
            CharacterRecord& c = Ocr.Characters[size_t(added)];
            c = ca;
            c.Char = '.', c.Confidence = 99, c.Class = kClassOther, c.OrderKey = added;
            Ocr.Order[size_t(added)] = added;
            TextStrings.RasterObjectLast = added;
        }
        start = end + 1;
    }
}

} // namespace

uint8_t ClassOfCharacter(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return kClassUpper;
    if (c >= 'a' && c <= 'z') return kClassLower;
    if (c >= '0' && c <= '9') return kClassDigit;
    return kClassOther;
}

void IdentifyTextAreas(platform::gdi::DcHandle, int first, int last, int /*frames*/) {
    ShowStatusMessage("Identifying Text Areas ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    const auto& d = ApplicationDefaults;
    const int W = d.OcrWorkingMaxCharSize1, H = d.OcrWorkingMaxCharSize2;
    const int rotation = d.OcrRotation;
    for (int i = first; i <= last; ++i) CharAt(i).TextArea = 0;
    int counter = 0;
    if (rotation == -1 || rotation == 0 || rotation == 180) {
        const int h3 = H / 3, h6 = H / 6;
        for (int i = first; i <= last; ++i) {
            if (CharAt(i).TextArea != 0) continue;
            CharAt(i).TextArea = ++counter;
            ObjectBoxRecord box = BoxAt(i);
            bool gained = false, added = true;
            while (added) {
                added = false;
                for (int j = i; j <= last; ++j) {
                    const ObjectBoxRecord& p = BoxAt(j);
                    if (p.top > box.bottom + H) break;
                    if (CharAt(j).TextArea != 0) continue;
                    if (!(p.left <= box.right + W && p.right >= box.left - W)) continue;
                    const bool spans = p.top <= box.top + h3 && p.bottom >= box.bottom - h3;
                    const bool foot = p.top >= box.bottom - h3 && p.bottom <= box.bottom + h6;
                    const bool head = p.top >= box.top - h6 && p.bottom <= box.top + h3;
                    if (!spans && !foot && !head) continue;
                    CharAt(j).TextArea = counter;
                    box.left = std::min(box.left, p.left), box.top = std::min(box.top, p.top);
                    box.right = std::max(box.right, p.right), box.bottom = std::max(box.bottom, p.bottom);
                    added = gained = true;
                }
            }
            if (rotation == -1 && !gained) CharAt(i).TextArea = 0;
        }
    }
    if (rotation == -1 || rotation == 90 || rotation == 270) {
        const int w3 = W / 3, w6 = W / 6;
        for (int i = first; i <= last; ++i) {
            if (CharAt(i).TextArea != 0) continue;
            CharAt(i).TextArea = ++counter;
            ObjectBoxRecord box = BoxAt(i);
            bool added = true;
            while (added) {
                added = false;
                for (int j = i; j <= last; ++j) {
                    const ObjectBoxRecord& p = BoxAt(j);
                    if (p.top > box.bottom + H) break;
                    if (CharAt(j).TextArea != 0 || p.bottom < box.top - H) continue;
                    const bool spans = p.left <= box.left + w3 && p.right >= box.right - w3;
                    const bool right = p.left >= box.right - w3 && p.right <= box.right + w6;
                    const bool left = p.left >= box.left - w6 && p.right <= box.left + w3;
                    if (!spans && !right && !left) continue;
                    CharAt(j).TextArea = counter;
                    box.left = std::min(box.left, p.left), box.top = std::min(box.top, p.top);
                    box.right = std::max(box.right, p.right), box.bottom = std::max(box.bottom, p.bottom);
                    added = true;
                }
            }
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}

void DiscardNonTextObjects(platform::gdi::DcHandle) {
    ShowStatusMessage("Discarding Non Text Objects ..");
    const int first = Ocr.FirstRunObject, last = TextStrings.RasterObjectLast;
    if (last < first) return;
    for (int i = first; i <= last; ++i) Ocr.Order[size_t(i)] = i;
    const auto& d = ApplicationDefaults;
    const int W = d.OcrWorkingMaxCharSize1, H = d.OcrWorkingMaxCharSize2;
    const ObjectGrid grid(first, last, std::max(W, H));
    DiscardEnclosed(grid);
    DiscardDashes(grid, true, W, H);
    DiscardDashes(grid, false, W, H);
    bool any = false;
    for (int i = first; i <= last && !any; ++i) any = Discarded(i);
    if (any) Compact();
}

int SampleCharacterGrid(platform::gdi::DcHandle, int index, const ObjectBoxRecord& box, CharacterGrid& grid) {
    grid.fill(0);
    const int angle = int(Ocr.Characters[size_t(index)].Angle);
    const bool turned = angle == 900 || angle == 2700;
    const int U = turned ? Height(box) : Width(box);
    const int V = turned ? Width(box) : Height(box);
    if (U < 1 || V < 1) return 0;
    double su = 12.0 / U, sv = 16.0 / V;
    int ou = 0, ov = 0;
    if (su > 2) {
        su = 1, ou = (12 - U) / 2;
        if (sv > 11)
            sv = 1, ov = (16 - V) / 2;
    } else if (sv > 2) {
        sv = 1, ov = (16 - V) / 2;
    }
    const double du = std::min(1.0 / su, 0.5), dv = std::min(1.0 / sv, 0.5);
    // The object's points in the reading frame.
    std::vector<uint8_t> frame(size_t(U) * size_t(V), 0);
    for (int k = 0; k < Ocr.ObjectPointCount; ++k) {
        const ObjectPoint& p = Ocr.ObjectPointList[size_t(k)];
        if (p.x < box.left || p.x > box.right || p.y < box.top || p.y > box.bottom) continue;
        int u = 0, v = 0;
        switch (angle) {
        case 1800: u = box.right - p.x, v = box.bottom - p.y; break;
        case 900: u = box.bottom - p.y, v = p.x - box.left; break;
        case 2700: u = p.y - box.top, v = box.right - p.x; break;
        default: u = p.x - box.left, v = p.y - box.top; break;
        }
        frame[size_t(v) * size_t(U) + size_t(u)] = 1;
    }
    for (int v = 0; v < V; ++v) {
        for (int u0 = 0; u0 < U; ++u0) {
            if (!frame[size_t(v) * size_t(U) + size_t(u0)]) continue;
            int u1 = u0;
            while (u1 + 1 < U && frame[size_t(v) * size_t(U) + size_t(u1 + 1)]) ++u1;
            for (double u = u0; u <= u1 + 0.99; u += du)
                for (double w = v; w <= v + 0.99; w += dv) {
                    const int c = int(std::min(u * su, 11.0)) + ou;
                    const int r = int(std::min(w * sv, 15.0)) + ov;
                    if (c >= 0 && c < kGridWidth && r >= 0 && r < kGridHeight) grid[size_t(c * 16 + r)] = 1;
                }
            u0 = u1;
        }
    }
    return 0;
}

void GatherObjectPoints(platform::gdi::DcHandle dc, int object) {
    uint8_t* bits = WorkingRaster.RasterBits;
    const ObjectSeedRecord seed = Ocr.ObjectSeed[size_t(object)];
    const int32_t savedLast = TextStrings.RasterObjectLast;
    const int32_t savedFirst = Ocr.FirstRunObject;
    // Labelling the seed again gathers the object's points; the table is handed back at once,
    // and so is the ink the labelling cleared: the pixels of the fill's area are kept and put
    // back as they were, also where the fill cleared more than the point list holds (a piece of
    // a line network) or the ink was of another colour than the one recognition writes.
    Ocr.CollectObjectPoints = 1;
    Ocr.ObjectPointCount = 0;
    TextStrings.RasterObjectLast = std::min(savedLast, kRasterObjectLastMax - 1);
    {
        // The fill stays near the object: a character read apart from the line it touches must
        // not gather the whole line, which would fill the point list before the character's own
        // points. The margin keeps the whole of an object cut into touching characters.
        const auto& d = ApplicationDefaults;
        const ObjectBoxRecord& box = Ocr.ObjectBox[size_t(object)];
        platform::gdi::Rect& view = PixelAccess.ViewRect;
        const platform::gdi::Rect savedView = view;
        view = {std::max(view.left, box.left - d.OcrWorkingMaxCharSize1),
                std::max(view.top, box.top - d.OcrWorkingMaxCharSize2),
                std::min(view.right, box.right + d.OcrWorkingMaxCharSize1),
                std::min(view.bottom, box.bottom + d.OcrWorkingMaxCharSize2)};
        const platform::gdi::Rect area = ClippedViewRect();
        const int64_t bitsPerPixel = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
        const int64_t stride = WorkingRaster.RasterStride;
        const int64_t firstByte = int64_t(area.left) * bitsPerPixel / 8;
        const int64_t lastByte = std::min(((int64_t(area.right) + 1) * bitsPerPixel - 1) / 8, stride - 1);
        const size_t rowBytes = area.right >= area.left && lastByte >= firstByte ? size_t(lastByte - firstByte + 1) : 0;
        std::vector<uint8_t> kept;
        if (rowBytes > 0)
            for (int y = area.top; y <= area.bottom; ++y)
                kept.insert(kept.end(), bits + y * stride + firstByte, bits + y * stride + firstByte + int64_t(rowBytes));
        const ObjectSlot spare(TextStrings.RasterObjectLast + 1);
        (void)LabelRasterObjects(dc, seed.x, seed.y, seed.x, seed.y, 64000, 64000, 0, bits);
        if (rowBytes > 0)
            for (int y = area.top; y <= area.bottom; ++y)
                std::memcpy(bits + y * stride + firstByte, kept.data() + size_t(y - area.top) * rowBytes, rowBytes);
        view = savedView;
    }
    TextStrings.RasterObjectLast = savedLast;
    Ocr.FirstRunObject = savedFirst;
    Ocr.CollectObjectPoints = 0;
}

namespace {

// Recognises the objects at order positions first..last, noting in `read` the box each object's
// points spread over.
void RecogniseTextArea(platform::gdi::DcHandle dc, int first, int last, ReadBoxes& read) {
    // Pieces of one cut object lie next to each other in the order: their gathered points are the
    // same whole object, larger than each piece.
    int piecesFrom = -1;
    ObjectBoxRecord whole{};
    auto endPieces = [&](int to) {
        if (piecesFrom >= 0 && to > piecesFrom) RejoinWideLetter(dc, piecesFrom, to, whole);
        piecesFrom = -1;
    };
    for (int pos = first; pos <= last; ++pos) {
        const int object = Ocr.Order[size_t(pos)];
        if (Discarded(object)) {
            endPieces(pos - 1);
            continue;
        }
        GatherObjectPoints(dc, object);
        const ObjectBoxRecord& box = Ocr.ObjectBox[size_t(object)];
        CharacterGrid grid;
        SampleCharacterGrid(dc, object, box, grid);
        Classify(object, grid);
        const ObjectBoxRecord gathered = GatheredBox();
        read.Note(object, gathered);
        const bool piece = Ocr.ObjectPointCount > 0 && Contains(gathered, box) && !SameBox(gathered, box);
        if (piece && piecesFrom >= 0 && SameBox(gathered, whole)) continue;
        endPieces(pos - 1);
        if (piece) piecesFrom = pos, whole = gathered;
    }
    endPieces(last);
}

} // namespace

int ReadRunCharacters(platform::gdi::DcHandle dc) {
    if (WorkingRaster.RasterBits == nullptr) return 0;
    uint8_t* raster = WorkingRaster.RasterBits;
    const size_t bytes = size_t(std::max(WorkingRaster.RasterStride, 0)) * size_t(RasterHeight());
    std::vector<uint8_t> ownCopy;
    uint8_t* const givenCopy = Ocr.RasterWorkCopy;
    if (givenCopy == nullptr) {
        ownCopy.assign(raster, raster + bytes);
        Ocr.RasterWorkCopy = ownCopy.data();
    }
    auto& d = ApplicationDefaults;
    if (TextStrings.RasterObjectLast < 31997) Ocr.FirstRunObject = TextStrings.RasterObjectLast + 1;
    const int before = TextStrings.RasterObjectLast;
    const platform::gdi::Rect& v = PixelAccess.ViewRect;
    // The labelling erases what it labels and cuts touching characters apart in its copies; the
    // raster the tracing sees gets back exactly its own pixels, so a cut made in an object that
    // never becomes text cannot leave a gap in a line. Masking removes the recognised text later.
    const std::vector<uint8_t> untouched(raster, raster + bytes);
    const int labelled = LabelRasterObjects(dc, v.left + 1, v.top + 1, v.right - 1, v.bottom - 1,
                                            d.OcrWorkingMaxCharSize1, d.OcrWorkingMaxCharSize2, 1, raster);
    std::memcpy(raster, untouched.data(), bytes);
    Ocr.RasterWorkCopy = givenCopy;
    if (TextStrings.RasterObjectLast <= before || labelled <= 0) return 0;

    const int first = Ocr.FirstRunObject;
    for (int i = first; i <= TextStrings.RasterObjectLast; ++i) {
        Ocr.Order[size_t(i)] = i;
        Ocr.Characters[size_t(i)].OrderKey = i;
    }
    IdentifyTextAreas(dc, first, TextStrings.RasterObjectLast, 0);
    DiscardNonTextObjects(dc);
    const int last = TextStrings.RasterObjectLast;
    if (last < first) return 0;
    SortRun(first, last, [](int o) {
        const CharacterRecord& c = Ocr.Characters[size_t(o)];
        return Key16(c.OrderKey) + Key16(c.TextArea) * 10000000000ULL;
    });
    ShowStatusMessage("Recognising Chars ..");
    ShowProgressStep(0);
    ReadBoxes read(size_t(last) + 1);
    for (int start = first; start <= last;) {
        const int area = CharAt(start).TextArea;
        int end = start;
        while (end + 1 <= last && CharAt(end + 1).TextArea == area) ++end;
        int square = 0, wide = 0, tall = 0;
        for (int p = start; p <= end; ++p) {
            const ObjectBoxRecord& b = BoxAt(p);
            const int w = Width(b), h = Height(b);
            if (w <= 3 && h <= 3) continue;
            if (std::abs(w - h) <= 1)
                ++square;
            else if (w > h)
                ++wide;
            else
                ++tall;
        }
        double angle = 0.0;
        if (d.OcrRotation == -1)
            angle = wide > tall && wide >= square ? 900.0 : 0.0;
        else if (d.OcrRotation != 0)
            angle = (360 - d.OcrRotation) * 10.0;
        for (int p = start; p <= end; ++p) CharAt(p).Angle = angle;
        // An area lower than the smallest text a drawing holds (hatching, clusters of short
        // strokes) is never text: it is not read, so a drawing without text costs little more
        // than its labelling. Its objects stay unread in the table until the text is chosen: a
        // turned label's thin letters tell its wider ones from lone characters.
        int tallest = 0;
        for (int p = start; p <= end; ++p)
            tallest = std::max(tallest, angle == 900.0 || angle == 2700.0 ? Width(BoxAt(p)) : Height(BoxAt(p)));
        if (tallest < SmallestTextHeight()) {
            start = end + 1;
            continue;
        }
        RecogniseTextArea(dc, start, end, read);
        if (d.OcrQuiet == 0 && d.OcrRotation == -1 && angle == 900.0) {
            int doubtful = 0;
            for (int p = start; p <= end; ++p) doubtful += CharAt(p).Confidence <= 75 ? 1 : 0;
            if (doubtful >= 0.75 * (end - start + 1)) {
                for (int p = start; p <= end; ++p) CharAt(p).Angle = 2700.0;
                RecogniseTextArea(dc, start, end, read);
            }
        }
        CutDoubtfulPairs(dc, start, end, read);
        start = end + 1;
    }
    DropLinePieces(first, last);
    RecoverPointsOnLines(first, last);
    // The doubtful pairs cut during recognition added objects after the last.
    int end = TextStrings.RasterObjectLast;
    DropRejoinedPieces(first, &end);
    CorrectCharactersByContext(dc, first, end);
    return labelled;
}

int RecogniseCharacters(platform::gdi::DcHandle dc) {
    const int labelled = ReadRunCharacters(dc);
    if (labelled <= 0) return labelled;
    int end = TextStrings.RasterObjectLast;
    // Only what is text becomes characters and is masked: the rest is ink for the tracing.
    AcceptTextCharacters(Ocr.FirstRunObject, &end);
    // When the strings cannot be stored the characters are kept and shown as characters.
    auto& d = ApplicationDefaults;
    if (d.OcrDisplayMode == 1 && BuildTextStrings(dc) != 0) d.OcrDisplayMode = 0;
    ShowProgressStep(2);
    ShowProgressStep(0);
    return labelled;
}
