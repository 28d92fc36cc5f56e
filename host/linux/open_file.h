// A file the task has open, and what closing it does: a written file's data go to disk first,
// and a file created over another takes the other's place then, whole, or not at all.
#pragma once
#include <optional>

#include "host/linux/read_ahead.h"
#include "host/linux/staging.h"
#include "host/linux/write_gather.h"

struct OpenFile {
  int fd = -1;
  std::optional<ReadAhead> ahead;     // opened for reading: what has been read ahead
  std::optional<WriteGather> gather;  // opened for writing: what is written, gathered
  bool spoiled = false;               // a write failed or came short, so the file is not whole
  std::optional<Staging> staging;     // created over a file: the staging file that replaces it
};

// Closes the file, what is gathered written and synced first; 0 or the errno. A spoiled staging
// file is dropped, and that is no failure of the close: the write that spoiled it has been
// reported already.
int CloseFile(OpenFile& file);

// Closes the file, never putting a staging file in place: the file it would replace stands.
// Another file gets what is gathered, as at the end of a DOS task.
void AbandonFile(OpenFile& file);
