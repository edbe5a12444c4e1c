// The Outline road beside potrace on 300 dpi scans drawn by ImageMagick: a logo, text in five
// faces at 10 to 40 mm, a plate with holes, thin bars and wedges, a noisy scan and an A1 sheet (A2
// where ImageMagick's resource policy cannot hold A1). Each scan is traced by the real program
// from a command file and by potrace; both SVGs are filled by rsvg-convert at the scan's size and
// compared with the scan pixel for pixel (XOR), the paths are read for contours left open and for
// their pieces (nodes).
//
//     bench_outline_peers [--quick] [--keep DIR]
//       --quick      leaves out the A1 sheet
//       --keep DIR   traces in DIR and leaves the scans, SVGs and renderings there
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef MORVANTA_PROGRAM
#error "MORVANTA_PROGRAM names the program to run"
#endif

namespace {

using Args = std::vector<std::string>;

// Runs a program and waits for it. The result is its exit code, or -1 when the fork or the wait
// fails or a signal ended the program, so callers need only test for 0. The arguments go to the
// program as they are, with no shell between, which is why sheet texts may hold quotes, spaces and
// an ampersand.
int Run(const Args& argv, bool quiet = true) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            if (FILE* null = std::fopen("/dev/null", "w")) {
                // Descriptors 1 and 2 stay redirected across the exec, so the tools' chatter does
                // not mix with the bench's table.
                dup2(fileno(null), 1);
                dup2(fileno(null), 2);
            }
        }
        // The pointers lead into argv's own strings, which live on in the child until the exec
        // replaces it; the list must end in a null pointer.
        std::vector<char*> raw;
        for (const std::string& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        execvp(raw[0], raw.data());
        // Reached only when the exec failed. _exit skips the flushing of stdio buffers copied from
        // the parent, which would print its pending lines twice; 127 is the shell's code for a
        // command not found.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A bilevel image, row by row from the top: pixel (x, y) is ink[y * w + x]. An image that could
// not be read has w and h of 0.
struct Gray {
    int w = 0, h = 0;
    std::vector<bool> ink; // darker than half
};

// An image's ink through ImageMagick's binary PGM.
Gray InkOf(const std::string& image, const std::string& pgm) {
    Gray g;
    // Flattening on white turns transparent parts into paper, and a depth of 8 gives the one byte
    // per pixel that the reading below relies on.
    if (Run({"convert", image, "-background", "white", "-flatten", "-colorspace", "Gray", "-depth", "8", pgm}) != 0)
        return g;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> g.w >> g.h >> max;
    // Exactly one whitespace byte stands between the maximum and the pixels. Left unread, it would
    // shift the whole image by one pixel.
    in.get();
    // Returns a fresh Gray rather than g, whose w and h may already be filled in from the header.
    if (magic != "P5" || max != 255) return {};
    std::vector<unsigned char> bytes(size_t(g.w) * size_t(g.h));
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    g.ink.resize(bytes.size());
    // 127 counts as ink and 128 as paper.
    for (size_t i = 0; i < bytes.size(); ++i)
        g.ink[i] = bytes[i] < 128;
    return g;
}

// The open contours are also among the contours; a straight side drawn only by the closing Z adds
// no piece.
struct PathCounts {
    int contours = 0, open = 0, pieces = 0;
};

// Subpaths, those not closed by a Z, and the drawn pieces (lines and curves) of every path in an
// SVG; a circle element is one closed contour of one piece.
PathCounts CountPaths(const std::string& svgPath) {
    std::ifstream in(svgPath);
    std::stringstream all;
    all << in.rdbuf();
    const std::string svg = all.str();
    PathCounts c;
    for (size_t at = svg.find("<circle"); at != std::string::npos; at = svg.find("<circle", at + 1))
        ++c.contours, ++c.pieces;
    // The blank before the d keeps attributes such as id=" from matching; the match is four
    // characters long, so the path data begins at at + 4.
    for (size_t at = svg.find(" d=\""); at != std::string::npos; at = svg.find(" d=\"", at + 1)) {
        const size_t from = at + 4, to = svg.find('"', from);
        const std::string d = svg.substr(from, to - from);
        char command = 0;
        bool inPath = false, closed = false;
        int numbers = 0;
        // How many numbers make up one piece of each command, in either case. Z and unknown
        // letters give 0, which the caller tests before it divides.
        auto arity = [](char k) {
            switch (std::tolower(k)) {
            case 'm': case 'l': case 't': return 2;
            case 'h': case 'v': return 1;
            case 'c': return 6;
            case 's': case 'q': return 4;
            case 'a': return 7;
            default: return 0;
            }
        };
        for (size_t i = 0; i < d.size();) {
            const char ch = d[i];
            // An e is no path command but may belong to a number's exponent, so it does not end
            // the current command.
            if (std::isalpha(static_cast<unsigned char>(ch)) && ch != 'e' && ch != 'E') {
                command = ch;
                numbers = 0;
                ++i;
                if (command == 'z' || command == 'Z') closed = true;
                if (command == 'm' || command == 'M') {
                    // A new move shows that the subpath before it has ended; if no Z came by then,
                    // it was left open.
                    if (inPath && !closed) ++c.open;
                    inPath = true, closed = false;
                    ++c.contours;
                }
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == '+' || ch == '.') {
                // stod tells how many characters it used, so numbers packed without separators
                // come apart by themselves: 10-5 is read as 10 and then -5. The step of at least 1
                // keeps the loop moving.
                size_t used = 0;
                (void)std::stod(d.substr(i, 32), &used);
                i += std::max<size_t>(used, 1);
                const int n = arity(command);
                // A command letter may be followed by several sets of numbers. A c with 12 numbers
                // reaches a multiple of 6 twice and counts as two curves.
                if (n > 0 && ++numbers % n == 0) {
                    // After a move's first pair, further pairs are lines.
                    if (command == 'm' || command == 'M') {
                        // In "m 0 0 10 0 10 10" the count passes 2, 4 and 6; the first only places
                        // the pen, the other two are lines, so two pieces are added.
                        if (numbers > n) ++c.pieces;
                    } else {
                        ++c.pieces;
                    }
                }
                continue;
            }
            ++i;
        }
        // No further move follows the last subpath, so its closing is checked here.
        if (inPath && !closed) ++c.open;
    }
    return c;
}

// What one tracer achieved on one sheet. While ok is false the counts mean nothing and PrintRow
// shows none of them; far is the part of differ that a shift of the outline by one pixel cannot
// explain.
struct Figures {
    bool ok = false;
    long long differ = 0, far = 0;
    PathCounts paths;
    double seconds = 0;
};

// The rendering against the scan: pixels that differ, and those of them with no edge of the scan
// within a pixel (the whole 3 x 3 neighbourhood of the scan alike).
void Compare(const Gray& scan, const Gray& rendered, Figures* f) {
    // Leaves ok false when the sizes differ, which also covers a rendering that could not be read,
    // as its size is 0 x 0.
    if (rendered.w != scan.w || rendered.h != scan.h) return;
    f->ok = true;
    for (int y = 0; y < scan.h; ++y)
        for (int x = 0; x < scan.w; ++x) {
            const size_t i = size_t(y) * size_t(scan.w) + size_t(x);
            if (scan.ink[i] == rendered.ink[i]) continue;
            ++f->differ;
            bool alike = true;
            for (int dy = -1; dy <= 1 && alike; ++dy)
                for (int dx = -1; dx <= 1 && alike; ++dx) {
                    // Beyond the border the nearest pixel of the scan stands in, so the sheet's
                    // margin does not count as an edge.
                    const int xx = std::clamp(x + dx, 0, scan.w - 1), yy = std::clamp(y + dy, 0, scan.h - 1);
                    alike = scan.ink[size_t(yy) * size_t(scan.w) + size_t(xx)] == scan.ink[i];
                }
            // A white speck in the middle of solid ink counts in both differ and far; a pixel next
            // to the scan's own edge counts in differ alone.
            f->far += alike;
        }
}

// Renders the SVG at exactly the scan's width and height, since Compare takes no other size. The
// tag keeps the two tracers' intermediate images apart in dir. The time is left at 0 for the
// caller to fill in.
Figures Measure(const std::string& svg, const Gray& scan, const std::string& dir, const std::string& tag) {
    Figures f;
    const std::string png = dir + "/" + tag + "_render.png";
    if (Run({"rsvg-convert", "-b", "white", "-w", std::to_string(scan.w), "-h", std::to_string(scan.h), "-o", png,
             svg}) != 0)
        return f;
    Compare(scan, InkOf(png, dir + "/" + tag + "_render.pgm"), &f);
    f.paths = CountPaths(svg);
    return f;
}

struct Sheet {
    std::string name;
    int w, h;
    Args draw; // ImageMagick's arguments after the white page, before the threshold
};

// Text rows, one face a row, each in four heights from 10 to 40 mm (pointsize in points at 300 dpi).
Args TextRows(int top) {
    const char* faces[] = {"Liberation-Serif", "Liberation-Sans", "Comfortaa-Regular", "DejaVu-Sans-Bold",
                           "Liberation-Serif-Italic"};
    Args a;
    int y = top;
    for (const char* face : faces) {
        a.insert(a.end(), {"-font", face});
        int x = 40;
        for (const int mm : {10, 20, 30, 40}) {
            // Millimetres to points, rounded: 10, 20, 30 and 40 mm give 28, 57, 85 and 113 points.
            const int points = int(mm / 25.4 * 72 + 0.5);
            a.insert(a.end(), {"-pointsize", std::to_string(points), "-draw",
                               "text " + std::to_string(x) + "," + std::to_string(y) + " 'Rag&8o'"});
            // The step grows with the size of the text just drawn, so the four texts start at x =
            // 40, 540, 1540 and 3040.
            x += mm * 50;
        }
        y += 520;
    }
    return a;
}

// A black plate with white holes. ImageMagick's circle takes the centre and a point on the rim, so
// the corner holes have radii of 40 and 24 px and the middle one 150. The white triangle cuts the
// top right corner off. The fill goes back to black at the end because settings carry over to
// whatever is drawn next.
Args Plate(int x, int y) {
    auto at = [&](int dx, int dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy); };
    return {"-fill", "black", "-draw", "rectangle " + at(0, 0) + " " + at(1500, 900), "-fill", "white",
            "-draw", "circle " + at(150, 150) + " " + at(190, 150), "-draw", "circle " + at(1350, 150) + " " + at(1390, 150),
            "-draw", "circle " + at(150, 750) + " " + at(174, 750), "-draw", "circle " + at(1350, 750) + " " + at(1374, 750),
            "-draw", "circle " + at(750, 450) + " " + at(900, 450), "-draw", "roundrectangle " + at(400, 650) + " " + at(1100, 730) + " 40,40",
            "-draw", "polygon " + at(1500, 0) + " " + at(1500, 200) + " " + at(1300, 0), "-fill", "black"};
}

