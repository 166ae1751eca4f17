#pragma once
// How long a test may let one hostile input run before it counts as a hang. It guards against work
// that grows faster than the input (quadratic work on these inputs takes minutes), not speed: speed
// targets are met in benchmarks. A sanitizer build, or one without optimisation, is ten to twenty
// times slower, and a loaded machine slower again.

#include <chrono>

namespace pelmatic::test {

#if defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
inline constexpr std::chrono::seconds HangGuard{300};
#else
inline constexpr std::chrono::seconds HangGuard{20};
#endif

} // namespace pelmatic::test
