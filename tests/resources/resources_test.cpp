// The templates of resources/: registered by name, found without case, with the texts and ids
// the dialog procedures address.
#include "platform/ui/dialog.h"
#include "resources/dialog_template.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform::ui;

namespace {

// Looks up dialog templates by name and compares their controls with the ids and texts expected of
// them. FindControl returns the first control with an id, or null, and the tests use it both to
// require a control and to prove one absent. The last test walks every registered template and
// requires distinct ids, which is what makes a first match the only match.
const ControlTemplate* FindControl(const DialogTemplate& t, int id) {
    for (const ControlTemplate& c : t.controls)
        if (c.id == id) return &c;
    return nullptr;
}

TEST(Resources, PageDialogsHaveEveryControlWithItsText) {
    // Ids both page dialogs must carry. The letters A to E each occur twice under different ids,
    // so a control is told apart by its id and not by its text.
    const std::map<int, std::string> shared = {
        {2347, "A4"},       {2348, "A3"},        {2349, "A2"},      {2350, "A1"},
        {2357, "A0"},       {2367, "A"},         {2363, "B"},       {2364, "C"},
        {2365, "D"},        {2366, "E"},         {2379, "A"},       {2368, "B"},
        {2369, "C"},        {2370, "D"},         {2372, "E"},       {2374, "72"},
        {2352, "100"},      {2376, "150"},       {2355, "200"},     {2356, "300"},
        {2373, "600"},      {2567, "1016"},      {2375, "1200"},    {2351, "Custom (Pixels)"},
        {2358, "Portrait"}, {2359, "Landscape"}, {2361, "AutoCAD"}, {2360, "GreyScale"},
        {2362, "Default"},  {2353, ""},          {2354, ""},        {1, "OK"},
        {2, "Cancel"},      {3, "Help"},
    };
    const DialogTemplate* raster = FindDialogTemplate("newraster");
    const DialogTemplate* vector = FindDialogTemplate("NewVector");
    ASSERT_NE(raster, nullptr);
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(raster->caption, "New Raster Settings");
    EXPECT_EQ(vector->caption, "New Vector Settings");
    for (const DialogTemplate* t : {raster, vector})
        for (const auto& [id, text] : shared) {
            const ControlTemplate* c = FindControl(*t, id);
            ASSERT_NE(c, nullptr) << t->name << " " << id;
            EXPECT_EQ(c->text, text) << t->name << " " << id;
        }
    const std::map<int, std::string> depths = {
        {2342, "1 Bit"}, {2343, "4  Bit"}, {2344, "8 Bit"}, {2345, "24 Bit"}};
    for (const auto& [id, text] : depths) {
        ASSERT_NE(FindControl(*raster, id), nullptr);
        EXPECT_EQ(FindControl(*raster, id)->text, text);
        // The depth choices belong to the raster dialog alone, so their absence from the vector
        // dialog is checked too; 2890 below is the reverse case.
        EXPECT_EQ(FindControl(*vector, id), nullptr);
    }
    const ControlTemplate* trueColor = FindControl(*vector, 2890);
    ASSERT_NE(trueColor, nullptr);
    EXPECT_EQ(trueColor->text, "TrueColor");
    EXPECT_TRUE(trueColor->style & ControlHidden);
    EXPECT_EQ(FindControl(*raster, 2890), nullptr);
}

TEST(Resources, DpiDialogHasItsEditBesideItsLabel) {
    const DialogTemplate* dpi = FindDialogTemplate("Dpi");
    ASSERT_NE(dpi, nullptr);
    EXPECT_EQ(dpi->caption, "Dots Per Inch");
    ASSERT_NE(FindControl(*dpi, 1000), nullptr);
    EXPECT_EQ(FindControl(*dpi, 1000)->kind, ControlKind::Edit);
    EXPECT_NE(FindControl(*dpi, 1), nullptr);
    EXPECT_NE(FindControl(*dpi, 2), nullptr);
    // The label is searched for by kind and text, so the test does not depend on its id.
    bool label = false;
    for (const ControlTemplate& c : dpi->controls)
        label = label || (c.kind == ControlKind::Static && c.text == "DPI");
    EXPECT_TRUE(label);
}

TEST(Resources, EveryTemplateHasDistinctControlIds) {
    for (const std::string& name : RegisteredDialogNames()) {
        const DialogTemplate* t = FindDialogTemplate(name);
        ASSERT_NE(t, nullptr);
        std::map<int, int> seen;
        for (const ControlTemplate& c : t->controls) {
            // Controls may share the id -1, so it is exempt. For another id the count starts at 0:
            // its first control gives 1 and passes, a second gives 2 and fails.
            if (c.id != -1) {
                EXPECT_EQ(++seen[c.id], 1) << name << " control " << c.id;
            }
        }
    }
}

} // namespace
