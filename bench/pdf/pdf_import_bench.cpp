// Imports a 20-page vector drawing set made by cairo (rsvg-convert from SVG sheets written here:
// grids, frames, circles, arcs, Bézier curves, dashed lines and labels on A3) page by page into the
// drawing, and runs poppler's `pdftocairo -svg` on each page of the same file: the time per page
// and the peak memory of both, side by side.
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "core/vector_store/vector_work_file.h"
#include "pdf/pdf_export.h"
#include "pdf/pdf_import.h"
#include "platform/ui/message_box.h"
#include "recognition/text_strings/state.h"
#include "services/services.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kPages = 20;

// page counts from 0, but the labels print page + 1. The page number also shifts the circles and
// curves, so no two sheets are the same.
std::string Sheet(int page) {
    std::string s = "<svg xmlns='http://www.w3.org/2000/svg' width='1190pt' height='842pt' viewBox='0 0 1190 842'>\n"
                    "<rect x='20' y='20' width='1150' height='802' fill='none' stroke='black' stroke-width='2'/>\n";
    char line[256];
    // The last pass, i = 59, puts the upright line at x = 1102 and the dashed one at y = 748, both
    // still inside the frame.
    for (int i = 0; i < 60; ++i) {
        std::snprintf(line, sizeof line, "<line x1='%d' y1='40' x2='%d' y2='800' stroke='black' stroke-width='0.5'/>\n",
                      40 + i * 18, 40 + i * 18);
        s += line;
        std::snprintf(line, sizeof line,
                      "<line x1='40' y1='%d' x2='1150' y2='%d' stroke='blue' stroke-width='0.5' stroke-dasharray='6 3'/>\n",
                      40 + i * 12, 40 + i * 12);
        s += line;
    }
    for (int i = 0; i < 150; ++i) {
        // The steps 37 and 53 share no factor with 1000 and 680, so the 150 centres of a page
        // spread out without repeating. For page 1 and i = 30, cx = 80 + 1121 % 1000 = 201 and cy
        // = 80 + 1597 % 680 = 317. cx stays below 1080, which leaves room for the curve that
        // reaches cx + 90.
        const double cx = 80 + (i * 37 + page * 11) % 1000, cy = 80 + (i * 53 + page * 7) % 680;
        std::snprintf(line, sizeof line, "<circle cx='%g' cy='%g' r='%d' fill='none' stroke='red'/>\n", cx, cy,
                      5 + i % 25);
        s += line;
        // The arc ends 30 right and 30 down from its start with radius 30, which makes it a
        // quarter circle. The Bézier curve goes on from that end point in the same path.
        std::snprintf(line, sizeof line,
                      "<path d='M %g %g A 30 30 0 0 1 %g %g C %g %g %g %g %g %g' fill='none' stroke='green'/>\n", cx,
                      cy, cx + 30, cy + 30, cx + 60, cy, cx + 70, cy + 40, cx + 90, cy + 10);
        s += line;
    }
    // Ten labels to a row and four rows: i = 23 on page 0 lands at x = 360, y = 420 and reads
    // P01-023.
    for (int i = 0; i < 40; ++i) {
        std::snprintf(line, sizeof line, "<text x='%d' y='%d' font-family='DejaVu Sans' font-size='9'>P%02d-%03d</text>\n",
                      60 + (i % 10) * 100, 60 + (i / 10) * 180, page + 1, i);
        s += line;
    }
    std::snprintf(line, sizeof line,
                  "<polygon points='900,700 1100,700 1100,800 900,800' fill='#c0c0ff' stroke='black'/>\n");
    s += line;
    return s + "</svg>\n";
}