Args BarsAndWedges(int x, int y) {
    Args a{"-fill", "black"};
    auto pt = [&](double dx, double dy) { return std::to_string(x + dx) + "," + std::to_string(y + dy); };
    for (int k = 0; k < 6; ++k) {
        const int width = 3 + k / 2 + (k % 2); // 3, 4, 4, 5, 5, 6
        // Both corners of a rectangle are painted, hence the - 1: for k = 0 it runs from x = 40 to
        // 42, three pixels wide.
        a.insert(a.end(), {"-draw", "rectangle " + pt(40 + 90 * k, 40) + " " + pt(40 + 90 * k + width - 1, 640)});
        a.insert(a.end(), {"-draw", "rectangle " + pt(640, 40 + 90 * k) + " " + pt(1400, 40 + 90 * k + width - 1)});
        // Tilted bars: a thin parallelogram.
        const double s = 0.5 + 0.25 * k;
        // The drop over the 860 px length grows from 86 px for k = 0 to 301 px for k = 5, so each
        // bar makes its pixel steps at a different slope. The width is measured vertically.
        a.insert(a.end(), {"-draw", "polygon " + pt(40, 760 + 80 * k) + " " + pt(900, 760 + 80 * k + 860 * s * 0.2) +
                                        " " + pt(900, 760 + 80 * k + 860 * s * 0.2 + width) + " " +
                                        pt(40, 760 + 80 * k + width)});
        // Wedges: from a point to 6-30 px wide.
        a.insert(a.end(), {"-draw", "polygon " + pt(1000 + 80 * k, 700) + " " + pt(1000 + 80 * k - 3 - 3 * k, 1300) +
                                        " " + pt(1000 + 80 * k + 3 + 3 * k, 1300)});
    }
    return a;
}

