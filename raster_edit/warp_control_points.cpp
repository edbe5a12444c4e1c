// The control-point table, its edits and its text file.
#include "raster_edit/warp_control_points.h"

#include "platform/ui/window.h"
#include "services/services.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// Keeps the warp's control points in one fixed table and carries them to and from a text file.
// Rows 0 to Count - 1 are in use and numbered from 1 without gaps; adding, removing and reading
// each keep that rule and keep the residuals in step with the rows. Reading collects the points in
// a local list and touches the table after the last line has passed.
ControlPointsState ControlPoints;

namespace {

void Beep() {
    (void)platform::ui::MessageBeep(0);
}

// A sign or a point counts when a digit follows, and a sign also before a point, as in -.5. This
// keeps strtod from being tried on words such as nan or inf. Text like "-.x" gets past this test,
// but strtod then converts nothing and ParseLine steps over it.
bool IsNumberStart(const std::string& s, size_t i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') return true;
    if (c == '.' || c == '-' || c == '+')
        return i + 1 < s.size() && ((s[i + 1] >= '0' && s[i + 1] <= '9') || (c != '.' && s[i + 1] == '.'));
    return false;
}

// The values of one line: every number, whatever stands between them. False for a value that is
// not finite or too large to be a pixel coordinate.
bool ParseLine(const std::string& line, std::vector<double>& values) {
    values.clear();
    size_t i = 0;
    while (i < line.size()) {
        if (!IsNumberStart(line, i)) {
            ++i;
            continue;
        }
        const char* start = line.c_str() + i;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it on success, so an old ERANGE
        // would refuse a good value.
        errno = 0;
        const double v = std::strtod(start, &end);
        if (end == start) {
            ++i;
            continue;
        }
        if (errno == ERANGE || !std::isfinite(v) || std::fabs(v) > 1.0e9) return false;
        values.push_back(v);
        // Goes on right behind the number, so separators are optional where a sign follows: "1-2"
        // gives 1 and -2.
        i += size_t(end - start);
    }
    return true;
}

} // namespace

// The comparison is exact and also meets disabled rows. It comes before the capacity test, so
// repeating a point on a full table returns 0 without a beep.
int AddControlPoint(platform::gdi::DcHandle /*hdc*/, double sx, double sy, double tx, double ty) {
    auto& t = ControlPoints;
    for (int i = 0; i < t.Count; ++i) {
        const ControlPoint& p = t.Rows[i];
        if (p.Number != 0 && p.SourceX == sx && p.SourceY == sy && p.TargetX == tx && p.TargetY == ty) return 0;
    }
    if (t.Count >= ControlPointCapacity) {
        Beep();
        return 0;
    }
    t.Rows[t.Count] = ControlPoint{double(t.Count + 1), sx, sy, tx, ty, 1.0};
    t.ResidualX[t.Count] = t.ResidualY[t.Count] = 0;
    ++t.Count;
    // Called after Count has grown, so the callback finds the row in the table and gets its
    // 1-based number.
    if (t.DrawPoint) t.DrawPoint(t.Count);
    return 1;
}

bool RemoveControlPointRow(int index) {
    auto& t = ControlPoints;
    if (index < 0 || index >= t.Count || t.Rows[index].Number == 0) return false;
    // Removing index 1 of four rows moves rows 2 and 3 to 1 and 2 and numbers them 2 and 3. The
    // errors move with their points.
    for (int i = index; i + 1 < t.Count; ++i) {
        t.Rows[i] = t.Rows[i + 1];
        t.Rows[i].Number = i + 1;
        t.ResidualX[i] = t.ResidualX[i + 1];
        t.ResidualY[i] = t.ResidualY[i + 1];
    }
    --t.Count;
    // The last slot still holds a copy of the row that moved up; number 0 marks it empty.
    t.Rows[t.Count] = ControlPoint{};
    t.ResidualX[t.Count] = t.ResidualY[t.Count] = 0;
    return true;
}

