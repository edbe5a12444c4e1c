// The rules of context correction, over boxes turned into the reading frame of their text.
#include "recognition/ocr/context.h"

#include "core/raster/state.h"
#include "core/raster/view_rect.h"
#include "core/settings/state.h"
#include "recognition/ocr/state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

bool In(const char* set, uint8_t c) {
    return c != 0 && std::strchr(set, c) != nullptr;
}
constexpr const char* kCaseAlike = "cosuvwxzpyCOSUVWXZPY";
constexpr const char* kDescenders = "gjpqy";
constexpr const char* kXHeight = "acegijmnopqrsuvwxyz";
constexpr const char* kAscenders = "bdfhklt";
constexpr const char* kVowels = "aeiou";
constexpr const char* kNarrow = "1Iil Jjtf";
constexpr const char* kWide = "mwMW";
constexpr double kWiderThanDigits = 1.2, kBareBar = 0.12, kFlaggedOne = 0.2;
constexpr double kSpaceOfHeight = 0.5, kNarrowSpaceOfHeight = 0.6;

ObjectBoxRecord& Box(int pos) {
    return Ocr.ObjectBox[size_t(Ocr.Order[size_t(pos)])];
}
CharacterRecord& Chr(int pos) {
    return Ocr.Characters[size_t(Ocr.Order[size_t(pos)])];
}

void Rotate(int object, bool back) {
    const int W = int(WorkingRaster.BitMapInfo.bmiHeader.biWidth), H = int(RasterHeight());
    ObjectBoxRecord& b = Ocr.ObjectBox[size_t(object)];
    const ObjectBoxRecord o = b;
    switch (int(Ocr.Characters[size_t(object)].Angle)) {
    case 2700:
        b = back ? ObjectBoxRecord{W - 1 - o.bottom, o.left, W - 1 - o.top, o.right}
                 : ObjectBoxRecord{o.top, W - 1 - o.right, o.bottom, W - 1 - o.left};
        break;
    case 1800: b = {W - 1 - o.right, H - 1 - o.bottom, W - 1 - o.left, H - 1 - o.top}; break;
    case 900:
        b = back ? ObjectBoxRecord{o.top, H - 1 - o.right, o.bottom, H - 1 - o.left}
                 : ObjectBoxRecord{H - 1 - o.bottom, o.left, H - 1 - o.top, o.right};
        break;
    default: break;
    }
}

bool AlphaNumeric(uint8_t c) {
    return std::isalnum(c) != 0;
}
bool Ili(uint8_t c) {
    return c == 'I' || c == 'i' || c == 'l';
}

void MakeLower(CharacterRecord& c) {
    if (c.Char >= 'A' && c.Char <= 'Z') c.Char = uint8_t(c.Char + 32);
    c.Class = kClassLower;
}
void MakeUpper(CharacterRecord& c) {
    if (c.Char >= 'a' && c.Char <= 'z') c.Char = uint8_t(c.Char - 32);
    c.Class = kClassUpper;
}
void Set(CharacterRecord& c, uint8_t ch, uint8_t cls, uint8_t confidence = 99) {
    c.Char = ch, c.Class = cls, c.Confidence = confidence;
}

// The word factor of each line, by position from the pass's first: a sheet mixes faces, and a
// narrow face's factor must not decide the spaces of a wide face's lines.
std::vector<double> gWordFactors;
int gFirst = 0;
double& WordFactor(int pos) {
    return gWordFactors[size_t(pos - gFirst)];
}