// Runs the command; its wall time and its peak memory (MB).
bool RunTimed(const std::vector<std::string>& argv, double* seconds, long* peakMb) {
    // Started before the fork, so the time includes creating the process and loading the program.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // The pointers refer to the strings in argv, which outlive them here. execvp needs the
        // closing null to find the end of the list.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit leaves without flushing the output buffers copied
        // from the parent, which would print their text twice, and the status 127 makes the parent
        // return false.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest of all the children waited for so far, so a light page could not be told from a
    // heavy one before it.
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *peakMb = usage.ru_maxrss / 1024;
    // A command that ran but failed still has its time and memory stored; when the fork or the
    // wait fails, both outputs keep the caller's values.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The peak of this process over its whole life, in MB from Linux's kilobytes. It cannot be split
// by page, so it is printed once at the end.
long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main() {
    platform::ui::SetMessageBoxEcho(false);
    const fs::path dir = fs::temp_directory_path() / ("morvanta-pdf-import-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<std::string> convert = {"rsvg-convert", "-f", "pdf", "-o", (dir / "set.pdf").string()};
    for (int p = 0; p < kPages; ++p) {
        // Adding 100 keeps the numbers at three digits, sheet100 to sheet119, so the names sort in
        // page order.
        const fs::path sheet = dir / ("sheet" + std::to_string(p + 100) + ".svg");
        // The stream is a temporary, closed at the end of this statement, so the sheet is
        // completely written before rsvg-convert reads it.
        std::ofstream(sheet) << Sheet(p);
        // The sheets go on the command line in page order, which sets the order of the pages in
        // the PDF.
        convert.push_back(sheet.string());
    }
    double seconds = 0;
    long peak = 0;
    if (!RunTimed(convert, &seconds, &peak)) {
        std::fprintf(stderr, "rsvg-convert failed\n");
        return 1;
    }
    const std::string pdfPath = (dir / "set.pdf").string();
    std::printf("20-page vector set by cairo: %s, %lld bytes\n", pdfPath.c_str(),
                static_cast<long long>(fs::file_size(pdfPath)));

    Shell.CommandFileRunning = 1;
    // The closing slash is needed because file names are appended to this string directly, as for
    // OCRTEMP.TXT below.
    Shell.WorkDirectory = dir.string() + "/";
    Shell.UndoDirectory = Shell.WorkDirectory;
    ApplicationDefaults.OcrTextFilePath = Shell.WorkDirectory + "OCRTEMP.TXT";
    pdf::PdfDocument doc;
    const auto openStart = std::chrono::steady_clock::now();
    // The page count is looked at only after a successful open. The check matters because the loop
    // below asks for pages 0 to 19 without testing the index again.
    if (pdf::OpenPdfFile(pdfPath, doc) != 0 || doc.Pages().size() != size_t(kPages)) {
        std::fprintf(stderr, "the set does not open\n");
        return 1;
    }
    // Our file is opened once and that time is kept out of the page times, while each pdftocairo
    // run below has to start up and open the file again. Keep this in mind when reading the ratio.
    const double openSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - openStart).count();
    std::printf("open and cross-reference: %.4f s\n", openSeconds);
    std::printf("%4s %10s %8s %6s | %12s %10s\n", "page", "import s", "records", "texts", "pdftocairo s", "peak MB");
    double ours = 0, theirs = 0;
    long theirPeak = 0;
    for (int p = 0; p < kPages; ++p) {
        // The reset comes before the clock starts, so its cost is not charged to the page.
        if (ResetVectorWorkFile() != 0) return 1;
        pdf::PdfPageRead read;
        const auto start = std::chrono::steady_clock::now();
        if (pdf::ReadPdfPage(doc, size_t(p), {}, false, true, read) != 0) return 1;
        // The flush is inside the timed span, so the work it does counts as part of the import.
        FlushVectorWorkFile();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ours += t;
        // Both start at zero, so a run that could not be started adds nothing to the totals.
        double c = 0;
        long cPeak = 0;
        const std::string page = std::to_string(p + 1);
        // pdftocairo counts pages from 1, ReadPdfPage from 0. Each run writes over the same
        // page.svg.
        if (!RunTimed({"pdftocairo", "-svg", "-f", page, "-l", page, pdfPath, (dir / "page.svg").string()}, &c,
                      &cPeak))
            std::fprintf(stderr, "pdftocairo failed on page %d\n", p + 1);
        theirs += c;
        // The runs are separate processes, so their peak is the largest of them and not a sum.
        theirPeak = std::max(theirPeak, cPeak);
        std::printf("%4d %10.4f %8lld %6d | %12.4f %10ld\n", p + 1, t, static_cast<long long>(read.report.records),
                    read.report.texts, c, cPeak);
    }
    std::printf("total: import %.3f s (%.4f s a page), pdftocairo -svg %.3f s (%.4f s a page), ratio %.2f\n", ours,
                ours / kPages, theirs, theirs / kPages, theirs > 0 ? ours / theirs : 0.0);
    std::printf("peak memory: import (whole process, file held in memory) %ld MB, pdftocairo %ld MB\n",
                PeakMegabytes(), theirPeak);
    CloseVectorWorkFile(true);
    fs::remove_all(dir);
    return 0;
}
