// PDF pages written by hand as other programs write them, imported by the built program: what
// relies on PDF's defaults comes in as a PDF reader (poppler) shows it.
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using morvanta::test::HaveTool;
using morvanta::test::MorvantaProgram;
using morvanta::test::RunTool;
using morvanta::test::TempDir;
using morvanta::test::WriteFileText;

namespace {

// One-page PDFs of 200 x 200 points: a filled square and a stroked line that set no colour, and
// an 8 x 8 stencil mask (a half-filled checker) painted over 100 x 100 points, also without one.
const char* const kMakePages = R"(
import sys
folder = sys.argv[1]
def pdf(name, content, extra=[], resources=b''):
    objs = [b'<< /Type /Catalog /Pages 2 0 R >>', b'<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
            b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << ' + resources + b' >> >>',
            b'<< /Length %d >>\nstream\n' % len(content) + content + b'\nendstream'] + extra
    out, offsets = b'%PDF-1.4\n', []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b'%d 0 obj\n' % (i + 1) + o + b'\nendobj\n'
    xref = len(out)
    out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objs) + 1) + b''.join(b'%010d 00000 n \n' % o for o in offsets)
    out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objs) + 1, xref)
    open(folder + '/' + name, 'wb').write(out)
pdf('fill.pdf', b'10 10 m 100 10 l 100 100 l 10 100 l h f\n150 150 m 190 190 l S')
bits = bytes([0xF0] * 4 + [0x0F] * 4)
mask = b'<< /Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1 /Length %d >>\nstream\n' % len(bits) + bits + b'\nendstream'
pdf('mask.pdf', b'q 100 0 0 100 50 50 cm /M Do Q', [mask], b'/XObject << /M 5 0 R >>')
# A JPEG 2000 image whose dictionary names no colour space: its codestream's is the one.
if len(sys.argv) > 2:
    data = open(sys.argv[2], 'rb').read()
    jpx = b'<< /Type /XObject /Subtype /Image /Width 64 /Height 64 /Filter /JPXDecode /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'
    pdf('jpx.pdf', b'q 200 0 0 200 0 0 cm /J Do Q', [jpx], b'/XObject << /J 5 0 R >>')
)";

// Writes the commands to run.cmd in the test's folder, overwriting the last script, and hands back
// the program's exit status for the caller to assert on, since gtest's ASSERT macros work only in
// functions returning void. Configuration, cache, program and work folders all point into the same
// temporary folder, so a run neither reads nor changes the user's own settings.
int RunImport(const TempDir& dir, const std::string& script, std::string* said) {
    WriteFileText(dir / "run.cmd", script);
    return RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                    MorvantaProgram(), "--headless", "--program-dir", dir / "program", "--work-dir", dir / "work",
                    dir / "run.cmd"},
                   said);
}

// Checks the two pages in different ways: the vector import by the text of the SVG it saves, the
// raster import by its mean brightness against poppler's rendering of the same file.
TEST(PdfImport, AFillAndAStencilMaskWithoutAColourAreBlack) {
    if (!HaveTool("qpdf") || !HaveTool("pdftoppm") || !HaveTool("convert")) GTEST_SKIP() << "qpdf, poppler or ImageMagick is not installed";
    TempDir dir;
    std::string said;
    // With python's -c the folder arrives as sys.argv[1]. No second argument is given, so the
    // script writes fill.pdf and mask.pdf and leaves jpx.pdf out.
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakePages, dir.Path().string()}, &said), 0) << said;
    // The pages are assembled by hand with computed xref offsets, so qpdf checks their structure
    // first; a failed import further down then can't be put down to a malformed file.
    for (const char* page : {"fill.pdf", "mask.pdf"})
        ASSERT_EQ(RunTool({"qpdf", "--check", dir / page}, &said), 0) << page << said;

    // The square comes in as a black solid polygon beside the line.
    ASSERT_EQ(RunImport(dir, "LOADVECTOR\n" + (dir / "fill.pdf") + "\nSAVEASVECTOR\n" + (dir / "fill.svg") + "\nEXIT\n", &said),
              0)
        << said;
    const std::string svg = morvanta::test::ReadFileText(dir / "fill.svg");
    // The page sets no colour at all, so the black looked for here can come only from PDF's
    // initial colour, not from an operator in the content.
    EXPECT_NE(svg.find("<polygon"), std::string::npos) << svg;
    EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos) << svg;

    // The mask's ink covers as much of the page as poppler paints: an eighth.
    ASSERT_EQ(RunImport(dir, "LOADRASTER\n" + (dir / "mask.pdf") + "\nSAVEASRASTER\n" + (dir / "mask.png") + "\nEXIT\n", &said),
              0)
        << said;
    // At 72 dpi one point is one pixel, so the page renders at 200 x 200. -singlefile keeps the
    // page number out of the name, which makes the output exactly poppler.png.
    ASSERT_EQ(RunTool({"pdftoppm", "-r", "72", "-gray", "-png", "-singlefile", dir / "mask.pdf", dir / "poppler"}), 0);
    std::string ours, theirs;
    // fx:mean is the average brightness from 0 (black) to 1 (white). It doesn't depend on the
    // pixel count, so the two pictures can be compared even if their resolutions differ.
    ASSERT_EQ(RunTool({"convert", dir / "mask.png", "-colorspace", "gray", "-format", "%[fx:mean]", "info:"}, &ours), 0);
    ASSERT_EQ(RunTool({"convert", dir / "poppler.png", "-format", "%[fx:mean]", "info:"}, &theirs), 0);
    EXPECT_NEAR(std::atof(ours.c_str()), std::atof(theirs.c_str()), 0.01);
    // Half of the mask's 64 bits are set and it is painted over 100 x 100 of 200 x 200 points: 1/2
    // x 1/4 = 1/8 ink, leaving a mean of 0.875. Pinning poppler's figure too keeps two blank
    // pages, both with mean 1, from agreeing their way through.
    EXPECT_NEAR(std::atof(theirs.c_str()), 0.875, 0.01);
}

} // namespace

