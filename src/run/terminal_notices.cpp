#include "run/terminal_notices.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "ground/run_context.h"
#include "run/driver_state.h"

namespace kv17 {

namespace {

terminal_notice_state& notices() {
  return ctx().driver->notices;
}

// Messages that come from a table sized by a setting, and what to change.
struct table_hint {
  const char* message_start;
  const char* hint;
};

const table_hint kHints[] = {
    {"Too few entries in half_list[]", "raise HIT_STRUCTURE_ROWS in the parameters file"},
    {"Too little space in leaf_array[]", "raise HIT_STRUCTURE_ROWS in the parameters file"},
    {"No leaf_array[] entries", "raise HIT_STRUCTURE_ROWS in the parameters file"},
    {"write_section_chars_length is too short",
     "raise WRITE_SECTION_CHARS_LENGTH in the parameters file (14 at least)"},
    {"keep_rows too large", "KEEP_ROWS may be 200 at most"},
};

std::string single_spaced(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (blank) {
      // A blank is added only after a non-blank, which drops leading blanks and shortens runs: "\n
      // a \t b" gives "a b".
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

void start_terminal_notices() {
  notices().on = isatty(STDERR_FILENO) == 1;
  notices().progress_shown = false;
  notices().last_progress = std::chrono::steady_clock::time_point();
}

void show_progress(int pattern, int patterns, int window, int cycle, int kept) {
  if (!notices().on) return;
  auto now = std::chrono::steady_clock::now();
  if (notices().progress_shown && now - notices().last_progress < std::chrono::milliseconds(250))
    return;
  notices().last_progress = now;
  notices().progress_shown = true;
  // "\r" goes back to the start of the line and "\033[K" erases the rest of
  // it, so each update replaces the last one.
  fprintf(stderr, "\rKV17: New pattern %d of %d, window %d, cycle %d, alignments kept %d\033[K",
          pattern, patterns, window, cycle, kept);
  fflush(stderr);
}

void show_patterns_done(int done, int patterns) {
  if (!notices().on) return;
  auto now = std::chrono::steady_clock::now();
  if (done < patterns && notices().progress_shown &&
      now - notices().last_progress < std::chrono::milliseconds(250))
    return;
  notices().last_progress = now;
  notices().progress_shown = true;
  fprintf(stderr, "\rKV17: New patterns done %d of %d\033[K", done, patterns);
  fflush(stderr);
}

void clear_progress() {
  if (!notices().progress_shown) return;
  fputs("\r\033[K", stderr);
  fflush(stderr);
  notices().progress_shown = false;
}

std::string run_ended_notice(const std::string& message, const std::string& out_path) {
  std::string text = single_spaced(message);
  std::string line = "KV17: run ended: " + text + " (see " + out_path + ")";
  for (const table_hint& h : kHints) {
    // The prefix is compared with the single-spaced text, so a message_start has to be
    // single-spaced itself to match. The first match ends the search.
    if (text.compare(0, std::string(h.message_start).size(), h.message_start) == 0) {
      line += "; " + std::string(h.hint);
      break;
    }
  }
  return line;
}

void notice_run_ended(const std::string& message, const std::string& out_path) {
  if (!notices().on) return;
  clear_progress();
  fprintf(stderr, "%s\n", run_ended_notice(message, out_path).c_str());
}

}  // namespace kv17
