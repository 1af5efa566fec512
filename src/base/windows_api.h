// Calling the Windows API from the program's UTF-8 text: conversion to and
// from UTF-16, and failures that carry the system's own description.
// Windows only.
#ifndef BRINDLECAST_BASE_WINDOWS_API_H_
#define BRINDLECAST_BASE_WINDOWS_API_H_

#include <string>
#include <string_view>
#include <system_error>

namespace brindlecast {

// UTF-16 for the wide ("W") functions. Invalid UTF-8 becomes U+FFFD.
std::wstring utf8_to_wide(std::string_view text);

// UTF-8 from UTF-16. An unpaired surrogate becomes U+FFFD.
std::string wide_to_utf8(std::wstring_view text);

// The category of Windows system error codes (GetLastError()). message() is
// the system's description from FormatMessageW, in UTF-8, in the user's
// language, without its line end.
const std::error_category& windows_category();

// Throws std::system_error for the Windows error `code`; its what() reads
// `what`, ": " and the system's description.
[[noreturn]] void throw_windows_error(unsigned long code, const std::string& what);

}  // namespace brindlecast

#endif  // BRINDLECAST_BASE_WINDOWS_API_H_