// A drawing sheet (A1 is 594 x 841 mm): a frame, a title block, plates, bars and rows of text.
Sheet LargeSheet(const char* name, int w, int h) {
    auto at = [](int x, int y) { return std::to_string(x) + "," + std::to_string(y); };
    // The stroke is switched off after the frame and title block; otherwise the parts that follow
    // would get an outline and grow thicker than their given widths.
    Sheet a{name, w, h, {"-fill", "none", "-stroke", "black", "-strokewidth", "8", "-draw",
                         "rectangle " + at(120, 120) + " " + at(w - 120, h - 120), "-strokewidth", "4", "-draw",
                         "rectangle " + at(w - 2816, h - 1133) + " " + at(w - 120, h - 120), "-stroke", "none",
                         "-fill", "black"}};
    // Places the second column and the lower row for A1 or for A2. The text rows run from 1900 to
    // 3980, between the plates above and the lower row.
    const int column = w > 6000 ? 3800 : 2000, row = h > 9000 ? 5200 : 4800;
    for (const auto& part : {Plate(300, 300), Plate(column, 300), Plate(300, row), BarsAndWedges(column, row)})
        a.draw.insert(a.draw.end(), part.begin(), part.end());
    const Args text = TextRows(1900);
    a.draw.insert(a.draw.end(), text.begin(), text.end());
    a.draw.insert(a.draw.end(), {"-font", "Liberation-Sans-Bold", "-pointsize", "60", "-draw",
                                 "text " + at(w - 2716, h - 833) + " 'DRAWING No. 4711 & SHEET 1 OF 1'", "-font",
                                 "Liberation-Sans", "-pointsize", "36", "-draw",
                                 "text " + at(w - 2716, h - 533) + " 'Scale 1:1   Material: steel   Date: 18.12.2026'"});
    return a;
}

