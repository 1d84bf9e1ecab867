// The library's log output: normal texts are written while the log level is at least 0, verbose
// texts while it is above 0; to the standard error stream, or appended to files in the log folder.
#pragma once

#include <cstdint>
#include <cstdio>

void fen_errout(const char* format, ...) __attribute__((format(printf, 1, 2)));
void fen_errout_verbose(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The file of the next text, or null for the standard error stream; the caller closes it.
FILE* fen_log_open();

// Log settings; the defaults are level 0, no folder, no file size limit and no dumps.
void fen_log_set_level(int32_t level);
int32_t fen_log_get_level();
// Up to 511 characters; an empty or null folder sends the texts to the standard error stream.
void fen_log_set_folder(const char* folder);
void fen_log_set_max_file_size(uint32_t bytes);
void fen_log_set_dump(uint32_t on);
uint32_t fen_log_get_dump();
// The process id that names the log files (set at start-up).
void fen_log_set_pid(int32_t pid);

// A text argument that may be null, for "%s".
inline const char* fen_text_or(const char* text, const char* fallback) { return text != nullptr ? text : fallback; }
