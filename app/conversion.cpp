// The one-line conversion: a command file the run writes for itself, over plain names.
#include "app/conversion.h"

#include "platform/system/paths.h"
#include "platform/system/process.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The extension of a file name, lower case, without its dot; a name's trailing blanks are part of
// the name, not of the type.
std::string ExtensionOfName(const std::string& name) {
    const std::string file = fs::path(name).filename().string();
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = Lower(file.substr(dot + 1));
    while (!ext.empty() && (ext.back() == ' ' || ext.back() == '\t'))
        ext.pop_back();
    return ext;
}

constexpr const char* RasterExtensions[] = {"tif", "tiff", "bmp", "pcx", "png", "jpg", "jpeg", "jpe", "gif",
                                            "img", "cal", "cg4", "gp4", "mil", "cit", "pdf"};
constexpr const char* DrawingExtensions[] = {"dxf", "txf", "hpgl", "hpg", "hgl", "plt"};

bool OneOf(const std::string& ext, const auto& list) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* e) { return ext == e; });
}

// The drawing types a conversion writes; each is saved under its own name with SAVEASVECTOR
// (G-code through a DXF name first: SAVEVECTORNC names it after the drawing).
constexpr const char* VectorOutputs[] = {"dxf", "svg", "svgz", "pdf", "hpgl", "hpg", "hgl", "plt", "wmf", "emf", "nc"};
constexpr const char* RasterOutputs[] = {"tif", "bmp", "pcx", "png", "jpg", "jpeg", "jpe", "gif",
                                         "img", "cal", "cg4", "gp4", "mil", "cit"};

// A name the command file can hold as it stands: no apostrophe or line end (they split lines), no
// backslash (a separator there), no blanks at its end, and short enough.
bool PlainForCommandFile(const std::string& path) {
    if (path.empty() || path.size() > 200) return false;
    if (path.find_first_of("'\\\n\r") != std::string::npos) return false;
    return path.back() != ' ' && path.back() != '\t';
}

std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path p = fs::absolute(path, error);
    return error ? path : p.lexically_normal().string();
}

} // namespace

std::string FileExtensionOf(const std::string& name) {
    const std::string file = fs::path(name).filename().string();
    const size_t dot = file.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : Lower(file.substr(dot + 1));
}

FileIdentity IdentifyFile(const std::string& path) {
    FileIdentity id;
    errno = 0;
    std::FILE* f = platform::system::OpenRegularFileForReading(path);
    if (f == nullptr) {
        const int error = errno;
        if (platform::system::IsNotRegularFile(path)) {
            id.kind = FileKind::Special;
            id.problem = "not a regular file (a folder, pipe or device)";
        } else {
            id.kind = FileKind::Missing;
            id.error = error;
            id.problem = std::strerror(error);
        }
        return id;
    }
    unsigned char b[512] = {};
    const size_t n = std::fread(b, 1, sizeof b, f);
    std::fclose(f);
    auto starts = [&](const char* magic, size_t len) { return n >= len && std::memcmp(b, magic, len) == 0; };
    const std::string ext = ExtensionOfName(path);
    auto is = [&](FileKind kind, const char* extension, std::initializer_list<const char*> also = {}) {
        id.kind = kind;
        id.extension = extension;
        // A name that already says the type (".tiff" for a TIFF) keeps its own spelling.
        if (ext == extension || std::any_of(also.begin(), also.end(), [&](const char* e) { return ext == e; }))
            id.extension = ext;
        return id;
    };
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return is(FileKind::Raster, "tif", {"tiff"});
    if (starts("\x89PNG\r\n\x1a\n", 8)) return is(FileKind::Raster, "png");
    if (starts("\xff\xd8\xff", 3)) return is(FileKind::Raster, "jpg", {"jpeg", "jpe"});
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return is(FileKind::Raster, "gif");
    if (starts("%PDF-", 5)) return is(FileKind::Raster, "pdf");
    if (starts("BM", 2) && n >= 26) return is(FileKind::Raster, "bmp");
    if (n >= 128 && b[0] == 0x0a && b[1] <= 5 && b[2] == 1) return is(FileKind::Raster, "pcx");
    // Types without a signature of their own go by their extension.
    if (OneOf(ext, RasterExtensions) && ext != "pdf") return is(FileKind::Raster, ext.c_str());
    if (OneOf(ext, DrawingExtensions)) return is(FileKind::Drawing, ext.c_str());
    // Text: no control bytes but the line ends and tabs (and the end-of-file mark of old editors).
    const bool text = std::all_of(b, b + n, [](unsigned char c) {
        return c >= 0x20 || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0x1a;
    });
    id.kind = text ? FileKind::Text : FileKind::Unknown;
    id.extension = ext;
    return id;
}

