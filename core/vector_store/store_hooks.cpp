// The installed services of the floors above the vector store.
#include "core/vector_store/store_hooks.h"

#include "core/vector_store/text_table_state.h"

#include <utility>

namespace {
// Each service sits in a function-local static, built on first use, so an owner can install its
// function during static initialisation in whatever order the files start. An empty std::function
// tests false, which is how the calls below detect a service that is not installed.
EndpointSnapper& Snapper() {
    static EndpointSnapper snapper;
    return snapper;
}
ViewRepainter& Repainter() {
    static ViewRepainter repainter;
    return repainter;
}
TextStringMeasurer& Measurer() {
    static TextStringMeasurer measurer;
    return measurer;
}
TextBoxPicker& BoxPicker() {
    static TextBoxPicker picker;
    return picker;
}
CharsInAreaDeleter& CharsDeleter() {
    static CharsInAreaDeleter deleter;
    return deleter;
}
} // namespace

// Installing replaces the earlier function; passing an empty one brings back the default.
void SetEndpointSnapper(EndpointSnapper snapper) {
    Snapper() = std::move(snapper);
}
// Without a snapper the result is 0 and the point is untouched, which end-point attachment takes
// as not snapped.
int SnapEndpointToNearest(double* x, double* y, int mode, int which) {
    return Snapper() ? Snapper()(x, y, mode, which) : 0;
}

void SetViewRepainter(ViewRepainter repainter) {
    Repainter() = std::move(repainter);
}
void RepaintViewRect(const ExtentsBox& box) {
    if (Repainter()) Repainter()(box);
}

void SetTextStringMeasurer(TextStringMeasurer measurer) {
    Measurer() = std::move(measurer);
}
// Without a measurer the box stored with the string is returned as left, top, right, bottom. The
// index is not checked, so it must lie within TextStringTable.
void MeasureTextStringCovered(double box[4], platform::gdi::DcHandle dc, int index) {
    if (Measurer()) {
        Measurer()(box, dc, index);
        return;
    }
    const TextStringRecord& t = TextStrings.TextStringTable[static_cast<size_t>(index)];
    box[0] = t.BoxLeft;
    box[1] = t.BoxTop;
    box[2] = t.BoxRight;
    box[3] = t.BoxBottom;
}

void SetTextBoxPicker(TextBoxPicker picker) {
    BoxPicker() = std::move(picker);
}
// Without a picker the result is -1 and corners is left unwritten.
int PickTextBoxIfInstalled(double tolerance, int index, double x, double y, double corners[10]) {
    return BoxPicker() ? BoxPicker()(tolerance, index, x, y, corners) : -1;
}

void SetCharsInAreaDeleter(CharsInAreaDeleter deleter) {
    CharsDeleter() = std::move(deleter);
}
void DeleteCharsInAreaIfInstalled(double x1, double y1, double x2, double y2, int flag) {
    if (CharsDeleter()) CharsDeleter()(x1, y1, x2, y2, flag);
}

// The last argument tells whether the function is set at the moment of the call, so the list is
// only meaningful after the owners have installed theirs.
void ListStoreHooks(platform::system::HookEntries& entries) {
    platform::system::AddHookEntry(entries, "core", "SetEndpointSnapper", true, static_cast<bool>(Snapper()));
    platform::system::AddHookEntry(entries, "core", "SetViewRepainter", true, static_cast<bool>(Repainter()));
    platform::system::AddHookEntry(entries, "core", "SetTextStringMeasurer", true,
                                   static_cast<bool>(Measurer()));
    platform::system::AddHookEntry(entries, "core", "SetTextBoxPicker", true, static_cast<bool>(BoxPicker()));
    platform::system::AddHookEntry(entries, "core", "SetCharsInAreaDeleter", true,
                                   static_cast<bool>(CharsDeleter()));
}
