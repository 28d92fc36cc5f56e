// Text as a JSON string, quotes included: for the transcript and for one-line complaints.
#pragma once
#include <string>
#include <string_view>

// UTF-8 text; quotes, backslashes and control characters escaped, the rest as it stands.
std::string JsonQuoted(std::string_view utf8);

// Windows-1252 text, as the program's boxes hold it.
std::string JsonQuotedAnsi(std::string_view ansi);
