#include "run/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef KV17_VERSION
// version_text appends this to a std::string, so a definition given by the build must be a string
// literal, quotes included.
#define KV17_VERSION "unknown"
#endif

namespace kv17 {

namespace {

// One option of the command line. Adding an option is adding a row here;
// the parser and the help text both read this table.
struct option_row {
  const char* name;        // "--help"
  // Steers the parser too: non-null makes a value compulsory and lists the option in the longer
  // usage line; nullptr makes "--name=value" an error.
  const char* value_name;  // the value's name in the help text ("FILE"), or nullptr
  const char* help;        // one line of the help text
};

const option_row kOptions[] = {
    {"--help", nullptr, "print this help and exit"},
    {"--version", nullptr, "print the version and exit"},
    {"--json", "FILE", "also write a JSON record of the results to FILE"},
    {"--html", "FILE", "also write an HTML view of the results to FILE"},
    {"--jobs", "N", "search the New patterns on N threads (default: every core)"},
};

// The value of --jobs: a whole number from 1 to kMaxJobs, or -1.
constexpr long kMaxJobs = 1024;
int jobs_value(const std::string& value) {
  if (value.empty() || value[0] < '0' || value[0] > '9') return -1;
  errno = 0;
  char* end = nullptr;
  const long n = strtol(value.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || n < 1 || n > kMaxJobs) return -1;
  return static_cast<int>(n);
}

// Matches the whole name, so an abbreviation such as "--js" is unknown.
const option_row* find_option(const std::string& name) {
  for (const option_row& row : kOptions)
    if (name == row.name) return &row;
  return nullptr;
}

// Starts from a fresh command_line, so options already parsed are dropped; a line with too few
// file names sets its action without this helper to keep them.
command_line usage_error(std::string error) {
  command_line cl;
  cl.action = command_action::usage_error;
  cl.error = std::move(error);
  return cl;
}

}  // namespace

// The last occurrence wins: "--json a --json b" gives "b". The pointer refers to text held in
// options, so it must not outlive or be kept across changes to them.
const char* command_line::value_of(const char* name) const {
  const char* found = nullptr;
  for (const auto& [option, value] : options)
    if (option == name) found = value.c_str();
  return found;
}

int command_line::jobs() const {
  const char* value = value_of("--jobs");
  return value ? jobs_value(value) : 0;
}

std::vector<named_file> command_line::named_files() const {
  std::vector<named_file> list;
  // Guards the fixed indexes below; with any other count the list is empty.
  if (files.size() != 4) return list;
  list.push_back({"in-file", files[0], false});
  list.push_back({"parameters-file", files[1], false});
  list.push_back({"out-file", files[2], true});
  list.push_back({"latex-file", files[3], true});
  if (const char* json = value_of("--json")) list.push_back({"JSON file", json, true});
  if (const char* html = value_of("--html")) list.push_back({"HTML file", html, true});
  return list;
}

command_line parse_command_line(int argc, char** argv) {
  command_line cl;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg.size() < 3 || arg.compare(0, 2, "--") != 0) break;
    std::string name = arg, value;
    bool has_value = false;
    if (size_t eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      has_value = true;
    }
    const option_row* row = find_option(name);
    if (!row)
      return usage_error("KV17: unknown option " + name + " (KV17 --help lists the options)");
    if (row->value_name) {
      if (!has_value) {
        if (i + 1 >= argc) return usage_error("KV17: the option " + name + " needs a value");
        value = argv[++i];
      }
      if (name == "--jobs") {
        if (jobs_value(value) < 0)
          return usage_error("KV17: the option --jobs needs a whole number of threads from 1 to " +
                             std::to_string(kMaxJobs) + ", not \"" + value + "\"");
      } else if (value.empty())
        return usage_error("KV17: the option " + name + " was given an empty file name");
    } else if (has_value) {
      return usage_error("KV17: the option " + name + " takes no value");
    }
    cl.options.emplace_back(name, value);
  }
  // --help and --version answer at once, whatever else is on the line.
  if (cl.has("--help")) {
    cl.action = command_action::help;
    return cl;
  }
  if (cl.has("--version")) {
    cl.action = command_action::version;
    return cl;
  }
  for (; i < argc; ++i) cl.files.push_back(argv[i]);
  if (cl.files.size() < 4) {
    cl.action = command_action::usage_error;  // the options given are kept
    return cl;
  }
  if (cl.files.size() > 4)
    return usage_error("KV17: too many file names (the first extra one is " + cl.files[4] + ")");
  cl.action = command_action::run;
  return cl;
}

std::string usage_text(const char* program, bool with_options) {
  std::string text = std::string("Usage:\n\t") + program +
                     " <in-file> <parameters-file> <out-file> <latex-file>\n";
  if (!with_options) return text;
  // The options that change what a run writes, before the four names.
  text += std::string("\t") + program;
  for (const option_row& row : kOptions)
    if (row.value_name && strcmp(row.value_name, "FILE") == 0)
      text += std::string(" [") + row.name + " " + row.value_name + "]";
  text += " <in-file> <parameters-file> <out-file> <latex-file>\n";
  return text;
}

std::string help_text(const char* program) {
  std::string text = "Usage: ";
  text += program;
  text +=
      " [options] <in-file> <parameters-file> <out-file> <latex-file>\n"
      "\n"
      "Explains the New patterns of a corpus by multiple alignment with its Old\n"
      "patterns, and writes a plain-text report of the alignments and their scores.\n"
      "\n"
      "Files:\n"
      "  in-file          the corpus: New and Old patterns in bracket notation\n"
      "  parameters-file  the settings of the run, between PARAMETERS and END_PARAMETERS\n"
      "  out-file         the report (created or replaced)\n"
      "  latex-file       created empty\n"
      "The out-file, the latex-file and the files of --json and --html must not be\n"
      "either input file, nor each other.\n"
      "\n"
      "Options:\n";
  for (const option_row& row : kOptions) {
    std::string left = std::string("  ") + row.name;
    if (row.value_name) left += std::string(" ") + row.value_name;
    if (left.size() < 19)
      left.resize(19, ' ');
    else
      left += "  ";
    text += left + row.help + "\n";
  }
  text +=
      "  --               ends the options (a file name after it may begin with --)\n"
      "Options come before the four file names. An option that takes a value may\n"
      "also be written --json=FILE. An option given twice: the last one wins.\n"
      "With --jobs, the reports, records and views are those of --jobs 1, byte for\n"
      "byte; New patterns are searched at once only when each alignment holds one\n"
      "(ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON).\n"
      "\n"
      "Environment:\n"
      "  SOURCE_DATE_EPOCH  seconds since 1970-01-01 UTC: the report shows this time\n"
      "                     instead of the clock's, so two runs give the same report\n"
      "\n"
      "Exit status: 0 after a complete run, 1 after a usage error, a fatal error\n"
      "(its message ends the report) or a failed write, 128 + the signal's number\n"
      "after SIGINT or SIGTERM (the report's last line says the run was interrupted).\n"
      "\n"
      "The full manual: man KV17 (the corpus notation, every setting, the report).\n";
  return text;
}

std::string version_text() {
  return std::string("KV17 ") + KV17_VERSION + "\n";
}

}  // namespace kv17