std::string PresetKeyword(const std::string& name) {
    std::string key;
    for (char c : Lower(name))
        if (c != ' ' && c != '-' && c != '_') key += c;
    struct Preset {
        const char* key;
        const char* keyword;
    };
    static constexpr Preset Presets[] = {
        {"architectural", "TYPEARCHITECT"}, {"architect", "TYPEARCHITECT"}, {"electrical", "TYPEELECTRICAL"},
        {"mechanical", "TYPEMECHANICAL"},   {"cncprofile", "TYPECNC"},      {"cnc", "TYPECNC"},
        {"siteplan", "TYPESITEPLAN"},       {"contourmap", "TYPECONTOUR"},  {"contour", "TYPECONTOUR"},
        {"sketch", "TYPESKETCH"},           {"outline", "TYPEOUTLINE"},     {"user", "TYPEUSER"},
        {"scanline", "TYPESCANLINE"},
    };
    for (const Preset& p : Presets)
        if (key == p.key) return p.keyword;
    return {};
}

bool PrepareConversion(const CommandLineOptions& options, const std::string& folder, ConversionPlan* plan,
                       std::string* problem) {
    plan->items.clear();
    std::string preset;
    if (!options.preset.empty()) {
        preset = PresetKeyword(options.preset);
        if (preset.empty()) {
            *problem = "unknown preset '" + options.preset +
                       "' (Architectural, Electrical, Mechanical, CNC Profile, Site Plan, Contour Map, Sketch, "
                       "Outline, User, ScanLine)";
            return false;
        }
    }
    std::error_code error;
    const bool intoFolder = options.inputs.size() > 1 || fs::is_directory(options.output, error) ||
                            options.output.back() == '/';
    std::string type = Lower(options.type);
    if (!type.empty() && type.front() == '.') type.erase(0, 1);
    if (!intoFolder) {
        if (!type.empty()) {
            *problem = "--type is for -o FOLDER; the output's extension gives its type";
            return false;
        }
        type = ExtensionOfName(options.output);
        if (type.empty()) {
            *problem = "the output " + options.output + " has no extension to tell its type";
            return false;
        }
    } else if (type.empty()) {
        type = "dxf";
    }
    const bool vector = OneOf(type, VectorOutputs);
    const bool rasterOut = OneOf(type, RasterOutputs);
    if (!vector && !rasterOut) {
        *problem = "cannot write the type ." + type;
        return false;
    }
    if (intoFolder) {
        fs::create_directories(options.output, error);
        if (!fs::is_directory(options.output)) {
            *problem = options.output + ": cannot make the folder: " + error.message();
            return false;
        }
    }
    const bool several = options.inputs.size() > 1;
    if (!several && !PlainForCommandFile(folder)) {
        *problem = "the work folder " + folder + " has a name the run cannot use; name another with --work-dir";
        return false;
    }
    std::string text = "REMARK written by morvanta -o\n";
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const std::string& input = options.inputs[i];
        const FileIdentity id = IdentifyFile(input);
        if (id.kind == FileKind::Missing || id.kind == FileKind::Special) {
            *problem = input + ": " + id.problem;
            return false;
        }
        if (id.kind != FileKind::Raster && id.kind != FileKind::Drawing) {
            *problem = input + ": not a raster image or a drawing this program reads";
            return false;
        }
        if (id.kind == FileKind::Drawing && !vector) {
            *problem = input + ": a drawing cannot be saved as a raster (." + type + ")";
            return false;
        }
        ConversionItem item;
        item.input = input;
        if (intoFolder) {
            std::string stem = fs::path(input).filename().string();
            const size_t dot = stem.find_last_of('.');
            if (dot != std::string::npos && dot > 0) stem.erase(dot);
            item.target = (fs::path(options.output) / (stem + "." + type)).string();
        } else {
            item.target = options.output;
        }
        // A result never replaces an input: that would lose the scan if the run failed halfway.
        for (const std::string& other : options.inputs)
            if (fs::equivalent(other, item.target, error)) {
                *problem = item.target + ": the output would replace an input";
                return false;
            }
        for (const ConversionItem& earlier : plan->items)
            if (Absolute(earlier.target) == Absolute(item.target)) {
                *problem = item.target + ": two inputs would give the same output";
                return false;
            }
        if (several) {
            // Each input gets a run of its own (ConvertEach): checked here, made there.
            plan->items.push_back(item);
            continue;
        }
        // The input under a plain name of the run's folder, the result staged there too.
        const std::string number = std::to_string(i + 1);
        const std::string linked = folder + "in" + number + "." + id.extension;
        fs::remove(linked, error);
        fs::create_symlink(Absolute(input), linked, error);
        if (error) {
            *problem = input + ": " + error.message();
            return false;
        }
        if (id.kind == FileKind::Raster) {
            text += "LOADRASTER\n" + linked + "\n";
            if (vector) {
                if (!preset.empty()) text += preset + "\n";
                text += "RUNALL\n";
            }
        } else {
            text += "LOADVECTOR\n" + linked + "\n";
        }
        item.staged = folder + "out" + number + "." + type;
        item.privateNames = {{linked, input}, {item.staged, item.target}};
        if (!vector) {
            text += "SAVEASRASTER\n" + item.staged + "\n";
        } else if (type == "nc") {
            const std::string drawing = folder + "out" + number + ".dxf";
            text += "SAVEASVECTOR\n" + drawing + "\nSAVEVECTORNC\n";
            item.privateNames.emplace_back(drawing, item.target);
        } else {
            text += "SAVEASVECTOR\n" + item.staged + "\n";
        }
        plan->items.push_back(item);
    }
    if (several) return true;
    plan->commandFile = folder + "convert.cmd";
    std::ofstream out(plan->commandFile, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        *problem = plan->commandFile + ": cannot write the run's command file";
        return false;
    }
    return true;
}

