// Ring gathering, hole joining and the SOLID triangulation of filled polygons.
#include "vector_formats/solid_polygons.h"

#include "core/geometry/intersections.h"
#include "core/geometry/primitives.h"
#include "core/geometry/triangulation.h"
#include "core/vector_store/vector_record.h"
#include "services/services.h"
#include "vector_formats/dxf_common.h"
#include "vector_formats/dxf_output.h"
#include "vector_formats/export_scale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Turns the records of a filled polygon into outlines, and an outline into DXF SOLID entities.
// CombinePolyPolygon gathers the rings and either joins the holes to the outer ring through thin
// slits, leaving one outline in PolygonX/PolygonY, or hands the rings over in SeparateRings.
// WriteDxfSolidPolygon starts from PolygonX/PolygonY, so after a result of 2 or more the caller
// has to load a ring there before each call. It thins the outline, splits it where it crosses
// itself, triangulates the loops and writes the result last. The global SolidPolygons carries the
// data between the two steps.
SolidPolygonState SolidPolygons;

namespace {

// The area is filled in when there are two or more rings; its sign gives the ring's direction.
struct Ring {
    std::vector<PointD> points;
    double area = 0.0;
};

// Shoelace sum: (0,0), (1,0), (1,1), (0,1) gives +1, the same points backwards -1. An empty ring
// gives 0.
double SignedArea(const std::vector<PointD>& p) {
    double a = 0.0;
    for (size_t i = 0, n = p.size(); i < n; ++i) {
        const PointD& u = p[i];
        const PointD& v = p[(i + 1) % n];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5;
}

// Even-odd count of the edges crossed by a ray from q towards +x. Each edge includes its lower end
// but not its upper one, so a vertex at the ray's height is not counted twice, and a horizontal
// edge never reaches the division.
bool InsideRing(const std::vector<PointD>& ring, const PointD& q) {
    bool inside = false;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const PointD& a = ring[i];
        const PointD& b = ring[(i + 1) % n];
        if ((a.y <= q.y && q.y < b.y) || (b.y <= q.y && q.y < a.y)) {
            if (q.x < a.x + (q.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
        }
    }
    return inside;
}

// A bridge from a vertex of an already joined ring (target) to a vertex of a hole.
struct Bridge {
    // Indices into the ring list and into each ring's points, so rings must not be reversed or
    // reordered once bridges exist.
    int targetRing = -1, targetVertex = -1, hole = -1, holeVertex = -1;
};

// Declared ahead because AppendVertex and AppendJoined call each other. The recursion ends because
// each hole hangs on exactly one bridge, which leads back to the outer ring.
void AppendJoined(const std::vector<Ring>& rings, const std::vector<Bridge>& bridges, int ring,
                  int fromVertex, std::vector<PointD>& out);

// Appends a vertex, then every hole bridged to it, each through its slit.
void AppendVertex(const std::vector<Ring>& rings, const std::vector<Bridge>& bridges, int ring, int vertex,
                  std::vector<PointD>& out) {
    const PointD t = rings[static_cast<size_t>(ring)].points[static_cast<size_t>(vertex)];
    out.push_back(t);
    for (const Bridge& b : bridges) {
        if (b.targetRing != ring || b.targetVertex != vertex) continue;
        const PointD h = rings[static_cast<size_t>(b.hole)].points[static_cast<size_t>(b.holeVertex)];
        // Writes the whole hole starting at h, with the holes bridged to it in turn, but does not
        // repeat h at the end; the offset point below closes it.
        AppendJoined(rings, bridges, b.hole, b.holeVertex, out);
        // The slit's second side runs 0.0001 beside the bridge, back to the target.
        double rx = t.x, ry = t.y;
        // The quarter turn of the target about h gives the direction square to the bridge, which
        // is then shortened to 0.0001. For h (10,0) and t (0,0) the way back runs 0.0001 beside
        // the x axis, so the two sides of the slit neither coincide nor cross.
        RotatePointAbout(h.x, h.y, &rx, &ry, -90.0);
        const double len = std::hypot(rx - h.x, ry - h.y);
        // When h and t coincide there is no direction to take, and the slit gets no width.
        const PointD o =
            len > 0 ? PointD{h.x + 0.0001 * (rx - h.x) / len, h.y + 0.0001 * (ry - h.y) / len} : h;
        out.push_back(o);
        out.push_back({t.x + (o.x - h.x), t.y + (o.y - h.y)});
    }
}

void AppendJoined(const std::vector<Ring>& rings, const std::vector<Bridge>& bridges, int ring,
                  int fromVertex, std::vector<PointD>& out) {
    // Goes once round the ring from fromVertex: four points from vertex 2 come out as 2, 3, 0, 1.
    const int n = static_cast<int>(rings[static_cast<size_t>(ring)].points.size());
    for (int k = 0; k < n; ++k)
        AppendVertex(rings, bridges, ring, (fromVertex + k) % n, out);
}

// Sets both arrays to exactly the outline's length, so no vertices of an earlier polygon stay
// behind for WriteDxfSolidPolygon to read.
void LoadOutline(const std::vector<PointD>& points) {
    SolidPolygons.PolygonX.resize(points.size());
    SolidPolygons.PolygonY.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SolidPolygons.PolygonX[i] = points[i].x;
        SolidPolygons.PolygonY[i] = points[i].y;
    }
}

// Twice the signed area of the triangle o, a, b: 0 when the three are in line, otherwise the sign
// tells on which side of o-a the point b lies.
double Cross(const PointD& o, const PointD& a, const PointD& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// 1 when edges a-b and c-d meet anywhere (crossing, touching or overlapping).
bool EdgesMeet(const PointD& a, const PointD& b, const PointD& c, const PointD& d) {
    // Opposite strict signs on both edges mean a true crossing. A value of exactly 0 means an end
    // in line with the other edge, and then the box test is enough to tell whether it lies on that
    // edge.
    const double d1 = Cross(c, d, a), d2 = Cross(c, d, b), d3 = Cross(a, b, c), d4 = Cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    auto on = [](const PointD& p, const PointD& q, const PointD& r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) && std::min(p.y, q.y) <= r.y &&
               r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && on(c, d, a)) || (d2 == 0 && on(c, d, b)) || (d3 == 0 && on(a, b, c)) ||
           (d4 == 0 && on(a, b, d));
}

// Counts pairs of non-neighbouring edges that meet; stops past limit.
int CountContacts(const std::vector<PointD>& p, int limit) {
    // Neighbouring edges always share a vertex, so j starts two further on, and the first and last
    // edges are skipped as neighbours too. With four vertices that leaves the pairs 0-2 and 1-3.
    const int n = static_cast<int>(p.size());
    int contacts = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (EdgesMeet(p[static_cast<size_t>(i)], p[static_cast<size_t>((i + 1) % n)],
                          p[static_cast<size_t>(j)], p[static_cast<size_t>((j + 1) % n)]) &&
                ++contacts > limit)
                return contacts;
        }
    }
    return contacts;
}