namespace {

TEST(PdfImport, AJpeg2000ImageWithoutAColourSpaceKeepsItsColours) {
    if (!HaveTool("qpdf") || !HaveTool("convert") || !HaveTool("compare")) GTEST_SKIP() << "qpdf or ImageMagick is not installed";
    TempDir dir;
    std::string said;
    // The size has to stay 64 x 64, because the page script writes that width and height into the
    // image's dictionary as constants.
    ASSERT_EQ(RunTool({"convert", "-size", "64x64", "xc:white", "-fill", "red", "-draw", "rectangle 8,8 40,40", "-fill",
                       "blue", "-draw", "circle 48,48 56,56", "-depth", "8", dir / "colour.png"}),
              0);
    ASSERT_EQ(RunTool({"convert", dir / "colour.png", dir / "colour.jp2"}), 0);
    // The second argument is what makes the script write jpx.pdf, with the codestream embedded as
    // it is and no /ColorSpace entry.
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakePages, dir.Path().string(), dir / "colour.jp2"}, &said), 0) << said;
    ASSERT_EQ(RunTool({"qpdf", "--check", dir / "jpx.pdf"}, &said), 0) << said;
    ASSERT_EQ(RunImport(dir, "LOADRASTER\n" + (dir / "jpx.pdf") + "\nSAVEASRASTER\n" + (dir / "jpx.png") + "\nEXIT\n", &said),
              0)
        << said;
    // compare gives its count on standard error; before, the page came in grey.
    std::string differing;
    // The word after the sh script becomes $0, so the two pictures are $1 and $2. 2>&1 brings the
    // count into the captured output and exec leaves compare's own exit status as the result. The
    // 3% fuzz leaves room for small losses in the JPEG 2000 coding, far less than a loss of colour
    // would cause.
    EXPECT_EQ(RunTool({"sh", "-c", "exec compare -metric AE -fuzz 3% \"$1\" \"$2\" null: 2>&1", "compare", dir / "jpx.png",
                       dir / "colour.png"},
                      &differing),
              0)
        << differing;
    EXPECT_EQ(differing, "0");
}

