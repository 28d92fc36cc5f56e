// The rewrite's tests on the first bytes of a line, each a prefix folded once when the program is
// built. The text is a buffer of at least FoldedPrefix::TEXT_SPAN bytes, zero past the line.
#pragma once
#include "services/counted.h"
#include "switch/folded_prefix.h"
#include "switch/texts.h"

template <const auto& Pattern>
bool LineBeginsWith(const char* text) {
  static constexpr FoldedPrefix prefix(Pattern, LengthOf(Pattern));
  static_assert(LengthOf(Pattern) <= FoldedPrefix::MAX);
  return prefix.Begins(text);
}

// A boot file's first line: a [Paths] or an [Options] header.
inline bool BeginsAsBootFile(const char* text) {
  return LineBeginsWith<PathsHeader>(text) || LineBeginsWith<OptionsHeader>(text);
}

// A key line, whose ninth character is the value.
inline bool IsKeyLine(const char* text) { return LineBeginsWith<KeyPrefix>(text); }
