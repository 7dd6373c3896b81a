// Prints what the processor says it supports, as the kernels' clones see it: a line such as
// "avx=1 fma=1 avx2=1 avx512f=0". The same-bits leg checks with it that an emulated processor
// really hides what it should, so that the clones its programs pick are the ones it names.
#include <cstdio>

int main() {
    __builtin_cpu_init();
    std::printf("avx=%d fma=%d avx2=%d avx512f=%d\n", __builtin_cpu_supports("avx") ? 1 : 0,
                __builtin_cpu_supports("fma") ? 1 : 0, __builtin_cpu_supports("avx2") ? 1 : 0,
                __builtin_cpu_supports("avx512f") ? 1 : 0);
    return 0;
}
