// The installer's dialogs as plain records: each control's kind, rectangle
// in pixels, text and state, built from a table of places in dialog units.
// The dialogs' arithmetic works on these; the FLTK views mirror them.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/common/dialog_units.h"

namespace installer {

// A control without a number of its own (a label).
inline constexpr int kNoControlId = -1;
// The buttons every dialog numbers alike.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

enum class ControlKind {
    kLabel,          // static text
    kGroupBox,       // a frame with its caption
    kCheckList,      // list of check boxes
    kEdit,           // one-line text field
    kButton,         // push button
    kDefaultButton,  // push button that Enter presses
    kCheckBox,
    kProgress,  // progress bar
    kPicture,   // area the dialog paints a picture into
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const PixelRect&) const = default;
};

// A control's place in dialog units.
struct UnitRect {
    int x, y, w, h;
};

struct ControlTemplate {
    int id;
    ControlKind kind;
    UnitRect units;
    std::string_view text;
};

struct DialogControl {
    int id = kNoControlId;
    ControlKind kind = ControlKind::kLabel;
    PixelRect rect;
    std::string text;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

// The rectangle in pixels: each edge mapped on its own, as the dialogs'
// templates are mapped.
PixelRect MapDialogRect(const frontend::TextMeasurer& measurer, UnitRect units);

// The controls of a template table, mapped.
std::vector<DialogControl> MapTemplate(const frontend::TextMeasurer& measurer,
                                       std::span<const ControlTemplate> table);

// The control numbered id; none when there is no such control.
DialogControl* FindControl(std::vector<DialogControl>& controls, int id);
const DialogControl* FindControl(const std::vector<DialogControl>& controls, int id);

}  // namespace installer