void ClearControlPoints() {
    auto& t = ControlPoints;
    for (int i = 0; i < ControlPointCapacity; ++i) {
        t.Rows[i] = ControlPoint{};
        t.ResidualX[i] = t.ResidualY[i] = 0;
    }
    t.Count = 0;
}

int AddEdgeControlPoints(platform::gdi::DcHandle hdc, const platform::gdi::Rect& r) {
    // The rectangle includes its right and bottom edges: 0 to 99 has its middle at 50. A rectangle
    // of one pixel gives eight equal points, of which AddControlPoint takes one.
    const int midX = r.left + (r.right - r.left + 1) / 2;
    const int midY = r.top + (r.bottom - r.top + 1) / 2;
    const int points[8][2] = {{r.left, r.top},     {midX, r.top},   {r.right, r.top}, {r.right, midY},
                              {r.right, r.bottom}, {midX, r.bottom}, {r.left, r.bottom}, {r.left, midY}};
    int added = 0;
    for (const auto& p : points) {
        // Tested here as well, because AddControlPoint would beep again for each point left over.
        if (ControlPoints.Count >= ControlPointCapacity) {
            Beep();
            break;
        }
        added += AddControlPoint(hdc, p[0], p[1], p[0], p[1]);
    }
    return added;
}

int WriteControlPointsFile(const std::string& path) {
    // Written beside the target and renamed over it, so a failed write leaves the old file.
    const std::string temporary = path + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) {
        (void)ShowMessage(std::string(FormatMessage("%s %s", path.c_str(), "has not been opened")), "Control Points File Error");
        return -1;
    }
    bool ok = true;
    for (int i = 0; i < ControlPoints.Count; ++i) {
        const ControlPoint& p = ControlPoints.Rows[i];
        // After a failed line the later ones are not tried. ParseLine skips the comma that ends
        // each line.
        ok = ok && std::fprintf(f, "%.15g, %.15g, %.15g, %.15g, %.15g, %.15g,\n", p.Number, p.SourceX, p.SourceY,
                                p.TargetX, p.TargetY, p.Enabled) > 0;
    }
    // fclose stands first so that the file is closed even after a failed line; buffered data may
    // also fail to reach the disk only at this point.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        (void)std::remove(temporary.c_str());
        (void)ShowMessage(std::string(FormatMessage("%s %s", path.c_str(), "has not been opened")), "Control Points File Error");
        return -1;
    }
    return 0;
}

int ReadControlPointsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        (void)ShowMessage2(path, "User Control Points file not found in current directory",
                           "User Control Points File Error");
        return -1;
    }
    std::vector<ControlPoint> rows;
    std::string line;
    std::vector<double> values;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        if (line.size() > 4096) line.resize(4096); // no control point needs more
        // The stream is binary, so the carriage return of a CRLF line end is still there.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (!ParseLine(line, values) || values.size() != 6 || int(rows.size()) >= ControlPointCapacity) {
            const char* why = int(rows.size()) >= ControlPointCapacity ? "holds more than 20 control points"
                                                                      : "is not a control points file";
            (void)ShowMessage2(path, std::string(FormatMessage("line %d: the file %s.", lineNumber, why)),
                               "User Control Points File Error");
            return -1;
        }
        // The number in the file is not used; rows count up in file order, and an enabled value
        // other than 0 becomes 1.
        rows.push_back(ControlPoint{double(rows.size() + 1), values[1], values[2], values[3], values[4],
                                    values[5] != 0 ? 1.0 : 0.0});
    }
    ClearControlPoints();
    for (size_t i = 0; i < rows.size(); ++i)
        ControlPoints.Rows[i] = rows[i];
    ControlPoints.Count = int(rows.size());
    return 0;
}

// Unlike ClearControlPoints this also drops DrawPoint, so the shell has to install it again before
// new points are drawn.
void ResetControlPointsState() {
    ControlPoints = ControlPointsState{};
}
