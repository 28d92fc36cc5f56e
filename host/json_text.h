// Text as a JSON string, quotes included: for the transcript and for one-line complaints.
#pragma once
#include <string>
#include <string_view>

// UTF-8 text; quotes, backslashes and control characters (C0, DEL, C1) escaped, the rest as it
// stands. A byte that is no part of well-formed UTF-8, as a Linux name may hold, is escaped as
// its Latin-1 reading (0x9B as \u009b), so that the string is always valid JSON and names the
// byte; it then reads as the character U+0080 to U+00FF would.
std::string JsonQuoted(std::string_view utf8);

// UTF-8 text for a line a terminal shows: each control character (C0, DEL, C1) and each byte
// that is no part of well-formed UTF-8 a question mark, the other characters as they stand.
std::string TerminalText(std::string_view utf8);

// Windows-1252 text, as the program's boxes hold it.
std::string JsonQuotedAnsi(std::string_view ansi);

// Bytes that another program or a disk image chose, for a line a terminal shows: printable
// ASCII as it stands, every other byte a question mark, so that no escape sequence, 8-bit
// control or direction override of theirs reaches the terminal.
std::string PrintableAscii(std::string_view bytes);
