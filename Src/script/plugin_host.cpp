#include "script/plugin_host.h"

namespace {

UserCodeModule g_userCode;

}  // namespace

// No plug-in serves globs yet; the loader sets this with the library's entry.
bool g_userCodeServesGlobs = false;
uint8_t* CallUserCodeGetGlobAddr(int, int) {
    return nullptr;
}

void AttachUserCode(const UserCodeModule& module) {
    g_userCode = module.library ? module : UserCodeModule{};
}

int32_t CallUserCodeDispatch(int32_t command, int32_t count, int32_t* arguments) {
    if (!g_userCode.library || !g_userCode.dispatch) return 0;
    return g_userCode.dispatch(g_userCode.block, command, count, arguments);
}