void FinishLine(int start, int end) {
    const auto& d = ApplicationDefaults;
    std::stable_sort(Ocr.Order.begin() + start, Ocr.Order.begin() + end + 1,
                     [](int a, int b) { return Ocr.ObjectBox[size_t(a)].left < Ocr.ObjectBox[size_t(b)].left; });
    Chr(end).WordState = 1;
    const int limit = d.OcrRecognitionLimit;
    auto counts = [&](int p) {
        const CharacterRecord& c = Chr(p);
        return c.Confidence >= limit && AlphaNumeric(c.Char);
    };
    auto pairIli = [&](int p) {
        return Ili(Chr(p).Char) && ((p > start && Ili(Chr(p - 1).Char)) || (p < end && Ili(Chr(p + 1).Char)));
    };
    // A frame's side read as a bar stands in the line of the label it frames, far higher than its
    // letters: it must not set the line's height, nor its gaps the space width.
    std::vector<int> heights;
    for (int p = start; p <= end; ++p)
        if (counts(p)) heights.push_back(Box(p).bottom - Box(p).top + 1);
    int median = 0;
    if (!heights.empty()) {
        std::nth_element(heights.begin(), heights.begin() + std::ptrdiff_t(heights.size() / 2), heights.end());
        median = heights[heights.size() / 2];
    }
    auto framing = [&](int p) { return median > 0 && (Box(p).bottom - Box(p).top + 1) * 10 > median * 16 + 20; };
    int64_t sumH = 0, sumW = 0, n = 0;
    for (int p = start; p <= end; ++p) {
        if (!counts(p) || Chr(p).Char == '1' || pairIli(p) || framing(p)) continue;
        const int h = Box(p).bottom - Box(p).top + 1, w = Box(p).right - Box(p).left + 1;
        if (h < d.OcrMinCharSize || w > 2 * h) continue;
        sumH += h, sumW += w, ++n;
    }
    int avgH = n ? int(sumH / n) : d.OcrMaxCharSize;
    int avgW = n ? int(sumW / n) : int(d.OcrMaxCharSize * 0.65);
    avgH = std::max(avgH, 1);
    const double factor = double(avgW) / avgH <= 0.73 ? 1.75 : 2.5;
    for (int p = start; p <= end; ++p) WordFactor(p) = factor;
    int64_t gaps = 0, gapCount = 0;
    for (int p = start; p < end; ++p) {
        if (!counts(p) || !counts(p + 1) || (Ili(Chr(p).Char) && Ili(Chr(p + 1).Char)) || framing(p) ||
            framing(p + 1))
            continue;
        const ObjectBoxRecord &a = Box(p), &b = Box(p + 1);
        if (std::abs((a.left + a.right) / 2.0 - (b.left + b.right) / 2.0) > 1.5 * avgH) continue;
        int gap = b.left - a.right - 1;
        if (Chr(p).Char == '1' || Chr(p + 1).Char == '1') gap = std::min(gap, int(avgH * 0.35));
        if (gap > 2 && avgH > 3) gaps += gap, ++gapCount;
    }
    const int space = gapCount ? std::max(4, int(double(gaps) / gapCount * 1.1)) : std::max(4, int(avgH * 0.35));
    for (int p = start; p <= end; ++p) Chr(p).SpaceWidth = space, Chr(p).Height = avgH;
    Ocr.OcrSpaceWidth = space;
}

// A dot over a stem: their columns overlap, or miss by a pixel, as thinning leaves the dot of a
// thin face's i beside its stem.
bool OverDot(const ObjectBoxRecord& a, const ObjectBoxRecord& b) {
    return a.left <= b.right + 1 && b.left <= a.right + 1;
}

void FullStops(int s, int e) {
    int wordTop = Box(s).top, wordBottom = Box(s).bottom;
    for (int p = s; p <= e; ++p) wordTop = std::min(wordTop, Box(p).top), wordBottom = std::max(wordBottom, Box(p).bottom);
    const int middle = (wordTop + wordBottom) / 2;
    auto overlaps = OverDot;
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        const ObjectBoxRecord& b = Box(p);
        const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
        if (!((w <= 5 && h <= 5) || h < int(0.4 * c.Height))) continue;
        if (std::abs(b.top - wordTop) < std::abs(b.bottom - wordBottom) && b.bottom < middle) {
            Set(c, '.', kClassOther);
            bool merged = false;
            for (int q : {p + 1, p - 1}) {
                if (q < s || q > e || !overlaps(b, Box(q))) continue;
                CharacterRecord& o = Chr(q);
                const char* stems = q > p ? "1Il\\/)|t" : "1Il\\/|t";
                if (In(stems, o.Char)) {
                    Set(o, 'i', kClassLower, o.Confidence), c.Class = kClassNone, merged = true;
                } else if (o.Char == 'J') {
                    Set(o, 'j', kClassLower, o.Confidence), c.Class = kClassNone, merged = true;
                }
                if (merged) break;
            }
            if (!merged && h > w && h > 3) c.Char = '\'';
        } else {
            // A full stop of 300 dpi print is often a pixel or two higher than wide, and a round one
            // thins to a short upright stroke: a comma hangs below the line its neighbours stand on.
            int standBottom = -1;
            for (int q = s; q <= e; ++q) {
                const ObjectBoxRecord& o = Box(q);
                if (q != p && o.bottom - o.top + 1 >= int(0.4 * c.Height) && o.right - o.left + 1 > 0)
                    standBottom = std::max(standBottom, o.bottom);
            }
            const bool hangs = standBottom < 0 ? h * 2 >= w * 3 : b.bottom >= standBottom + 2;
            const bool comma = std::abs(b.bottom - wordBottom) <= 2 && h > w && h > 3 && hangs;
            Set(c, comma ? ',' : '.', kClassOther);
        }
    }
}

