// "dealer.inf": Base64 decoding as the program does it, the file's validity and its addresses.
#include "core/settings/dealer_file.h"
#include "settings_test_support.h"

namespace {

// ReadDealerInfo takes no path, so a test puts the file into the fixture's folder under its fixed
// name, calls the read and then looks at the global DealerInfo. A test that leaves out WriteDealer
// covers the missing file.
class DealerFileTest : public SettingsTest {
  protected:
    void WriteDealer(const std::string& text) { morvanta::test::WriteFileText(dir / "dealer.inf", text); }
};

TEST_F(DealerFileTest, DecodesLikeTheProgram) {
    struct Case {
        const char* encoded;
        const char* decoded;
    };
    // "QQBC" decodes to the bytes 65, 0, 66, and dropping the zero leaves "AB". An unpadded tail
    // counts after a full group, so "QUJDREU" gives "ABCDE", while "QUJ", with fewer than four
    // characters in total, gives nothing.
    const Case cases[] = {
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJD REVG", "ABCDEF"},
        {"QUJD\tREVG", "ABCDEF"},
        {"QUJ", ""},
        {"QUJDREU", "ABCDE"},
        {"", ""},
        {"AAAA", ""},
        {"QQBC", "AB"}, // encoded zero bytes never reach the output
        {"aHR0cHM6Ly9leGFtcGxlLmNvbS8=", "https://example.com/"},
        {"!!!!", ""}, // outside the alphabet counts as zero
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeBase64(c.encoded), c.decoded) << c.encoded;
}

TEST_F(DealerFileTest, ValidFileFillsTheSixTexts) {
    // The line holding just "~" marks the file as valid; the six lines after it become texts 1 to
    // 6 in order, the last being the contact address.
    WriteDealer("~\r\nQUJD\r\nQUI=\r\nQQ==\r\nQUJDREU\r\nQUJD REVG\r\naHR0cHM6Ly9leGFtcGxlLmNvbS8=\r\n");
    ReadDealerInfo();
    EXPECT_EQ(DealerInfo.DealerInfoPresent, 1);
    EXPECT_EQ(DealerInfo.DealerTexts,
              (std::array<std::string, 6>{"ABC", "AB", "A", "ABCDE", "ABCDEF", "https://example.com/"}));
    EXPECT_EQ(DealerContactUrl(), "https://example.com/");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(DealerFileTest, InvalidOrMissingFilesLeaveNoDealer) {
    ReadDealerInfo();
    EXPECT_EQ(DealerInfo.DealerInfoPresent, 0);
    // The mark must be the whole first line: a trailing space or a second "~" already makes the
    // file invalid.
    for (const char* first : {"~ ", "~~", "x", ""}) {
        // Old values are planted so that a read which merely returned early would fail; an invalid
        // file has to clear the texts and the flag.
        DealerInfo.DealerTexts[0] = "old";
        DealerInfo.DealerInfoPresent = 1;
        WriteDealer(std::string(first) + "\nQUJD\n");
        ReadDealerInfo();
        EXPECT_EQ(DealerInfo.DealerInfoPresent, 0) << '"' << first << '"';
        EXPECT_EQ(DealerInfo.DealerTexts[0], "");
        EXPECT_EQ(DealerContactUrl(), "");
    }
}

TEST_F(DealerFileTest, MissingAndEmptyLinesGiveEmptyTextsInTheirPlace) {
    // An empty second text must not move the third into its place.
    WriteDealer("~\nQUJD\n\nQUI=\n");
    ReadDealerInfo();
    EXPECT_EQ(DealerInfo.DealerInfoPresent, 1);
    EXPECT_EQ(DealerInfo.DealerTexts, (std::array<std::string, 6>{"ABC", "", "AB", "", "", ""}));
}

TEST_F(DealerFileTest, LongTextsAreCutToTheirCapacity) {
    std::string encoded;
    for (int i = 0; i < 250; ++i)
        encoded += "QUJD"; // 750 bytes decoded, from a 1000-character line
    std::string text = "~\n";
    for (int i = 0; i < 6; ++i)
        text += encoded + "\n";
    WriteDealer(text);
    ReadDealerInfo();
    // A capacity counts one place more than the text can hold, hence the minus one.
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(DealerInfo.DealerTexts[i].size(), DealerTextCapacities[i] - 1);
}

TEST_F(DealerFileTest, OnlyWebAndMailAddressesMayBeOpened) {
    struct Case {
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://example.com/support", true},
        {"HTTP://example.com", true},
        {"mailto:help@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"; rm -rf /", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedUrl(c.url), c.allowed) << c.url;
    // "file:///etc" encoded as text 6.
    WriteDealer("~\nQQ==\nQQ==\nQQ==\nQQ==\nQQ==\nZmlsZTovLy9ldGM=\n");
    ReadDealerInfo();
    // Reading stores the text as it stands; the check comes in DealerContactUrl, which returns an
    // empty address instead.
    EXPECT_EQ(DealerInfo.DealerTexts[5], "file:///etc");
    EXPECT_EQ(DealerContactUrl(), "");
}

} // namespace
