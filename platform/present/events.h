// Outside effects that the presenter notes beside the window model: process starts, shell opens,
// foreground requests, end-session answers and the process's exit. Other modules report them here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plat {

struct ProcessEvent {
  std::optional<std::string> app;  // the application name given, Windows-shaped; none when null
  std::optional<std::string> cmd;  // the command line given; none when null
  std::vector<std::string> argv;   // what runs, host paths
  std::uint32_t flags = 0;         // creation flags
  bool run = true;                 // false when the start was only recorded
};

struct ShellEvent {
  std::optional<std::string> verb;
  std::string file;
  std::optional<std::string> params;
  int show = 0;
  bool run = true;
};

struct ForegroundEvent {
  std::string window;  // trace path of the window brought to the front
};

struct EndSessionEvent {
  std::string window;  // trace path of the top-level window asked
  bool answer = true;
};

struct ExitEvent {
  int status = 0;
};

using Event = std::variant<ProcessEvent, ShellEvent, ForegroundEvent, EndSessionEvent, ExitEvent>;

// Hands the event to the running presenter (a trace line); without one it is dropped. Any thread.
void NoteEvent(const Event& event);

}  // namespace plat