// A bar with a "<" standing right beside it, on the same foot, is a K (or k) whose arms do not
// meet its stem, as in faces like Andika ("K765" read "I<765"): the bar takes both boxes and the
// lower of the two confidences, the arms become a blank as the dot of an i does.
void DetachedArms(int s, int e) {
    for (int p = s; p < e; ++p) {
        CharacterRecord &bar = Chr(p), &arms = Chr(p + 1);
        if (!In("Il1|", bar.Char) || arms.Char != '<') continue;
        ObjectBoxRecord& b = Box(p);
        const ObjectBoxRecord& a = Box(p + 1);
        // Thinned, the arms stand off the stem's middle line by about a fifth of the height.
        const int h = b.bottom - b.top + 1, slack = std::max(2, h / 8), reach = std::max(2, int(0.3 * h));
        const int armsH = a.bottom - a.top + 1;
        if (a.left - b.right - 1 > reach || std::abs(a.bottom - b.bottom) > slack || armsH * 5 < h * 2 ||
            a.top < b.top - slack)
            continue;
        const bool capital = a.top <= b.top + slack;
        Set(bar, capital ? 'K' : 'k', capital ? kClassUpper : kClassLower, std::min(bar.Confidence, arms.Confidence));
        b.left = std::min(b.left, a.left), b.top = std::min(b.top, a.top);
        b.right = std::max(b.right, a.right), b.bottom = std::max(b.bottom, a.bottom);
        Set(arms, ' ', kClassNone, 0);
    }
}

void IAndJ(int s, int e) {
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Char != 'i' && c.Char != 'j') continue;
        bool dot = false;
        for (int q : {p - 1, p + 1})
            if (q >= s && q <= e && Chr(q).Char == '.' && OverDot(Box(q), Box(p)))
                dot = true;
        if (dot) continue;
        if (c.Char == 'i')
            Set(c, 'l', kClassLower, c.Confidence);
        else
            Set(c, 'J', kClassUpper, c.Confidence);
    }
}

int FirstSureDigit(int s, int e) {
    for (int p = s; p <= e; ++p)
        if (Chr(p).Class == kClassDigit && Chr(p).Confidence >= ApplicationDefaults.OcrRecognitionLimit) return p;
    return -1;
}

// Tabular digits share one width, and a round capital O is wider than any of them, where a zero
// is as wide as its neighbours: "O755" is a letter and a number.
bool WiderThanDigits(int pos, int s, int e) {
    int widest = 0;
    for (int p = s; p <= e; ++p) {
        const CharacterRecord& c = Chr(p);
        if (p == pos || c.Class != kClassDigit || c.Char == '1' || c.Char == '0' ||
            c.Confidence < ApplicationDefaults.OcrRecognitionLimit)
            continue;
        widest = std::max(widest, Box(p).right - Box(p).left + 1);
    }
    return widest > 0 && Box(pos).right - Box(pos).left + 1 >= kWiderThanDigits * widest;
}

// A wide O is a letter only ahead of the word's digits ("O755"): after a digit it is a zero of a
// face whose zero is rounder than its other digits ("200", "L950").
bool LeadingWideO(int pos, int s, int e) {
    return FirstSureDigit(s, pos - 1) < 0 && WiderThanDigits(pos, s, e);
}

// The sure ones of the pass, width and height: where a face's one carries a flag, a bare bar as
// high beside digits is the letter I ("I245"), not a one.
std::vector<std::pair<int, int>> gSureOnes;