// Writes the corners in the order given; the caller must already have put them in the crossed
// order that SOLID uses. The transform is applied here, so everything before this works in drawing
// coordinates.
void WriteSolid(DxfOutput& out, const ExportTransform& tf, const std::string& layerText, const PointD& a,
                const PointD& b, const PointD& c, const PointD& d) {
    out.Pair(" 0", "SOLID");
    out.Line(" 8");
    out.Raw(layerText);
    const PointD corners[4] = {a, b, c, d};
    static const char* const kX[] = {" 10", " 11", " 12", " 13"};
    static const char* const kY[] = {" 20", " 21", " 22", " 23"};
    for (int i = 0; i < 4; ++i) {
        out.RealPair(kX[i], tf.X(corners[i].x));
        out.RealPair(kY[i], tf.Y(corners[i].y));
    }
}

// Splits an outline that crosses itself at its crossing points into loops that do not; the fill of
// a figure eight is its two loops. 1 (and a log entry) with more than 40 crossings.
int UntwistOutline(const std::vector<PointD>& p, std::vector<std::vector<PointD>>& loops) {
    const int n = static_cast<int>(p.size());
    struct Crossing {
        double along;
        PointD at;
    };
    // The crossings on each edge, with "along" as the fraction of the way from the edge's first
    // vertex, so they can be sorted into walking order.
    std::vector<std::vector<Crossing>> onEdge(static_cast<size_t>(n));
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const PointD& a = p[static_cast<size_t>(i)];
        const PointD& b = p[static_cast<size_t>((i + 1) % n)];
        for (int j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const PointD& c = p[static_cast<size_t>(j)];
            const PointD& d = p[static_cast<size_t>((j + 1) % n)];
            // Solves for the meeting point as fractions of both edges. For (0,0)-(2,2) and
            // (2,0)-(0,2), den is 8 and na and nb are 4, so both fractions are 0.5 and the point
            // is (1,1). Parallel edges have den 0 and no single meeting point.
            const double den = (d.y - c.y) * (b.x - a.x) - (d.x - c.x) * (b.y - a.y);
            const double na = (d.x - c.x) * (a.y - c.y) - (d.y - c.y) * (a.x - c.x);
            const double nb = (b.x - a.x) * (a.y - c.y) - (b.y - a.y) * (a.x - c.x);
            if (den == 0) continue;
            const double ua = na / den, ub = nb / den;
            // Crossings strictly inside both edges are split here. Touching ends and overlaps are
            // left for the CountContacts check in WriteDxfSolidPolygon, which refuses the polygon
            // if they remain.
            if (!(ua > 0 && ua < 1 && ub > 0 && ub < 1)) continue;
            if (++crossings > 40) {
                LogSolidProblem("Stage2 - POLYGON HAS TOO MANY CROSS-OVERS\n%s\n");
                return 1;
            }
            // One point for both edges, so the two copies are exactly equal.
            const PointD at{a.x + ua * (b.x - a.x), a.y + ua * (b.y - a.y)};
            onEdge[static_cast<size_t>(i)].push_back({ua, at});
            onEdge[static_cast<size_t>(j)].push_back({ub, at});
        }
    }
    if (crossings == 0) {
        loops.push_back(p);
        return 0;
    }
    LogSolidProblem("Stage4 - POLYGON PROBLEMS - Attempting to Rationalize\n%s\n");
    std::vector<PointD> walk;
    // Lists the outline again with each crossing inserted between the ends of its edge. Every
    // crossing appears twice, once for each edge.
    for (int i = 0; i < n; ++i) {
        walk.push_back(p[static_cast<size_t>(i)]);
        auto& list = onEdge[static_cast<size_t>(i)];
        std::sort(list.begin(), list.end(),
                  [](const Crossing& l, const Crossing& r) { return l.along < r.along; });
        for (const Crossing& c : list)
            walk.push_back(c.at);
    }
    // Walking the outline, a point met again closes the loop since its first visit.
    std::vector<PointD> path;
    // With crossing X at (1,1), the outline (0,0), (2,2), (2,0), (0,2) is walked as (0,0), X,
    // (2,2), (2,0), X, (0,2). The second X closes the loop X, (2,2), (2,0); what is left, (0,0),
    // X, (0,2), is the other loop. The comparison must be exact, which is why both edges store the
    // same point.
    for (const PointD& v : walk) {
        auto same = [&](const PointD& q) { return q.x == v.x && q.y == v.y; };
        auto it = std::find_if(path.begin(), path.end(), same);
        if (it != path.end()) {
            std::vector<PointD> loop(it, path.end());
            if (loop.size() >= 3) loops.push_back(std::move(loop));
            // The meeting point itself stays on the path, because the rest of the outline
            // continues from it.
            path.erase(it + 1, path.end());
        } else {
            path.push_back(v);
        }
    }
    if (path.size() >= 3) loops.push_back(std::move(path));
    return 0;
}

