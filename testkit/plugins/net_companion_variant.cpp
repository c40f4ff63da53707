// Network companions that fail, for the tests of loading one. Built in
// variants chosen by compile definitions:
//   NETV_NOEXPORT   no InitBreltNetSubSystem export;
//   NETV_REFUSE     init answers 0;
//   NETV_EMPTY      init answers 1 and fills only the enumerate entry.
#include <cstdint>

#include "net/net_abi.h"

#define NETV_EXPORT extern "C" __attribute__((visibility("default")))

#if defined(NETV_NOEXPORT)
NETV_EXPORT int32_t InitSomethingElse(NetEntryTable* table) { return table ? 1 : 0; }
#else
namespace {
NetResult Enumerate(NetEnumProvidersCallback, void*) { return NET_OK; }
}  // namespace

NETV_EXPORT int32_t InitBreltNetSubSystem(NetEntryTable* table) {
#if defined(NETV_REFUSE)
    table->enumerate = Enumerate;
    return 0;
#else
    table->enumerate = Enumerate;
    return 1;
#endif
}
#endif

NETV_EXPORT void DeinitBreltNetSubSystem(void) {}
