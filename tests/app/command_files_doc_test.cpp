// docs/command_files.md lists every keyword the interpreter knows, and nothing it does not know.
#include "shell/automation/keywords.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The keywords of the first column of the page's tables: "A or B", "A (*exact*)" and
// "REMARK (or a line ...)" give A and B.
std::vector<std::string> DocumentedKeywords() {
    const std::string page =
        morvanta::test::ReadFileText(morvanta::test::SourceDir() / "docs" / "command_files.md");
    std::vector<std::string> names;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| Keyword |", 0) == 0) continue;
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (const size_t bracket = cell.find(" ("); bracket != std::string::npos) cell.resize(bracket);
        std::istringstream words(cell);
        for (std::string word; words >> word;)
            if (word != "or") names.push_back(word);
    }
    return names;
}

// The rows of the page: keyword (the first one named) to its "In this build" cell.
std::map<std::string, std::string> StatusColumn() {
    const std::string page =
        morvanta::test::ReadFileText(morvanta::test::SourceDir() / "docs" / "command_files.md");
    std::map<std::string, std::string> rows;
    std::istringstream lines(page);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| ", 0) != 0 || line.rfind("| Keyword |", 0) == 0 || line.rfind("|---", 0) == 0) continue;
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        std::istringstream words(cell);
        std::string keyword;
        words >> keyword;
        const size_t last = line.rfind(" |", line.size() - 2);
        const size_t before = line.rfind("| ", last);
        rows[keyword] = line.substr(before + 2, last - before - 2);
    }
    return rows;
}

} // namespace

// What the page says each save keyword does is what the program does: run after a vectorized
// scan, exactly the keywords the page calls "not available" fail, and the rest write their file.
TEST(CommandFilesPage, TheStatusOfEachSaveKeywordIsWhatTheProgramDoes) {
    const std::map<std::string, std::string> rows = StatusColumn();
    morvanta::test::TempDir dir;
    std::filesystem::copy_file(morvanta::test::SourceDir() / "samples" / "drawing.tif", dir / "scan.tif");
    std::string script = "LOADRASTER\n" + (dir / "scan.tif") + "\nRUNALL\n";
    std::vector<std::string> keywords;
    std::set<std::string> unavailable;
    for (const auto& [keyword, status] : rows) {
        // The keywords without arguments that save the open raster or drawing under its own name.
        const bool save = (keyword.rfind("SAVEVECTOR", 0) == 0 || keyword.rfind("SAVERASTER", 0) == 0) &&
                          rows.count(keyword) && keyword != "SAVERASTER";
        if (!save) continue;
        keywords.push_back(keyword);
        script += keyword + "\n";
        if (status.rfind("not available", 0) == 0) unavailable.insert(keyword);
    }
    ASSERT_GT(keywords.size(), 25u);
    morvanta::test::WriteFileText(dir / "run.cmd", script + "EXIT\n");
    std::string log;
    (void)morvanta::test::RunTool({"/bin/sh", "-c", "exec \"$@\" 2>&1", "sh", "env",
                                   "XDG_CONFIG_HOME=" + (dir / "config"), "XDG_CACHE_HOME=" + (dir / "cache"),
                                   "ASAN_OPTIONS=detect_leaks=1", morvanta::test::MorvantaProgram(), "--headless",
                                   dir / "run.cmd"},
                                  &log);
    std::set<std::string> failed;
    for (const std::string& keyword : keywords)
        if (log.find(": " + keyword + ": ") != std::string::npos) failed.insert(keyword);
    EXPECT_EQ(failed, unavailable) << log;
}

TEST(CommandFilesPage, NamesEveryKeywordOfTheInterpreterAndOnlyThose) {
    const std::vector<std::string> names = DocumentedKeywords();
    ASSERT_GT(names.size(), 100u);
    std::set<int> covered;
    for (const std::string& name : names) {
        const Keyword k = MatchKeyword(name);
        EXPECT_NE(k, Keyword::None) << name << " is on the page but the interpreter does not know it";
        EXPECT_NE(k, Keyword::KestrelIgnored) << name;
        covered.insert(static_cast<int>(k));
    }
    for (int k = static_cast<int>(Keyword::Remark); k <= static_cast<int>(Keyword::KestrelDisplaySearchZone);
         ++k)
        if (k != static_cast<int>(Keyword::KestrelIgnored)) {
            EXPECT_TRUE(covered.count(k))
                << "keyword number " << k << " is missing from docs/command_files.md";
        }
}
