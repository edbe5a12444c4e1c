// How a subsystem declares its resources: dialog templates, menus, accelerator tables, bitmaps and strings
// are C++ data registered by name with platform::ui before main() runs.
//
// Declare a template as a namespace-scope constant and register it with a static registrar in the
// same .cpp file:
//
//     namespace {
//     const platform::ui::DialogTemplate NewRaster{
//         "NEWRASTER", "New Raster Settings", platform::ui::DialogUnits(0, 0, 300, 200),
//         {
//             {1, ControlKind::DefPushButton, "OK", DialogUnits(10, 170, 50, 14), WS_TABSTOP},
//             {2348, ControlKind::RadioButton, "A3", DialogUnits(20, 30, 40, 10)},
//         }};
//     const resources::DialogRegistration registerNewRaster{NewRaster};
//     } // namespace
//
// There is no central list to edit. Files in resources/ are always linked whole: morvanta_resources
// is an interface target that links the data library with the WHOLE_ARCHIVE feature, so a
// registrar nobody references still runs. A template kept in a subsystem's own folder must sit in
// the .cpp that also holds the code opening the dialog (which is then linked, and its registrar
// with it). Lookups are case-insensitive; a second template of the same name replaces the first.
#pragma once

#include "platform/ui/bitmap_resources.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"

#include <initializer_list>
#include <string_view>
#include <utility>

namespace resources {

struct DialogRegistration {
    explicit DialogRegistration(const platform::ui::DialogTemplate& dialogTemplate) {
        platform::ui::RegisterDialogTemplate(&dialogTemplate);
    }
};
struct MenuRegistration {
    explicit MenuRegistration(const platform::ui::MenuTemplate& menuTemplate) {
        platform::ui::RegisterMenuTemplate(&menuTemplate);
    }
};
struct AcceleratorRegistration {
    explicit AcceleratorRegistration(const platform::ui::AcceleratorTemplate& table) {
        platform::ui::RegisterAcceleratorTemplate(&table);
    }
};
struct BitmapRegistration {
    explicit BitmapRegistration(const platform::ui::BitmapResource& bitmap) {
        platform::ui::RegisterBitmapResource(&bitmap);
    }
};
struct StringTableRegistration {
    StringTableRegistration(std::initializer_list<std::pair<unsigned, std::string_view>> entries) {
        for (const auto& [id, text] : entries)
            platform::ui::RegisterString(id, text);
    }
};

} // namespace resources