bool BareBarBesideFlaggedOnes(int pos) {
    const ObjectBoxRecord& b = Box(pos);
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    if (w > std::max(2.0, kBareBar * h)) return false;
    int flagged = 0, bare = 0;
    for (const auto& [ow, oh] : gSureOnes) {
        if (std::abs(oh - h) > h / 5) continue;
        ++(ow >= kFlaggedOne * oh ? flagged : bare);
    }
    return flagged > 0 && bare == 0;
}

// A capital L less than a quarter as wide as high is no L (the shape check would doubt it): it is
// the stem of an l whose foot curls to the right, as in faces like Cantarell; the case rule then
// decides between l and I.
void FootedStems(int s, int e) {
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        const ObjectBoxRecord& b = Box(p);
        if (c.Char == 'L' && double(b.right - b.left) / std::max(1, b.bottom - b.top) < 0.25)
            Set(c, 'l', kClassLower, c.Confidence);
    }
}

// A g that stands as high as a sure digit beside it (or across a decimal point) is a nine whose
// tail curls like a g's ("L950" of B612 read "Lg50"); a g's own top is at the small letters'
// height. Settled before the case rule, which would take the g for a small letter's height.
void NinesReadAsG(int s, int e) {
    const int limit = ApplicationDefaults.OcrRecognitionLimit;
    // Not in a word of small letters, where an a read as a nine would make its g one ("Garage");
    // letters whose case or kind is in doubt (c, o, s..., the l that may be a one) do not count.
    for (int p = s; p <= e; ++p) {
        const CharacterRecord& c = Chr(p);
        if (c.Class == kClassLower && c.Confidence >= limit && !In("gl", c.Char) && !In(kCaseAlike, c.Char)) return;
    }
    auto digitBeside = [&](int p, int q) {
        if (q < s || q > e) return false;
        const CharacterRecord& d = Chr(q);
        const int h = Box(q).bottom - Box(q).top + 1;
        return d.Class == kClassDigit && d.Confidence >= limit &&
               std::abs(Box(p).top - Box(q).top) <= std::max(2, h / 8);
    };
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Char != 'g') continue;
        bool nine = false;
        for (int side : {-1, 1}) {
            const int q = p + side;
            nine = nine || digitBeside(p, q) || (q >= s && q <= e && In(".,", Chr(q).Char) && digitBeside(p, q + side));
        }
        if (nine) Set(c, '9', kClassDigit, c.Confidence);
    }
}

void Case(int s, int e) {
    const int limit = ApplicationDefaults.OcrRecognitionLimit;
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        if (In(kCaseAlike, c.Char) || c.Char == 'I' || c.Char == 'l' || c.Char == 'Q') c.Class = uint8_t(c.Class + 10);
    }
    bool upper = false, lower = false;
    int lowerRef = -1;
    for (int p = s + 1; p <= e; ++p) {
        const CharacterRecord& c = Chr(p);
        if (c.Confidence < limit) continue;
        if (c.Class == kClassUpper) upper = true;
        if (c.Class == kClassLower) lower = true, lowerRef = p;
    }
    CharacterRecord& a = Chr(s);
    const ObjectBoxRecord& ab = Box(s);
    if (a.Class > 10 && a.Class < 20) {
        a.Class = uint8_t(a.Class - 10);
        if (a.Char == 'l' || a.Char == 'I') {
            const bool vowelNext = s + 1 <= e && In(kVowels, Chr(s + 1).Char);
            const bool iTwoAfter = s + 2 <= e && Chr(s + 2).Char == 'i';
            if (iTwoAfter || vowelNext) {
                if (a.Char == 'I') Set(a, 'l', kClassLower, a.Confidence);
            } else if (a.Char == 'l') {
                Set(a, 'I', kClassUpper, a.Confidence);
            }
        } else {
            int xh = -1;
            for (int p = s + 1; p <= e && xh < 0; ++p) {
                const CharacterRecord& c = Chr(p);
                if (In(kXHeight, c.Char) && c.Class < 10 && c.Confidence >= limit) xh = p;
            }
            if (xh >= 0) {
                if (std::abs(ab.top - Box(xh).top) <= 2)
                    MakeLower(a);
                else
                    MakeUpper(a);
            } else if (lower) {
                if (ab.top > Box(lowerRef).top)
                    MakeLower(a);
                else
                    MakeUpper(a);
            } else if (upper) {
                MakeUpper(a);
            } else if (const int digit = FirstSureDigit(s + 1, e); digit >= 0) {
                // Digits stand as high as capitals: "V324" and "C12" are not "v324" and "c12",
                // which the net cannot tell apart from the shape alone.
                if (std::abs(ab.top - Box(digit).top) <= std::max(2, (Box(digit).bottom - Box(digit).top) / 8))
                    MakeUpper(a);
                else
                    MakeLower(a);
            }
        }
    }
    for (int p = s + 1; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Class <= 10 || c.Class >= 20) continue;
        if (upper && !lower) {
            if (c.Char == 'l') c.Char = 'I';
            MakeUpper(c);
        } else if (a.Class == kClassLower || lower) {
            if (c.Char == 'I') c.Char = 'l';
            if (c.Char == 'Q') c.Char = 'o';
            MakeLower(c);
        } else {
            c.Class = uint8_t(c.Class - 10);
            const bool digitNear = (p > s && Chr(p - 1).Class == kClassDigit) || (p < e && Chr(p + 1).Class == kClassDigit);
            if ((c.Char == 'l' || c.Char == 'I') && digitNear && !BareBarBesideFlaggedOnes(p))
                Set(c, '1', kClassDigit, c.Confidence);
            else if (c.Char >= 'A' && c.Char <= 'Z' && c.Char != 'Q' && Box(p).top > ab.top + 2)
                MakeLower(c);
        }
    }
    // A first object left ambiguous takes back its class.
    if (a.Class > 10 && a.Class < 20) a.Class = uint8_t(a.Class - 10);
}

