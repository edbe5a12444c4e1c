/*
 * Checks how numeric TWAIN return and condition codes become names, and the table search with an
 * explicit entry count. Unlisted codes give an empty name, while the search itself reports failure
 * and leaves its output untouched.
 */
#include "scanning/source_codes.h"

#include <gtest/gtest.h>

namespace scanning {
namespace {

namespace ps = ::platform::scanning;

TEST(SourceCodes, NamesListedCodesAndLeavesOthersEmpty) {
    struct Case {
        std::uint16_t code;
        const char* returnName;
        const char* conditionName;
    };
    // The same number means different things in the two lists: 6 is TWRC_XFERDONE as a return code
    // but TWCC_BADCAP as a condition. 65535 is the largest value the type holds.
    const Case cases[] = {
        {0, "TWRC_SUCCESS", "TWCC_SUCCESS"},
        {1, "TWRC_FAILURE", "TWCC_BUMMER"},
        {3, "TWRC_CANCEL", "TWCC_NODS"},
        {6, "TWRC_XFERDONE", "TWCC_BADCAP"},
        {7, "TWRC_ENDOFLIST", ""},
        {8, "TWRC_INFONOTSUPPORTED", ""},
        {9, "TWRC_DATANOTAVAILABLE", "TWCC_BADPROTOCOL"},
        {11, "", "TWCC_SEQERROR"},
        {15, "", "TWCC_CAPSEQERROR"},
        {16, "", ""},
        {65535, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReturnCodeName(c.code), c.returnName) << c.code;
        EXPECT_EQ(ConditionCodeName(c.code), c.conditionName) << c.code;
    }
    // The interface's own codes carry the numbers the names belong to.
    EXPECT_EQ(ConditionCodeName(static_cast<std::uint16_t>(ps::ConditionCode::CapBadOperation)),
              "TWCC_CAPBADOPERATION");
    EXPECT_EQ(ReturnCodeName(static_cast<std::uint16_t>(ps::ReturnCode::NotDsEvent)), "TWRC_NOTDSEVENT");
}

TEST(SourceCodes, LookupLeavesTheOutputAloneWhenNotListed) {
    // The count passed in bounds the search, so code 5 is found with a count of 2 but not with 1.
    const CodeName table[] = {{2, "two"}, {5, "five"}};
    std::string out = "kept";
    EXPECT_FALSE(LookupCodeName(table, 2, 3, &out));
    EXPECT_EQ(out, "kept");
    EXPECT_TRUE(LookupCodeName(table, 2, 5, &out));
    EXPECT_EQ(out, "five");
    EXPECT_FALSE(LookupCodeName(table, 1, 5, &out)); // only the first entry is searched
}

} // namespace
} // namespace scanning
