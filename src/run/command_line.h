// The command line: options first, then the four file names.
//
//   KV17 [options] <in-file> <parameters-file> <out-file> <latex-file>
//
// Every option is one row of the option table in command_line.cpp; an option
// that takes a value is written "--name VALUE" or "--name=VALUE". "--" ends
// the options, so that a file whose name begins with "--" can still be given.
#pragma once

#include <string>
#include <vector>

#include "run/same_file.h"

namespace kv17 {

// What the command line asks for.
enum class command_action {
  run,          // a run on the four files
  help,         // print the help text, status 0
  version,      // print the version, status 0
  usage_error,  // print `error` (if any) and the usage message, status 1
};

struct command_line {
  command_action action = command_action::usage_error;
  // The four file names, in the order in-file, parameters-file, out-file,
  // latex-file (only when action is run).
  std::vector<std::string> files;
  // The options given, in the order given, each with its value ("" for an
  // option that takes none). A repeated option keeps its last value.
  std::vector<std::pair<std::string, std::string>> options;
  // For a usage error: one line naming what was wrong, or "" when the
  // command line simply held fewer than four file names.
  std::string error;

  // The value given for option name ("--json"), or nullptr when not given.
  const char* value_of(const char* name) const;
  bool has(const char* name) const { return value_of(name) != nullptr; }
  // The threads --jobs asks for (the last one given), 0 when not given.
  int jobs() const;

  // Every file of a run with its role, inputs first: the four file names,
  // then the files named by options. No written one may be another of them
  // (same_file_conflict).
  std::vector<named_file> named_files() const;
};

// Reads argv[1..argc-1]. Never fails: whatever is wrong becomes a usage error.
command_line parse_command_line(int argc, char** argv);

// The usage message, with program (the invocation name) in it; written to
// standard error after a usage error. A command line that only holds too few
// file names gets the two lines it always had; with with_options (an option
// was given, or one was wrong) a third line shows the options too.
std::string usage_text(const char* program, bool with_options);

// The text of --help: synopsis, the files, the options, the environment.
std::string help_text(const char* program);

// The text of --version.
std::string version_text();

}  // namespace kv17
