/*
 * Names the vector kernels and tests at run time which of them the processor and system support,
 * listing them slowest first and caching the last as the one to use. Without the x86 kernels
 * compiled in, only the portable kernel passes.
 */
#include "base/byte_masks.h"

namespace brindlecast {

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::kSse2:
      return "sse2";
    case Kernel::kSsse3:
      return "ssse3";
    case Kernel::kAvx2:
      return "avx2";
    case Kernel::kAvx512:
      return "avx512bw";
    default:
      return "portable";
  }
}

bool kernel_supported(Kernel kernel) {
  if (kernel == Kernel::kPortable)
    return true;
#ifdef BRINDLECAST_X86_KERNELS
  // GCC's and clang's run-time checks ask cpuid for the instructions and
  // xgetbv for whether the system saves the wide registers.
  __builtin_cpu_init();
  // AVX2 counts as usable only together with BMI, BMI2 and POPCNT, and the AVX-512 case requires
  // all of these as well.
  bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
              __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  switch (kernel) {
    case Kernel::kSse2:
      return true;  // every x86-64 processor
    case Kernel::kSsse3:
      return __builtin_cpu_supports("ssse3");
    case Kernel::kAvx2:
      return avx2;
    case Kernel::kAvx512:
      return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl");
    default:
      break;
  }
#endif
  return false;
}

std::vector<Kernel> supported_kernels() {
  std::vector<Kernel> kernels;
  for (Kernel k :
       {Kernel::kPortable, Kernel::kSse2, Kernel::kSsse3, Kernel::kAvx2, Kernel::kAvx512})
    if (kernel_supported(k))
      kernels.push_back(k);
  return kernels;
}

Kernel best_kernel() {
  // A function-local static, computed once on the first call; back() is safe because kPortable
  // always passes.
  static const Kernel best = supported_kernels().back();
  return best;
}

}  // namespace brindlecast
