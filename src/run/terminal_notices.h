// What a person watching KV17 at a terminal sees on standard error: a single
// self-erasing progress line while the run goes on, and after a fatal error
// one line naming the message that ended it. Nothing of this is written when
// standard error is not a terminal, so scripts see only what they always saw.
#pragma once

#include <string>

namespace kv17 {

// Decides, once per run, whether the notices are written: only when
// standard error is a terminal. Also forgets any progress line shown.
void start_terminal_notices();

// The progress line: "New pattern i of N, window w, cycle c, alignments
// kept k". Cheap when the notices are off; at a terminal it is rewritten at
// most about four times a second.
void show_progress(int pattern, int patterns, int window, int cycle, int kept);

// The progress line while New patterns are searched on several threads:
// "New patterns done d of N".
void show_patterns_done(int done, int patterns);
// Erases the progress line, if one is shown (before anything else is
// written to standard error, and at the end of the run).
void clear_progress();

// The line written at a terminal after a fatal error whose message is in
// the report at out_path: "KV17: run ended: <message> (see <out_path>)",
// with the message's runs of blanks, tabs and line ends made single spaces,
// followed, for messages that come from a table sized by a setting, by
// which setting to change.
std::string run_ended_notice(const std::string& message, const std::string& out_path);

// Writes run_ended_notice to standard error when the notices are on.
void notice_run_ended(const std::string& message, const std::string& out_path);

}  // namespace kv17
