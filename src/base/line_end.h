// The platform's line end, shared by whatever formats the console's lines.
#ifndef BRINDLECAST_BASE_LINE_END_H_
#define BRINDLECAST_BASE_LINE_END_H_

#include <string_view>

namespace brindlecast {

// The line end written after every message: CR LF on Windows, LF elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_LINE_END_H_
