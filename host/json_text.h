// Text as a JSON string, quotes included: for the transcript and for one-line complaints.
#pragma once
#include <string>
#include <string_view>

// UTF-8 text; quotes, backslashes and control characters escaped, the rest as it stands.
std::string JsonQuoted(std::string_view utf8);

// Windows-1252 text, as the program's boxes hold it.
std::string JsonQuotedAnsi(std::string_view ansi);

// Bytes that another program or a disk image chose, for a line a terminal shows: printable
// ASCII as it stands, every other byte a question mark, so that no escape sequence, 8-bit
// control or direction override of theirs reaches the terminal.
std::string PrintableAscii(std::string_view bytes);
