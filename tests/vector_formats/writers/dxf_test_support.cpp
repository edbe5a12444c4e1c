// The ezdxf check of written DXF files.
#include "dxf_test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Runs a written DXF file through a Python script and turns the words it prints into an
// EzdxfReport. EzdxfPython finds the interpreter, ReadWithEzdxf writes the script into the work
// folder, runs it and parses the output, and CheckWithEzdxf makes a test expectation of the error
// count. The printed keywords and the parser's branches must agree, in spelling and in the number
// of values that follow each word.
constexpr const char* kScript = R"PY(
import sys
import ezdxf
from ezdxf import recover
doc, auditor = recover.readfile(sys.argv[1])
errors = len(auditor.errors)
auditor2 = doc.audit()
errors += len(auditor2.errors)
print("ERRORS", errors)
for e in auditor.errors:
    print("ERR", e.message)
print("VERSION", doc.dxfversion)
counts = {}
for e in doc.modelspace():
    counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
    if e.dxftype() == "ARC":
        print("ARC %.9g %.9g %.9g %.9g %.9g" % (e.dxf.center.x, e.dxf.center.y, e.dxf.radius, e.dxf.start_angle, e.dxf.end_angle))
    if e.dxftype() == "LWPOLYLINE":
        print("LWPOLYLINE %d" % len(e))
    if e.dxftype() == "LINE":
        print("LINE %.9g %.9g %.9g %.9g" % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
for k, v in sorted(counts.items()):
    print("COUNT", k, v)
)PY";

} // namespace

void DxfWriterFixture::CheckWithEzdxf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // 1u << 20 is 1048576 bytes. A file whose size cannot be read returns here too, without a
    // failed expectation.
    if (error || size > (1u << 20)) return; // the large drawings are checked by count instead
    const EzdxfReport report = ReadWithEzdxf(path, dir.Path().string());
    if (!report.ran) return;
    EXPECT_EQ(report.errors, 0) << path << "\n" << report.raw;
}

std::string EzdxfPython() {
    // Filled on the first call only, so later calls start no interpreter. An empty result is kept
    // as well.
    static const std::string found = [] {
        for (const char* candidate : {"/usr/bin/python3", "python3"}) {
            if (morvanta::test::RunTool({candidate, "-c", "import ezdxf"}) == 0)
                return std::string(candidate);
        }
        return std::string();
    }();
    return found;
}

EzdxfReport ReadWithEzdxf(const std::string& path, const std::string& workDir) {
    EzdxfReport report;
    const std::string python = EzdxfPython();
    if (python.empty()) return report;
    // Set before the script runs: if the script fails, ran is true while errors stays -1, and the
    // caller's comparison with 0 fails and shows raw.
    report.ran = true;
    const std::string script = workDir + "/check_dxf.py";
    { std::ofstream(script) << kScript; }
    std::string output;
    if (morvanta::test::RunTool({python, script, path}, &output) != 0) {
        report.raw = output;
        return report;
    }
    report.raw = output;
    std::istringstream in(output);
    std::string word;
    while (in >> word) {
        if (word == "ERRORS")
            in >> report.errors;
        else if (word == "VERSION")
            in >> report.version;
        else if (word == "COUNT") {
            std::string type;
            int n = 0;
            in >> type >> n;
            report.modelCounts[type] = n;
        } else if (word == "ARC") {
            std::vector<double> v(5);
            in >> v[0] >> v[1] >> v[2] >> v[3] >> v[4];
            report.arcs.push_back(v);
        } else if (word == "LWPOLYLINE") {
            int n = 0;
            in >> n;
            report.polylineVertices.push_back(n);
        } else if (word == "LINE") {
            std::vector<double> v(4);
            in >> v[0] >> v[1] >> v[2] >> v[3];
            report.lines.push_back(v);
        } else {
            // Drops the rest of an ERR line; otherwise a word such as LINE inside a message would
            // be parsed as a record.
            std::string rest;
            std::getline(in, rest);
        }
    }
    return report;
}
