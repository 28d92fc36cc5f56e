// What a host tells the user beside the boxes, in the words every host uses: the step a failed
// file request was and why, a text file with LF line ends, and a restart that does not happen.
#pragma once

// The file requests, as a failure line names them: "creating c:\msdos.sys ...".
constexpr char STEP_FINDING[] = "finding";
constexpr char STEP_SETTING_ATTRIBUTES[] = "setting the attributes of";
constexpr char STEP_OPENING[] = "opening";
constexpr char STEP_CREATING[] = "creating";
constexpr char STEP_DELETING[] = "deleting";
constexpr char STEP_READING[] = "reading";
constexpr char STEP_WRITING[] = "writing";
constexpr char STEP_CLOSING[] = "closing";

// DOS's own reasons for refusing a request on a file.
constexpr char IS_DIRECTORY[] = "it is a directory";
constexpr char IS_READ_ONLY[] = "it is read-only";

// The end of a failure line: a write that came short, or the DOS error given, then ")".
constexpr char SHORT_WRITE_WHY[] = " (the write came short)";
constexpr char DOS_ERROR_WHY[] = " (DOS error ";

// After the file's name: why "Invalid format for MSDOS.*!" came, then how to convert it and
// RUN_AGAIN.
constexpr char LF_LINE_ENDS[] =
    " has LF line ends where DOS wants CR LF, so its lines are not seen: convert it";
constexpr char RUN_AGAIN[] = ", then run again";

// The start of the line that says why a restart asked for does not happen.
constexpr char NO_RESTART[] = "no restart: ";