// Zeros that stand as high as the word's sure small letters, well below its top, in a word with
// no other digit, are small o's: a face whose o is as round as its zero has "Door" read "D00r",
// and each zero, beside a capital or the other zero, would become a capital O ("DOOr").
void SmallZeros(int s, int e) {
    const int limit = ApplicationDefaults.OcrRecognitionLimit;
    int small = -1, wordTop = Box(s).top;
    for (int p = s; p <= e; ++p) {
        const CharacterRecord& c = Chr(p);
        wordTop = std::min(wordTop, Box(p).top);
        if (c.Class == kClassDigit && c.Char != '0') return;
        if (small < 0 && c.Class == kClassLower && c.Confidence >= limit && In(kXHeight, c.Char)) small = p;
    }
    if (small < 0) return;
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        const int top = Box(p).top;
        if (c.Char == '0' && std::abs(top - Box(small).top) <= 2 && top > wordTop + 2)
            Set(c, 'o', kClassLower, c.Confidence);
    }
}

void Digits(int s, int e) {
    auto cls = [&](int p) { return p >= s && p <= e ? Chr(p).Class : uint8_t(0); };
    SmallZeros(s, e);
    // A zero between two capitals is the letter O before its neighbours are looked at: the walk
    // below makes it an O only when it reaches it, and an I just before it has by then been made a
    // one for standing next to a digit ("SECTI0N" read "SECT1ON").
    for (int p = s + 1; p < e; ++p)
        if (Chr(p).Char == '0' && cls(p - 1) == kClassUpper && cls(p + 1) == kClassUpper)
            Set(Chr(p), 'O', kClassUpper, Chr(p).Confidence);
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        // Across a decimal point too: the "o" of "23.o" is the zero of a number.
        auto decimal = [&](int point, int digit) {
            return point >= s && point <= e && In(".,", Chr(point).Char) && cls(digit) == kClassDigit;
        };
        const bool digitNear =
            cls(p - 1) == kClassDigit || cls(p + 1) == kClassDigit || decimal(p - 1, p - 2) || decimal(p + 1, p + 2);
        if ((c.Char == 'O' || c.Char == '0') && digitNear && LeadingWideO(p, s, e)) {
            Set(c, 'O', kClassUpper, c.Confidence);
        } else if ((c.Char == 'O' || c.Char == 'o') && digitNear) {
            Set(c, '0', kClassDigit, c.Confidence);
            if (p > s && (Chr(p - 1).Char == 'O' || Chr(p - 1).Char == 'o') && !LeadingWideO(p - 1, s, e))
                Set(Chr(p - 1), '0', kClassDigit, Chr(p - 1).Confidence);
        } else if (c.Char == '0' && (cls(p - 1) == kClassUpper || cls(p + 1) == kClassUpper)) {
            Set(c, 'O', kClassUpper, c.Confidence);
        } else if (c.Char == '0' && !digitNear && (cls(p - 1) == kClassLower || cls(p + 1) == kClassLower) &&
                   FirstSureDigit(s, p - 1) < 0 && FirstSureDigit(p + 1, e) < 0) {
            // A zero among lower-case letters in a word without digits ("0ffice"): the letter,
            // small when it stands as high as the word's small letters, else (or first in a word
            // without them) a capital.
            int small = -1;
            for (int q = s; q <= e && small < 0; ++q)
                if (q != p && Chr(q).Class == kClassLower && In(kXHeight, Chr(q).Char)) small = q;
            const bool capital = small < 0 ? p == s : Box(p).top < Box(small).top - 2;
            if (capital)
                Set(c, 'O', kClassUpper, c.Confidence);
            else
                Set(c, 'o', kClassLower, c.Confidence);
        } else if (c.Char == 'I' && digitNear && !BareBarBesideFlaggedOnes(p)) {
            Set(c, '1', kClassDigit, c.Confidence);
        }
    }
}