// qpdf locks a scan's page and a drawn page in every standard encryption with an empty user
// password: each comes in as the clear file does; one with a user password is refused by name.
TEST(PdfImport, EncryptedFilesWithAnEmptyUserPasswordOpenAndLockedOnesAreRefused) {
    if (!HaveTool("qpdf") || !HaveTool("img2pdf") || !HaveTool("convert") || !HaveTool("compare"))
        GTEST_SKIP() << "qpdf, img2pdf or ImageMagick is not installed";
    TempDir dir;
    std::string said;
    ASSERT_EQ(RunTool({"/usr/bin/python3", "-c", kMakePages, dir.Path().string()}, &said), 0) << said;
    ASSERT_EQ(RunTool({"convert", "-size", "120x80", "xc:white", "-fill", "black", "-draw", "rectangle 10,10 60,40",
                       "-draw", "line 0,79 119,0", "-type", "bilevel", dir / "scan.png"}),
              0);
    // img2pdf embeds the picture without loss, so the pages imported below can be held to scan.png
    // with no fuzz.
    ASSERT_EQ(RunTool({"img2pdf", "-o", dir / "scan.pdf", dir / "scan.png"}, &said), 0) << said;
    ASSERT_EQ(RunImport(dir, "LOADVECTOR\n" + (dir / "fill.pdf") + "\nSAVEASVECTOR\n" + (dir / "clear.svg") + "\nEXIT\n",
                        &said),
              0)
        << said;
    const std::string clearSvg = morvanta::test::ReadFileText(dir / "clear.svg");
    // The clear drawing is the reference for the locked copies. Without this check an import that
    // drew nothing would match other empty drawings.
    ASSERT_NE(clearSvg.find("<polygon"), std::string::npos);

    // What goes before the key length, the length and what follows it (up to the files).
    const std::vector<std::vector<std::string>> locks = {
        {"--allow-weak-crypto", "--encrypt", "", "owner", "40", "--"},                        // revision 2, RC4
        {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"},        // revision 3, RC4
        {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=y", "--"},        // revision 4, AES-128
        {"--encrypt", "", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"},       // metadata in clear
        {"--encrypt", "", "owner", "256", "--force-R5", "--"},                                // revision 5
        {"--encrypt", "", "owner", "256", "--"},                                              // revision 6
        {"--object-streams=generate", "--encrypt", "", "owner", "256", "--"},                 // objects in streams
    };
    for (const auto& lock : locks) {
        std::string what;
        for (const auto& w : lock) what += w + " ";
        for (const char* source : {"scan", "fill"}) {
            std::vector<std::string> argv = {"qpdf"};
            // Each lock ends in "--", which closes qpdf's encryption options, so the input and
            // output files must come after it.
            argv.insert(argv.end(), lock.begin(), lock.end());
            argv.push_back(dir / (std::string(source) + ".pdf"));
            argv.push_back(dir / "locked.pdf");
            ASSERT_EQ(RunTool(argv, &said), 0) << what << said;
            // Confirms that qpdf really encrypted the copy; a clear file would import just as well
            // and prove nothing.
            ASSERT_EQ(RunTool({"qpdf", "--show-encryption", dir / "locked.pdf"}, &said), 0);
            ASSERT_EQ(said.find("not encrypted"), std::string::npos) << said;
            // The same output names serve for all the rounds, so leftovers go first; otherwise a
            // run that wrote nothing would be judged by the previous round's file. Removing a file
            // that isn't there is no error, which covers the first round.
            fs::remove(dir / "locked.tif");
            fs::remove(dir / "locked.svg");
            if (std::string(source) == "scan") {
                // The scan goes through the -o command line and the drawing through a command
                // file, so both ways of opening a file meet each kind of encryption.
                ASSERT_EQ(RunTool({"env", "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                                  MorvantaProgram(), "-o", dir / "locked.tif", dir / "locked.pdf"}, &said), 0)
                    << what << said;
                std::string differing;
                EXPECT_EQ(RunTool({"sh", "-c", "exec compare -metric AE \"$1\" \"$2\" null: 2>&1", "compare",
                                   dir / "locked.tif", dir / "scan.png"},
                                  &differing),
                          0)
                    << what << differing;
                EXPECT_EQ(differing, "0") << what;
            } else {
                ASSERT_EQ(RunImport(dir,
                                    "LOADVECTOR\n" + (dir / "locked.pdf") + "\nSAVEASVECTOR\n" + (dir / "locked.svg") +
                                        "\nEXIT\n",
                                    &said),
                          0)
                    << what << said;
                // The whole SVG text is compared, so anything in it that varied with the source's
                // name or the run would fail here as well.
                EXPECT_EQ(morvanta::test::ReadFileText(dir / "locked.svg"), clearSvg) << what;
            }
        }
    }

    // A user password: refused in a line naming the file, nothing written.
    ASSERT_EQ(RunTool({"qpdf", "--encrypt", "secret", "owner", "256", "--", dir / "scan.pdf", dir / "secret.pdf"}), 0);
    // "$@" runs the words after the $0 placeholder unchanged, and 2>&1 catches the refusal
    // whichever stream it is written to. The exit status must be non-zero, besides the message
    // naming the file and the reason.
    EXPECT_NE(RunTool({"sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "XDG_CONFIG_HOME=" + (dir / "config"),
                       "XDG_CACHE_HOME=" + (dir / "cache"), MorvantaProgram(), "-o", dir / "secret.tif", dir / "secret.pdf"}, &said), 0);
    EXPECT_NE(said.find("secret.pdf"), std::string::npos) << said;
    EXPECT_NE(said.find("user password"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "secret.tif"));
}

} // namespace
