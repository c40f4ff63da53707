// Reads arbitrary bytes as a resource companion file. Any text either loads
// or is refused whole; nothing may crash, hang or read outside the input.
// The parser keeps no state, so nothing is reset between inputs.
#include "system/dialog_resources.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool init = (fuzzkit::InstallFuzzEnvironment(), true);
    (void)init;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<DialogTemplate> templates;
    std::string error;
    if (ParseDialogResources(text, &templates, &error)) {
        // Every template that loaded can be looked at field by field.
        for (const DialogTemplate& t : templates)
            for (const DialogControl& c : t.controls)
                if (t.Control(c.id) == nullptr && c.id != -1) __builtin_trap();
    } else if (!templates.empty()) {
        __builtin_trap();  // a refused text leaves nothing behind
    }
    return 0;
}