std::vector<Sheet> Sheets(bool quick) {
    std::vector<Sheet> s;
    s.push_back({"logo", 1500, 900,
                 {"-fill", "black", "-draw", "circle 300,450 560,450", "-fill", "white", "-draw", "circle 300,450 480,450",
                  "-fill", "black", "-draw", "polygon 300,290 340,400 455,400 362,468 397,578 300,510 203,578 238,468 145,400 260,400",
                  "-font", "Liberation-Sans-Bold", "-pointsize", "96", "-draw", "text 620,420 'ACME'",
                  "-font", "Comfortaa-Bold", "-pointsize", "60", "-draw", "text 620,600 'tools & parts'"}});
    {
        Sheet t{"text", 4400, 2700, TextRows(520)};
        s.push_back(t);
    }
    {
        Sheet p{"plate", 1700, 1100, Plate(100, 100)};
        s.push_back(p);
    }
    {
        Sheet b{"bars and wedges", 1600, 1400, BarsAndWedges(0, 0)};
        s.push_back(b);
    }
    {
        // The fixed seed makes the noise the same in each run, so results can be compared. Blur
        // and noise come after the drawing and before the threshold added in main, which turns
        // them into ragged edges and specks.
        Sheet n{"noisy scan", 2200, 1100,
                {"-fill", "black", "-font", "Liberation-Sans", "-pointsize", "40", "-draw", "text 60,300 'Rag&8 noise'",
                 "-font", "Liberation-Serif", "-pointsize", "28", "-draw", "text 60,700 'Scanned serif type'",
                 "-draw", "rectangle 1500,200 1520,900", "-draw", "circle 1800,550 1950,550", "-seed", "7", "-blur", "0x1.5",
                 "-attenuate", "0.5", "+noise", "Gaussian", "-attenuate", "0.02", "+noise", "Impulse"}};
        s.push_back(n);
    }
    if (!quick) s.push_back(LargeSheet("A1 sheet", 7016, 9933));
    return s;
}

void PrintRow(const char* what, const Figures& f, long long ink) {
    if (!f.ok) {
        std::printf("    %-9s could not be measured\n", what);
        return;
    }
    // A sheet without ink shows 0 % instead of dividing by zero.
    std::printf("    %-9s XOR %9lld px %6.2f%% of ink   beyond 1 px %8lld   contours %6d open %5d   pieces %7d   %6.2f s\n",
                what, f.differ, ink > 0 ? 100.0 * double(f.differ) / double(ink) : 0.0, f.far, f.paths.contours,
                f.paths.open, f.paths.pieces, f.seconds);
}

} // namespace