namespace {

// The result moved whole into place: renamed where it can be, else copied beside the target under
// a hidden name first, so a target is never left half-written.
bool MoveInto(const std::string& staged, const std::string& target, std::string* why) {
    if (::rename(staged.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) {
        *why = std::strerror(errno);
        return false;
    }
    const fs::path t(target);
    const std::string temporary = (t.parent_path() / ("." + t.filename().string() + ".morvanta-part")).string();
    std::error_code error;
    fs::copy_file(staged, temporary, fs::copy_options::overwrite_existing, error);
    if (!error && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    *why = error ? error.message() : std::strerror(errno);
    fs::remove(temporary, error);
    return false;
}

} // namespace

int ConvertEach(const CommandLineOptions& options, const ConversionPlan& plan) {
    std::error_code error;
    const std::string self = fs::read_symlink("/proc/self/exe", error).string();
    int status = 0;
    for (const ConversionItem& item : plan.items) {
        std::vector<std::string> args = {self, "--quiet"};
        if (!options.quiet) args.pop_back();
        if (!options.preset.empty()) args.insert(args.end(), {"--preset", options.preset});
        if (!options.programDir.empty()) args.insert(args.end(), {"--program-dir", options.programDir});
        if (!options.workDir.empty()) args.insert(args.end(), {"--work-dir", options.workDir});
        args.insert(args.end(), {"-o", item.target, "--", item.input});
        const platform::system::ProcessResult run = platform::system::StartProgram(args, true);
        if (!run.started)
            std::fprintf(stderr, "morvanta: %s: cannot start a run for it\n", item.input.c_str());
        if (!run.started || run.exitCode != 0) status = 1;
    }
    return status;
}

namespace {

// A message of the run in the user's names: the run's folder and its links are the program's
// business, not the user's.
std::string InUserNames(const ConversionItem& item, std::string text) {
    auto replaceAll = [&text](const std::string& from, const std::string& to) {
        if (from.empty()) return;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    // Whole paths first: the bare names are their tails.
    for (const auto& [own, user] : item.privateNames)
        replaceAll(own, user);
    for (const auto& [own, user] : item.privateNames)
        replaceAll(fs::path(own).filename().string(), user);
    return text;
}

// What a failed run said, as the reason after "INPUT: not converted: ". A message box's line
// ("Raster File Error: INPUT / 850 row(s) ...") loses the input's name, which the line starts with
// already; the interpreter's general words ("a warning was shown") go when the run said more.
std::string FailureReason(const ConversionItem& item, const std::vector<std::string>& runLines) {
    static constexpr std::string_view General[] = {"a warning was shown", "the command reported a failure"};
    std::vector<std::string> said;
    std::vector<std::string> general;
    for (const std::string& line : runLines) {
        const std::string text = InUserNames(item, line);
        const std::string named = ": " + item.input;
        std::string head; // a message box's caption, when the line named the input after it
        std::string rest;
        for (size_t begin = 0, end = 0; begin <= text.size(); begin = end + 3) {
            end = std::min(text.find(" / ", begin), text.size());
            std::string part = text.substr(begin, end - begin);
            if (begin == 0 && part.size() > named.size() && part.ends_with(named)) {
                head = part.substr(0, part.size() - named.size());
                continue;
            }
            if (part != item.input && !part.empty()) rest += (rest.empty() ? "" : " / ") + part;
        }
        const std::string reason = head.empty() ? rest : rest.empty() ? head : head + ": " + rest;
        if (reason.empty()) continue;
        const bool isGeneral = std::find(std::begin(General), std::end(General), reason) != std::end(General);
        std::vector<std::string>& into = isGeneral ? general : said;
        if (std::find(into.begin(), into.end(), reason) == into.end()) into.push_back(reason);
    }
    if (said.empty()) said = general;
    std::string joined;
    for (const std::string& reason : said)
        joined += (joined.empty() ? "" : " / ") + reason;
    return joined;
}

} // namespace

bool DeliverConversion(const ConversionPlan& plan, bool runSucceeded, const std::vector<std::string>& runLines,
                       std::vector<std::string>* lines) {
    bool all = true;
    for (const ConversionItem& item : plan.items) {
        std::error_code error;
        // A run that failed (a damaged scan loaded in part, a save that warned) puts nothing in place.
        if (!runSucceeded || !fs::is_regular_file(fs::symlink_status(item.staged, error))) {
            const std::string reason = FailureReason(item, runLines);
            lines->push_back(item.input + ": not converted" + (reason.empty() ? "" : ": " + reason));
            all = false;
            continue;
        }
        for (const std::string& line : runLines)
            lines->push_back(InUserNames(item, line));
        std::string why;
        if (!MoveInto(item.staged, item.target, &why)) {
            lines->push_back(item.input + ": not converted: " + item.target + ": " + why);
            all = false;
        }
    }
    return all;
}
