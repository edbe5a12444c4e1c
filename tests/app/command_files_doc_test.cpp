// docs/command_files.md lists every keyword the interpreter knows, and nothing it does not know.
#include "shell/automation/keywords.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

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

} // namespace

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
