// Helpers of the PDF tests: files assembled from object texts with a true cross-reference table,
// and the outside tools (qpdf, pdftoppm, tiff2pdf, img2pdf) run on them.
#pragma once

#include "pdf/pdf_document.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <string>
#include <vector>

namespace pdf_test {

// "%PDF-1.4", objects 1..n from the bodies ("<< ... >>" or with a stream), a table and a trailer.
inline std::string AssemblePdf(const std::vector<std::string>& bodies, const std::string& trailerExtra = "",
                               std::vector<size_t>* offsets = nullptr) {
    std::string s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> at;
    for (size_t i = 0; i < bodies.size(); ++i) {
        at.push_back(s.size());
        s += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = s.size();
    s += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : at) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        s += line;
    }
    s += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R " + trailerExtra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    if (offsets) *offsets = at;
    return s;
}

inline std::string Stream(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// qpdf's verdict: true when it finds nothing wrong (warnings count as wrong).
inline bool QpdfChecks(const std::string& path, std::string* output = nullptr) {
    std::string out;
    const int status = morvanta::test::RunTool({"qpdf", "--check", path}, &out);
    if (output) *output = out;
    return status == 0 && out.find("No syntax or stream encoding errors") != std::string::npos;
}

// Renders page 1 with pdftoppm as a grey or colour netpbm file at the resolution; the bytes after
// the header (one byte per sample), with the size.
inline bool RenderPage(const std::string& pdf, int dpi, bool grey, int* width, int* height,
                       std::vector<unsigned char>* samples) {
    const std::string stem = pdf + ".render";
    std::vector<std::string> argv = {"pdftoppm",  "-r", std::to_string(dpi), "-aa", "no",
                                     "-aaVector", "no", "-singlefile"};
    if (grey) argv.push_back("-gray");
    argv.push_back(pdf);
    argv.push_back(stem);
    if (morvanta::test::RunTool(argv) != 0) return false;
    const auto bytes = morvanta::test::ReadFileBytes(stem + (grey ? ".pgm" : ".ppm"));
    // "P5\nW H\n255\n"
    int fields = 0, value = 0;
    size_t i = 2;
    int got[3] = {0, 0, 0};
    while (i < bytes.size() && fields < 3) {
        const unsigned char c = bytes[i++];
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (i < bytes.size() && !(bytes[i] >= '0' && bytes[i] <= '9')) {
                got[fields++] = value;
                value = 0;
            }
        }
    }
    ++i; // the single white space after the maximum
    *width = got[0];
    *height = got[1];
    samples->assign(bytes.begin() + long(std::min(i, bytes.size())), bytes.end());
    return *width > 0 && *height > 0;
}

} // namespace pdf_test