// The SOLIDs of one simple loop, as corner quadruples in the order they are written. 0, or -1
// when the loop has no area to fill.
int TriangulateLoop(std::vector<PointD>& p, std::vector<std::array<PointD, 4>>& solids) {
    // May reverse the caller's loop, since the triangulation is given a contour of positive area.
    if (p.size() < 3) return -1;
    if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
    const int n = static_cast<int>(p.size());
    // The triangulation numbers its vertices from 1, so slot 0 is unused and slot n + 1 repeats
    // the first vertex.
    std::vector<double> x(static_cast<size_t>(n) + 2), y(static_cast<size_t>(n) + 2);
    for (int i = 0; i < n; ++i) {
        x[static_cast<size_t>(i) + 1] = p[static_cast<size_t>(i)].x;
        y[static_cast<size_t>(i) + 1] = p[static_cast<size_t>(i)].y;
    }
    x[static_cast<size_t>(n) + 1] = p[0].x, y[static_cast<size_t>(n) + 1] = p[0].y;
    std::vector<std::array<int, 3>> triangles(static_cast<size_t>(TriangleCountFor(n, 1)) + 1);
    int perContour = n;
    const int t =
        TriangulatePolygon(1, &perContour, x.data(), y.data(), reinterpret_cast<int(*)[3]>(triangles.data()));
    if (t <= 0) return -1;
    auto vertex = [&](int number) {
        return PointD{x[static_cast<size_t>(number)], y[static_cast<size_t>(number)]};
    };
    // Pairs of triangles sharing an inner edge become one quadrilateral.
    auto boundary = [&](int a, int b) { return b == a % n + 1; };
    // -1 marks a triangle without a partner. Each triangle joins at most one pair, with the first
    // free later triangle found across one of its edges; earlier ones need no second look, as they
    // have already searched.
    std::vector<int> partner(static_cast<size_t>(t), -1), sharedEdge(static_cast<size_t>(t), -1);
    for (int i = 0; i < t; ++i) {
        if (partner[static_cast<size_t>(i)] >= 0) continue;
        const auto& ti = triangles[static_cast<size_t>(i)];
        for (int e = 0; e < 3 && partner[static_cast<size_t>(i)] < 0; ++e) {
            const int a = ti[static_cast<size_t>(e)], b = ti[static_cast<size_t>((e + 1) % 3)];
            if (boundary(a, b)) continue;
            for (int u = i + 1; u < t && partner[static_cast<size_t>(i)] < 0; ++u) {
                if (partner[static_cast<size_t>(u)] >= 0) continue;
                const auto& tu = triangles[static_cast<size_t>(u)];
                for (int f = 0; f < 3; ++f) {
                    const int c = tu[static_cast<size_t>(f)], d = tu[static_cast<size_t>((f + 1) % 3)];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        partner[static_cast<size_t>(i)] = u, sharedEdge[static_cast<size_t>(i)] = e;
                        partner[static_cast<size_t>(u)] = i, sharedEdge[static_cast<size_t>(u)] = f;
                        break;
                    }
                }
            }
        }
    }
    for (int i = 0; i < t; ++i) {
        const auto& ti = triangles[static_cast<size_t>(i)];
        const int u = partner[static_cast<size_t>(i)];
        if (u < 0) {
            // A triangle without a partner is a SOLID whose fourth corner repeats its third.
            solids.push_back({vertex(ti[0]), vertex(ti[1]), vertex(ti[2]), vertex(ti[2])});
            continue;
        }
        if (u < i) continue; // written with its lower partner
        const int e = sharedEdge[static_cast<size_t>(i)];
        // a and c are the ends of the shared edge, b and d the corners on either side of it.
        // Triangles 1,2,3 and 1,3,4 share 3-1, so a = 3, c = 1, b = 2 and d = 4; they are written
        // 3, 2, 4, 1 and filled round 3, 2, 1, 4.
        const int a = ti[static_cast<size_t>(e)], c = ti[static_cast<size_t>((e + 1) % 3)];
        const int b = ti[static_cast<size_t>((e + 2) % 3)];
        const auto& tu = triangles[static_cast<size_t>(u)];
        int d = tu[0];
        for (int k = 0; k < 3; ++k)
            if (tu[static_cast<size_t>(k)] != a && tu[static_cast<size_t>(k)] != c)
                d = tu[static_cast<size_t>(k)];
        // DXF fills a SOLID through its first, second, fourth and third corner: A, B, C, D.
        solids.push_back({vertex(a), vertex(b), vertex(d), vertex(c)});
    }
    return 0;
}

} // namespace

