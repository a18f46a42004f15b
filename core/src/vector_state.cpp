/*
 * Runs VZEROUPPER on x86-64 processors with AVX, detected once per process, and does nothing on
 * other targets.
 */
#include "core/vector_state.h"

namespace pictrail {

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

namespace {

__attribute__((target("avx"))) void clearUpperHalves()
{
    __builtin_ia32_vzeroupper();
}

} // namespace

void ClearUpperVectorHalves()
{
    // A function-local static, so the CPU is queried once; __builtin_cpu_init must run before
    // __builtin_cpu_supports.
    static const bool hasAvx = (__builtin_cpu_init(), __builtin_cpu_supports("avx"));
    if (hasAvx)
        clearUpperHalves();
}

#else

void ClearUpperVectorHalves() {}

#endif

} // namespace pictrail
