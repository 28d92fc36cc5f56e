// A line of text built in place, without the heap: what the transcript and the complaints write.
#pragma once
#include <cstdint>

class LineText {
 public:
  static constexpr unsigned CAPACITY = 4096;  // longer lines are cut, never overrun

  void Clear() { length_ = 0; chars_[0] = '\0'; }
  LineText& Add(const char* text);
  LineText& AddNumber(long value);
  // Windows-1252 text as a JSON string, quotes included, in UTF-8 as on every host.
  LineText& AddJsonAnsi(const char* ansi);
  const char* Chars() const { return chars_; }
  unsigned Length() const { return length_; }

 private:
  void AddByte(char byte);

  char chars_[CAPACITY + 1] = {};
  unsigned length_ = 0;
};
