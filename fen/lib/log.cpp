// Log output: one text at a time, each file opened, appended to and closed per text.
#include "fen/lib/log.h"

#include <cstdarg>
#include <cstring>

#include "fen/lib/osdep.h"
#include "fen/lib/stat.h"

namespace {

// Formats texts and appends them to a numbered file, or sends them to the standard error stream.
// The two output calls test the level and hand over to write_text, which takes its stream from
// fen_log_open and adds what it wrote to bytes_written. fen_log_open reads that count to decide
// when to move on to the next file number.
struct LogSettings {
  int32_t level = 0;
  char folder[512] = {};
  uint32_t max_file_size = 0;
  uint32_t dump = 0;
};

LogSettings settings;
uint32_t bytes_written = 0;
uint32_t file_number = 0;
int32_t log_pid = 0;

void write_text(const char* format, va_list args) {
  // Null stands for no folder as well as for a file that could not be opened; either way the text
  // goes to standard error and is not counted.
  FILE* file = fen_log_open();
  if (file == nullptr) {
    std::vfprintf(stderr, format, args);
    return;
  }
  int written = std::vfprintf(file, format, args);
  if (written > 0) bytes_written += static_cast<uint32_t>(written);
  std::fclose(file);
}

}  // namespace

FILE* fen_log_open() {
  if (settings.folder[0] == '\0') return nullptr;
  // The test comes before the next text, so a file may pass the limit by its last text. With a
  // limit of 100, 90 bytes and a 30-byte text make 120, and the text after that starts a new file.
  // A limit of 0 turns this off.
  if (settings.max_file_size > 0 && bytes_written > settings.max_file_size) {
    ++file_number;
    bytes_written = 0;
  }
  char name[512];
  fen_snprintf(name, sizeof name, "%s/stderr.%d.%d", settings.folder, log_pid, static_cast<int>(file_number));
  FILE* file = std::fopen(name, "a");
  fen_stat_log_open();
  return file;
}

void fen_errout(const char* format, ...) {
  if (settings.level < 0) return;
  va_list args;
  va_start(args, format);
  write_text(format, args);
  va_end(args);
}

void fen_errout_verbose(const char* format, ...) {
  if (settings.level <= 0) return;
  va_list args;
  va_start(args, format);
  write_text(format, args);
  va_end(args);
}

void fen_log_set_level(int32_t level) { settings.level = level; }
int32_t fen_log_get_level() { return settings.level; }

void fen_log_set_folder(const char* folder) {
  if (folder == nullptr) folder = "";
  std::snprintf(settings.folder, sizeof settings.folder, "%s", folder);
}

void fen_log_set_max_file_size(uint32_t bytes) { settings.max_file_size = bytes; }
void fen_log_set_dump(uint32_t on) { settings.dump = on; }
uint32_t fen_log_get_dump() { return settings.dump; }
void fen_log_set_pid(int32_t pid) { log_pid = pid; }