void CapitalsAmongLower(int s, int e) {
    int counted = 0;
    for (int p = s; p <= e; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Class != kClassLower) continue;
        ++counted;
        if (!In(kCaseAlike, c.Char) || (p > s && Chr(p - 1).Char == 'M')) continue;
        const bool nextUpper = p < e && Chr(p + 1).Class == kClassUpper;
        const bool lastAlone = p == e && counted == 1 && e - s + 1 > 2;
        if (nextUpper || lastAlone) {
            MakeUpper(c);
            if (lastAlone) --counted;
        }
    }
}

bool Small(int pos) {
    const ObjectBoxRecord& b = Box(pos);
    const int w = b.right - b.left + 1, h = b.bottom - b.top + 1;
    return (w <= 5 && h <= 5) || h < int(0.4 * Chr(pos).Height);
}

void Words(int first, int last) {
    const int rules = ApplicationDefaults.OcrContextRules;
    int s = first;
    for (int p = first; p <= last; ++p) {
        bool ends = Chr(p).WordState == 1 || p == last;
        if (!ends) {
            // A one and a full stop stand narrow in a wide cell: the gap beside one counts half
            // again, and between two ones both cells widen it ("111", "904.27").
            const int ones = (Chr(p).Char == '1') + (Chr(p + 1).Char == '1');
            const bool one = ones > 0;
            const bool mark = Small(p) || Small(p + 1);
            // Two ones, or two letters that are bars ("il" of "Detail"); a letter's bar beside a
            // one is more often a word's end before a number ("Detail 179").
            const bool bars = ones == 2 || (Ili(Chr(p).Char) && Ili(Chr(p + 1).Char));
            const double f = WordFactor(p) * (bars ? 2.25 : one || mark ? 1.5 : 1.0);
            const int raw = Box(p + 1).left - Box(p).right;
            const double gap = double(raw) / std::max(1, Chr(p).SpaceWidth);
            // A line of wide letters with open sides (T, L, C) measures a large mean gap, and the
            // space before a number is then below the factor; a gap of half the line's height is
            // more than any two letters of a word leave between them, thinned or not. Not so in a
            // number, whose digits stand in cells of one width: a one's cell leaves that much.
            // There the space width alone tells ("1 81.77" of a face with a wide-cell one).
            const bool narrow = one || In(kNarrow, Chr(p).Char) || In(kNarrow, Chr(p + 1).Char);
            const bool letters = AlphaNumeric(Chr(p).Char) && AlphaNumeric(Chr(p + 1).Char);
            const double spaceOfHeight = (narrow ? kNarrowSpaceOfHeight : kSpaceOfHeight) * (bars ? 1.5 : 1.0);
            const bool digits = std::isdigit(Chr(p).Char) && std::isdigit(Chr(p + 1).Char);
            ends = gap > f || (letters && !digits && raw >= spaceOfHeight * Chr(p).Height && gap >= 1.5);
        }
        if (!ends) continue;
        if (Chr(p).WordState == 0 && p != last) Chr(p).WordState = 2;
        if (rules == 1) {
            DetachedArms(s, p);
            FullStops(s, p);
            IAndJ(s, p);
            FootedStems(s, p);
            NinesReadAsG(s, p);
            Case(s, p);
            Digits(s, p);
        }
        CapitalsAmongLower(s, p);
        s = p + 1;
    }
}

