// What a rewrite should make of a boot file, worked out from the rules on their own, so that the
// fuzzer can hold the program against it.
#pragma once
#include <optional>
#include <string>

// The boot file's new contents with BootWin= set to mode, or nothing when it is refused.
std::optional<std::string> ModelRewrite(const std::string& contents, char mode);
