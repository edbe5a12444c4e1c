// The file dialog's type list: every entry shows the type's whole name, entries that differ only in
// words inside parentheses stay apart, and the patterns sit last in the form Qt reads them.
#include "platform/qt/qt_internal.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using platform::qt::detail::NameFilters;
using platform::ui::ParseFileFilter;

TEST(FileTypeList, EachEntryKeepsItsWholeNameAndEndsWithItsPatterns) {
    const struct {
        const char* filter;
        const char* shown;
    } cases[] = {
        // Words in parentheses are part of the name: cut there, several types read alike.
        {"DXF (pre R14) (*.dxf)|*.dxf|", "DXF (pre R14) (*.dxf)"},
        {"DXF (R14 and later) (*.dxf)|*.dxf|", "DXF (R14 and later) (*.dxf)"},
        {"DWG (R2004 > 2006) (*.dwg)|*.dwg|", "DWG (R2004 > 2006) (*.dwg)"},
        {"*.tif (Gp4fax)|*.tif|", "*.tif (Gp4fax) (*.tif)"},
        {"*.cal (Type 1)|*.cal|", "*.cal (Type 1) (*.cal)"},
        // A name that ends by listing its patterns gets the list Qt splits at spaces.
        {"HPGL (*.hpg,*.hgl,*.hpgl,*.plt)|*.hpg;*.hgl;*.hpgl;*.plt|", "HPGL (*.hpg *.hgl *.hpgl *.plt)"},
        {"All Raster Files|*.bmp;*.tif|", "All Raster Files (*.bmp *.tif)"},
        {"*.bmp|*.bmp|", "*.bmp"},
        {"*.*|*.*|", "*.*"},
    };
    for (const auto& c : cases) {
        const QStringList shown = NameFilters(ParseFileFilter(c.filter));
        ASSERT_EQ(shown.size(), 1) << c.filter;
        EXPECT_EQ(shown.front().toStdString(), c.shown) << c.filter;
    }
}

TEST(FileTypeList, TypesOfOneExtensionStayDistinctEntries) {
    // The save lists hold several types of one extension; the entry chosen is found again by its
    // text, so two equal texts would save the first one's type whichever was picked.
    const char* lists[] = {
        "*.bmp|*.bmp|*.tif (uncomp)|*.tif|*.tif (pkbits)|*.tif|*.tif (Gp3fax)|*.tif|*.tif (Gp4fax)|*.tif|",
        "DXF (pre R14) (*.dxf)|*.dxf|DXF (R14 and later) (*.dxf)|*.dxf|DWG (R2000 > 2002) (*.dwg)|*.dwg|"
        "DWG (R2004 > 2006) (*.dwg)|*.dwg|DWG (R2007 > 2010) (*.dwg)|*.dwg|",
    };
    for (const char* list : lists) {
        const auto filters = ParseFileFilter(list);
        const QStringList shown = NameFilters(filters);
        ASSERT_EQ(size_t(shown.size()), filters.size()) << list;
        std::set<QString> distinct(shown.begin(), shown.end());
        EXPECT_EQ(distinct.size(), filters.size()) << shown.join(" | ").toStdString();
    }
}

} // namespace