void SmallMarks(int first, int last) {
    for (int p = first; p <= last; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Class == 0 || In(":.,", c.Char)) continue;
        const ObjectBoxRecord& b = Box(p);
        const int h = b.bottom - b.top + 1;
        if (h * 2.5 > c.Height) continue;
        int refH = h, refBottom = b.bottom;
        for (int q : {p - 1, p + 1}) {
            if (q < first || q > last || Chr(q).Class == kClassOther) continue;
            const ObjectBoxRecord& o = Box(q);
            if (o.top > b.bottom || b.top > o.bottom) continue;
            refH = std::max(refH, o.bottom - o.top + 1), refBottom = o.bottom;
        }
        if (double(h) / refH <= 0.5 && b.top >= refBottom - refH / 2) Set(c, h < 3 ? '.' : ',', kClassOther);
    }
}

void MarkPairs(int first, int last) {
    auto overlapX = [](const ObjectBoxRecord& a, const ObjectBoxRecord& b) { return a.left <= b.right && b.left <= a.right; };
    for (int p = first; p <= last; ++p) {
        CharacterRecord& c = Chr(p);
        if (c.Class != kClassOther) continue;
        if (c.Char == '.') {
            if (p < last && overlapX(Box(p), Box(p + 1))) {
                CharacterRecord& n = Chr(p + 1);
                if (n.Char == '.' || n.Char == ',') {
                    Set(n, n.Char == '.' ? ':' : ';', kClassOther);
                }
                Set(c, ' ', kClassNone, 0);
            } else if (p > first && overlapX(Box(p), Box(p - 1))) {
                CharacterRecord& v = Chr(p - 1);
                if (v.Char == '.' || v.Char == ',') {
                    Set(c, v.Char == '.' ? ':' : ';', kClassOther);
                    Set(v, ' ', kClassNone, 0);
                } else {
                    Set(c, ' ', kClassNone, 0);
                }
            }
        } else if (c.Char == '\'' && p < last && Chr(p + 1).Char == '\'') {
            const int gap = Box(p + 1).left - Box(p).right - 1;
            const int hmax = std::max(Box(p).bottom - Box(p).top, Box(p + 1).bottom - Box(p + 1).top) + 1;
            if (gap <= hmax) Set(c, '"', kClassOther), Set(Chr(p + 1), ' ', kClassNone, 0);
        }
    }
}

void HeightsAndShapes(int first, int last) {
    for (int s = first; s <= last;) {
        int e = s;
        while (e < last && Chr(e).WordState == 0 && Chr(e + 1).TextArea == Chr(s).TextArea) ++e;
        double hs = 0, bs = 0;
        int n = 0;
        ObjectBoxRecord wb = Box(s);
        for (int p = s; p <= e; ++p) {
            const CharacterRecord& c = Chr(p);
            const ObjectBoxRecord& b = Box(p);
            if (!(p == s && (c.Char == '(' || c.Char == ')')))
                wb.top = std::min(wb.top, b.top), wb.bottom = std::max(wb.bottom, b.bottom);
            if (c.Class < 1 || c.Class > 3) continue;
            const int h = b.bottom - b.top;
            const int v = int(h * 0.33 + 0.9);
            const bool plainLower = c.Class == kClassLower && !In(kAscenders, c.Char) && !In(kDescenders, c.Char);
            hs += h + (plainLower ? 2 * v : v);
            bs += b.bottom + (In(kDescenders, c.Char) ? 0 : v);
            ++n;
        }
        const double height = n ? int(hs / n + 0.9) : wb.bottom - wb.top;
        const int base = n ? int(bs / n + 0.9) : wb.bottom;
        for (int p = s; p <= e; ++p) Chr(p).Height = height, Chr(p).BaseLine = base;
        s = e + 1;
    }
    for (int p = first; p <= last; ++p) {
        CharacterRecord& c = Chr(p);
        const ObjectBoxRecord& b = Box(p);
        if (b.bottom - b.top < 2 && b.right - b.left + 1 > 4 && c.Class != kClassDiscarded) {
            Set(c, c.BaseLine - b.top < 3 ? '_' : '-', kClassOther);
            continue;
        }
        if (c.Class < 1 || c.Class > 3) continue;
        const double r = double(b.right - b.left) / std::max(1, b.bottom - b.top);
        const bool narrow = In(kNarrow, c.Char), wide = In(kWide, c.Char);
        if ((r < 0.25 && !narrow) || (r > 0.9 && narrow) || (r > 1.5 && r < 2.5 && !wide) || r >= 2.5) c.Confidence = 0;
    }
}

} // namespace