int main(int argc, char** argv) {
    bool quick = false;
    std::string keep;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--quick") quick = true;
        else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    }
    // Asking for the version is a cheap test that each tool can be started; a missing one comes
    // back as 127.
    if (Run({"potrace", "--version"}) != 0 || Run({"rsvg-convert", "--version"}) != 0 || Run({"convert", "-version"}) != 0) {
        std::fprintf(stderr, "potrace, rsvg-convert and ImageMagick's convert are needed\n");
        return 1;
    }
    std::string dir = keep;
    if (dir.empty()) {
        // mkdtemp writes the final name into this array, so it cannot be a string literal.
        char pattern[] = "/tmp/morvanta_outline_peers_XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        dir = pattern;
    } else {
        std::filesystem::create_directories(dir);
    }
    std::printf("Outline road beside potrace 1.16 on 300 dpi scans (aims: XOR at or below potrace's, every\n"
                "contour closed, pieces at most potrace's on the clean scans)\n");
    int status = 0;
    std::vector<Sheet> sheets = Sheets(quick);
    for (size_t k = 0; k < sheets.size(); ++k) {
        // The loop goes by index and works on a copy because an A2 sheet may be appended below,
        // which can move the vector's elements; the size is read anew each turn, so that sheet is
        // traced too.
        const Sheet sheet = sheets[k];
        std::string tag = sheet.name;
        std::replace(tag.begin(), tag.end(), ' ', '_');
        const std::string scan = dir + "/" + tag + ".png", pbm = dir + "/" + tag + ".pbm";
        // The density comes before the drawing, as it sets how many pixels a point size takes: 28
        // points at 300 dpi are about 117 px.
        Args make{"convert", "-density", "300", "-size", std::to_string(sheet.w) + "x" + std::to_string(sheet.h), "xc:white"};
        make.insert(make.end(), sheet.draw.begin(), sheet.draw.end());
        make.insert(make.end(), {"-threshold", "50%", "-type", "bilevel", "-units", "PixelsPerInch", "-density", "300", scan});
        // The PBM for potrace is made from the finished scan, so both tracers start from the same
        // pixels.
        if (Run(make) != 0 || Run({"convert", scan, pbm}) != 0) {
            // ImageMagick's pixel cache is bounded by its policy (Debian's: 256 MiB of memory, 512
            // MiB mapped, 1 GiB of disk), too little for an A1 sheet at 300 dpi: the next size down.
            if (sheet.name == "A1 sheet") {
                std::printf("  A1 sheet: ImageMagick could not draw it here (its resource policy); A2 instead\n");
                sheets.push_back(LargeSheet("A2 sheet", 4961, 7016));
                // Falling back to A2 is no failure and leaves status alone; an A2 sheet that fails
                // as well has another name and ends in the branch below.
                continue;
            }
            std::printf("  %s: the scan could not be made\n", sheet.name.c_str());
            status = 1;
            continue;
        }
        const Gray ink = InkOf(scan, dir + "/" + tag + ".pgm");
        long long inkCount = 0;
        for (const bool b : ink.ink)
            inkCount += b;

        const std::string ours = dir + "/" + tag + "_morvanta.svg", theirs = dir + "/" + tag + "_potrace.svg";
        const std::string script = dir + "/" + tag + ".cmd";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the program starts.
        std::ofstream(script) << "LOADRASTER\n" << scan << "\nTYPEOUTLINE\nRUNALL\nSAVEASVECTOR\n" << ours << "\nEXIT\n";
        auto start = std::chrono::steady_clock::now();
        // Configuration, cache and work files all go under dir, so the user's own settings neither
        // affect the run nor are changed by it. The time includes the program's start, loading and
        // saving, as it does for potrace.
        const int ourRun = Run({"env", "XDG_CONFIG_HOME=" + dir + "/config", "XDG_CACHE_HOME=" + dir + "/cache",
                                MORVANTA_PROGRAM, "--headless", "--program-dir", dir + "/program", "--work-dir",
                                dir + "/work", script});
        const double ourSeconds = Seconds(start);
        start = std::chrono::steady_clock::now();
        const int theirRun = Run({"potrace", "-s", "-o", theirs, pbm});
        const double theirSeconds = Seconds(start);

        std::printf("  %s, %d x %d px, %lld ink px\n", sheet.name.c_str(), sheet.w, sheet.h, inkCount);
        Figures a, b;
        if (ourRun == 0) a = Measure(ours, ink, dir, tag + "_morvanta");
        if (theirRun == 0) b = Measure(theirs, ink, dir, tag + "_potrace");
        // Set after Measure, whose result replaces the whole Figures.
        a.seconds = ourSeconds, b.seconds = theirSeconds;
        PrintRow("Morvanta", a, inkCount);
        PrintRow("potrace", b, inkCount);
        if (a.ok && b.ok) {
            // An aim that is not met is only printed; the exit code reports sheets that could not
            // be made or measured.
            const bool xor_ = a.differ <= b.differ, closed = a.paths.open == 0, nodes = a.paths.pieces <= b.paths.pieces;
            std::printf("    aims:     XOR %s   closed %s   pieces %s\n", xor_ ? "met" : "NOT met", closed ? "met" : "NOT met",
                        sheet.name == "noisy scan" ? "(not aimed)" : nodes ? "met" : "NOT met");
        } else {
            status = 1;
        }
    }
    if (keep.empty()) {
        // With the error code given, a failed clean-up neither throws nor changes the exit status.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    return status;
}