// The text is itself the printf format and gets one string argument, so it must hold one %s and no
// other conversion. Without an open log the call does nothing.
void LogSolidProblem(const char* text) {
    if (SolidPolygons.SolidLog == nullptr) return;
    std::fprintf(SolidPolygons.SolidLog, text, Shell.MessageBuffer.c_str());
    std::fflush(SolidPolygons.SolidLog);
}

int CombinePolyPolygon(RecordCursor& cursor, const VectorRecord& first) {
    std::vector<Ring> rings;
    int vertices = 0;
    // Takes one record into the rings and returns false when a limit is reached. Records of
    // negative type are passed over, as are those after the first whose two ends coincide. The
    // limits leave room for 15999 vertices and 510 rings.
    auto take = [&](const VectorRecord& r, bool isFirst) {
        if (r.type < 0) return true;
        if (!isFirst && r.x1 == r.x2 && r.y1 == r.y2) return true;
        if (vertices >= kSolidVertexLimit) return false;
        if (isFirst || r.polyPieces >= 1 || rings.empty()) {
            if (static_cast<int>(rings.size()) + 1 >= kSolidRingLimit) return false;
            rings.emplace_back();
        }
        // The start point is enough: a record's end is the next one's start, and the last edge of
        // a ring is implied.
        rings.back().points.push_back({r.x1, r.y1});
        ++vertices;
        return true;
    };
    bool withinLimits = take(first, true);
    VectorRecord r;
    // Goes on reading after a limit is reached, so the cursor still ends up behind the whole group
    // and the caller does not meet its remaining records as new polygons.
    while (cursor.Peek(r) && std::abs(r.type) == kVectorPolygonSolid && r.part == 2) {
        cursor.Next(r);
        if (withinLimits) withinLimits = take(r, false);
    }
    if (!withinLimits) return 0;
    rings.erase(
        std::remove_if(rings.begin(), rings.end(), [](const Ring& ring) { return ring.points.empty(); }),
        rings.end());
    if (rings.empty()) return 0;
    if (rings.size() == 1) {
        LoadOutline(rings[0].points);
        return 1;
    }
    ShowStatusMessage("Start CombinePolyPolygon()");
    // The ring with the largest area, whatever its direction, is taken as the outer one; the first
    // wins a tie.
    size_t outer = 0;
    for (size_t i = 0; i < rings.size(); ++i) {
        rings[i].area = SignedArea(rings[i].points);
        if (std::fabs(rings[i].area) > std::fabs(rings[outer].area)) outer = i;
    }
    bool allInside = true;
    for (size_t i = 0; i < rings.size() && allInside; ++i) {
        if (i == outer) continue;
        // A single vertex outside the largest ring is enough to keep the rings separate.
        for (const PointD& p : rings[i].points)
            if (!InsideRing(rings[outer].points, p)) {
                allInside = false;
                break;
            }
    }
    if (!allInside) {
        // PolygonX/PolygonY are not touched on this path, and the rings keep the direction they
        // were read in.
        SolidPolygons.SeparateRings.clear();
        for (const Ring& ring : rings)
            SolidPolygons.SeparateRings.push_back(ring.points);
        ShowStatusMessage("");
        return static_cast<int>(rings.size());
    }
    // The outer ring runs with positive area, every hole the other way.
    for (size_t i = 0; i < rings.size(); ++i) {
        // Opposite directions make the joined outline one consistent boundary, where the holes
        // subtract from the area: an outer 100 and a hole of 4 sum to about 96. This has to come
        // before the bridging, which stores vertex numbers.
        const bool reverse = i == outer ? rings[i].area < 0 : rings[i].area > 0;
        if (reverse) std::reverse(rings[i].points.begin(), rings[i].points.end());
    }
    // Each hole is bridged to the nearest vertex of a ring already joined, starting from the
    // outer ring, so every hole is reached and no two holes depend on each other.
    std::vector<bool> joined(rings.size(), false);
    joined[outer] = true;
    std::vector<Bridge> bridges;
    // Each round joins one hole, the one with the shortest distance between one of its vertices
    // and a vertex of the joined rings. That hole can then be the target of later bridges.
    for (size_t round = 1; round < rings.size(); ++round) {
        Bridge best;
        double bestDistance = std::numeric_limits<double>::max();
        for (size_t k = 0; k < rings.size(); ++k) {
            if (joined[k]) continue;
            for (size_t p = 0; p < rings[k].points.size(); ++p) {
                for (size_t j = 0; j < rings.size(); ++j) {
                    if (!joined[j]) continue;
                    for (size_t q = 0; q < rings[j].points.size(); ++q) {
                        const double d = GetPointDistance(&rings[k].points[p], &rings[j].points[q]);
                        if (d < bestDistance) {
                            bestDistance = d;
                            best = {static_cast<int>(j), static_cast<int>(q), static_cast<int>(k),
                                    static_cast<int>(p)};
                        }
                    }
                }
            }
        }
        joined[static_cast<size_t>(best.hole)] = true;
        bridges.push_back(best);
    }
    ShowStatusMessage("Start RecursePolyJoin()");
    std::vector<PointD> outline;
    // The outline has the vertices of all rings and two more for each bridge: a square with one
    // square hole gives 4 + 4 + 2 = 10.
    AppendJoined(rings, bridges, static_cast<int>(outer), 0, outline);
    ShowStatusMessage("End RecursePolyJoin()");
    ShowStatusMessage("");
    if (outline.size() < 4) return 0;
    LoadOutline(outline);
    return 1;
}