void CorrectCharactersByContext(platform::gdi::DcHandle, int first, int last) {
    if (last < first) return;
    const auto& d = ApplicationDefaults;
    gFirst = first;
    gWordFactors.assign(size_t(last - first + 1), 2.5);
    const int H = d.OcrWorkingMaxCharSize2;
    for (int p = first; p <= last; ++p) Rotate(Ocr.Order[size_t(p)], false);
    gSureOnes.clear();
    for (int p = first; p <= last; ++p) {
        const CharacterRecord& c = Chr(p);
        const ObjectBoxRecord& b = Box(p);
        if (c.Char == '1' && c.Confidence >= d.OcrRecognitionLimit)
            gSureOnes.push_back({b.right - b.left + 1, b.bottom - b.top + 1});
    }
    auto key16 = [](int64_t v) { return uint64_t(v) & 0xFFFF; };
    std::stable_sort(Ocr.Order.begin() + first, Ocr.Order.begin() + last + 1, [&](int a, int b) {
        const ObjectBoxRecord &x = Ocr.ObjectBox[size_t(a)], &y = Ocr.ObjectBox[size_t(b)];
        return key16(x.top) * 10000000000ULL + key16(x.left) < key16(y.top) * 10000000000ULL + key16(y.left);
    });
    for (int p = first; p <= last; ++p) Chr(p).OrderKey = p, Chr(p).WordState = 0;
    std::stable_sort(Ocr.Order.begin() + first, Ocr.Order.begin() + last + 1, [&](int a, int b) {
        const CharacterRecord &x = Ocr.Characters[size_t(a)], &y = Ocr.Characters[size_t(b)];
        return key16(x.TextArea) * 10000000000ULL + key16(x.OrderKey) <
               key16(y.TextArea) * 10000000000ULL + key16(y.OrderKey);
    });
    // Lines.
    for (int s = first; s <= last;) {
        int top = Box(s).top, bottom = Box(s).bottom;
        bool descender = In(kDescenders, Chr(s).Char);
        int e = s;
        while (e + 1 <= last && Chr(e + 1).TextArea == Chr(s).TextArea) {
            const ObjectBoxRecord& n = Box(e + 1);
            if (n.top > bottom + 2 || n.bottom < top - 2) break;
            const int newTop = std::min(top, n.top), newBottom = std::max(bottom, n.bottom);
            const bool withDescender = descender || In(kDescenders, Chr(e + 1).Char);
            if (newBottom - newTop + 1 > (withDescender ? H + H / 5 : H + H / 3)) break;
            top = newTop, bottom = newBottom, descender = withDescender;
            ++e;
        }
        FinishLine(s, e);
        s = e + 1;
    }
    for (int p = first; p <= last; ++p) {
        CharacterRecord& c = Chr(p);
        c.OrderKey = p;
        if (c.Char == 'i') Set(c, 'I', kClassUpper);
        if (c.Char == 'j') Set(c, 'J', kClassUpper);
    }
    Words(first, last);
    SmallMarks(first, last);
    MarkPairs(first, last);
    HeightsAndShapes(first, last);
    const int W = int(WorkingRaster.BitMapInfo.bmiHeader.biWidth), HI = int(RasterHeight());
    for (int p = first; p <= last; ++p) {
        const int object = Ocr.Order[size_t(p)];
        Rotate(object, true);
        CharacterRecord& c = Ocr.Characters[size_t(object)];
        if (int(c.Angle) == 2700) c.BaseLine = W - 1 - c.BaseLine;
        if (int(c.Angle) == 1800) c.BaseLine = HI - 1 - c.BaseLine;
    }
}
