/*
 * Turns templates given in dialog units into controls placed in pixels through a TextMeasurer, and
 * finds controls by their id.
 */
#include "frontend/installer/dialog_controls.h"

namespace installer {

PixelRect MapDialogRect(const frontend::TextMeasurer& measurer, UnitRect units) {
    const int left = frontend::DialogUnitsToPixelsX(measurer, units.x);
    const int top = frontend::DialogUnitsToPixelsY(measurer, units.y);
    // The size is the difference of the mapped edges. Two controls that share an edge in units
    // therefore share it in pixels after rounding.
    const int right = frontend::DialogUnitsToPixelsX(measurer, units.x + units.w);
    const int bottom = frontend::DialogUnitsToPixelsY(measurer, units.y + units.h);
    return {left, top, right - left, bottom - top};
}

std::vector<DialogControl> MapTemplate(const frontend::TextMeasurer& measurer,
                                       std::span<const ControlTemplate> table) {
    std::vector<DialogControl> controls;
    controls.reserve(table.size());
    for (const ControlTemplate& t : table) {
        DialogControl c;
        c.id = t.id;
        c.kind = t.kind;
        c.rect = MapDialogRect(measurer, t.units);
        // The text is copied, so each control owns its string apart from the table.
        c.text = std::string(t.text);
        controls.push_back(std::move(c));
    }
    return controls;
}

// When ids repeat, as with kNoControlId labels, the first match is returned.
DialogControl* FindControl(std::vector<DialogControl>& controls, int id) {
    for (DialogControl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

const DialogControl* FindControl(const std::vector<DialogControl>& controls, int id) {
    for (const DialogControl& c : controls)
        if (c.id == id) return &c;
    return nullptr;
}

}  // namespace installer