// Reads the outline from the global arrays. For more than four vertices, *count comes back as the
// number left after thinning; the shorter case leaves it as it was.
int WriteDxfSolidPolygon(DxfOutput& out, const ExportTransform& tf, int* count,
                         const std::string& layerText) {
    std::vector<PointD> p;
    // Guards against a count larger than the arrays hold.
    const int n0 = std::min<int>(*count, static_cast<int>(SolidPolygons.PolygonX.size()));
    for (int i = 0; i < n0; ++i)
        p.push_back(
            {SolidPolygons.PolygonX[static_cast<size_t>(i)], SolidPolygons.PolygonY[static_cast<size_t>(i)]});
    if (p.size() < 3) return -1;
    if (p.size() <= 4) {
        // Swaps the last two corners into SOLID order: four vertices go out as 0, 1, 3, 2, three
        // as 0, 1, 2, 2.
        const PointD& fourth = p.size() == 4 ? p[3] : p[2];
        WriteSolid(out, tf, layerText, p[0], p[1], fourth, p[2]);
        return 0;
    }
    // Vertices in line with their neighbours add nothing to the outline; vertex 0 always stays.
    {
        std::vector<PointD> kept{p[0]};
        for (size_t i = 1; i < p.size(); ++i) {
            const PointD& prev = p[i - 1];
            const PointD& next = p[(i + 1) % p.size()];
            PointD foot;
            (void)ProjectPointOnLine(p[i], prev, next, &foot);
            // Drops a vertex closer than 0.001 to the line through its neighbours, in units before
            // the export transform: (5, 0.0005) between (0,0) and (10,0) goes.
            if (GetPointDistance(&p[i], &foot) >= 0.001) kept.push_back(p[i]);
        }
        p.swap(kept);
        if (p.size() < 3) return -1;
    }
    // Consecutive equal vertices are one.
    {
        std::vector<PointD> kept;
        for (const PointD& v : p)
            if (kept.empty() || kept.back().x != v.x || kept.back().y != v.y) kept.push_back(v);
        // The outline is closed, so a last vertex equal to the first is a duplicate as well.
        while (kept.size() > 1 && kept.front().x == kept.back().x && kept.front().y == kept.back().y)
            kept.pop_back();
        p.swap(kept);
        if (p.size() < 3) return -1;
    }
    if (static_cast<int>(p.size()) > kTriangulationVertexLimit) {
        LogSolidProblem("Triangulation limit exceeded\n%s\n");
        return -1;
    }
    std::vector<std::vector<PointD>> loops;
    const int untwisted = UntwistOutline(p, loops);
    if (untwisted != 0) return untwisted;
    // Everything is triangulated before anything is written, so a refusal writes nothing.
    std::vector<std::array<PointD, 4>> solids;
    int written = 0;
    for (std::vector<PointD>& loop : loops) {
        // Any contact still left in one loop refuses the whole polygon, including loops already
        // triangulated, since nothing has reached the output yet.
        if (CountContacts(loop, 0) > 0) {
            LogSolidProblem("Stage4 - UNABLE TO CORRECT PROBLEM\n%s\n");
            return 1;
        }
        // A loop without area is left out and does not stop the others.
        const int result = TriangulateLoop(loop, solids);
        if (result == 0) ++written;
    }
    if (loops.size() > 1) LogSolidProblem("Stage4 - CORRECTED PROBLEM - (hopefully)\n%s\n");
    if (written == 0 && loops.size() > 1) return -1;
    *count = static_cast<int>(p.size());
    for (const auto& q : solids)
        WriteSolid(out, tf, layerText, q[0], q[1], q[2], q[3]);
    return 0;
}
