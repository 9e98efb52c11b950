// The one way a run fails: a fatal message in the report, everything
// released, exit status 1. A complete run ends the same way with status 0,
// and an interrupted one with 128 + the signal's number.
#pragma once

#include <atomic>
#include <csignal>
#include <string>

namespace kv17 {

// Thrown by end_run after everything is released and the files are closed;
// caught only by the program's entry point (and by tests), which turns it
// into the exit status.
struct run_ended {
  int status;
  // The fatal message that ended the run ("" when end_run was called
  // directly), and whether it was written to the report (false: to
  // standard error, since no report was open yet).
  std::string message;
  bool message_in_report = false;
};

// The fatal message of a run that memory does not allow to go on: every
// std::bad_alloc ends the run with it.
inline constexpr const char* kNoMemoryMessage = "Not enough memory to continue the run";

// Writes message and a blank line to the report (to standard error while no
// report is open) and ends the run with status 1.
[[noreturn]] void fatal_error(const char* message);

// Adds 1 to index; once index reaches limit, ends the run with message.
// REQUIRES: index is the last used entry of a fixed table of limit entries
// (-1 while it is empty); call it before storing the next entry.
void checked_increment(int& index, int limit, const char* message);

// Hands end_run the function that frees everything the run holds. The owner
// of the run's state (run/lifetime.h) sets it; until then end_run frees
// nothing but still closes the files.
void set_run_release(void (*release)());

// Closes the files, calls the run's release function and throws run_ended
// with status (1 when the report could not be written completely and status
// was 0). Safe at any point of a run.
[[noreturn]] void end_run(int status);
// Ends the run as fatal_error(message) would once message and its blank
// line are in the report already, with status.
[[noreturn]] void end_run_after_message(int status, const std::string& message);

// The end of a run that has come to its end without a failure: the steps of
// end_run, the run_ended it would throw given back instead.
run_ended complete_run(int status);

// When set, called once by end_run once the report is written out (the
// files are closed after it) and before anything is released, with the
// final exit status (a report whose last part could not be written has made
// it 1) and the fatal message that ended the run (nullptr after a complete
// run): the optional outputs of a run are written there, whatever way the
// run ends. It returns the exit status of the run (1 instead of 0 when those
// outputs could not be written). It is cleared before it is called and must
// not end the run itself. When it throws std::bad_alloc the run ends with
// status 1 and kNoMemoryMessage at the end of the report.
using end_of_run_hook = int (*)(int status, const char* fatal_message);

// A note or warning that does not end the run (a setting turned off by
// another, a tag that does not match): whoever collects the run's results
// sets an observer, and the places that write a note tell it the text (as
// the report words it, without its blank line). notes_wanted() is false
// while none is set, so that the text need not be made.
bool notes_wanted();
void note_written(const std::string& text);

// How a run ends, in the run context: the hook above, the release function
// and whether it is called.
struct failure_state {
  end_of_run_hook at_end_of_run = nullptr;
  void (*note_observer)(const std::string& text) = nullptr;  // see notes_wanted
  void (*release)() = nullptr;  // set_run_release
  // Whether a run that ends frees what it holds (the default). The program's
  // entry point turns it off: its process ends with the run.
  bool release_at_end = true;
};

// Closes the report, the corpus, the parameters and the latex file, in this
// order (a file that is not open is passed over).
void close_run_files();

// The signal (SIGINT or SIGTERM) that asked the process to stop, 0 while
// none has. The program's signal handler sets it and does nothing else; the
// run looks at it at points of its own choosing (stop_if_interrupted). One
// for the process, as signals are: atomic, since the runs of several threads
// read it and each sets it back at its start (lock-free, so that a signal
// handler may set it).
extern std::atomic<int> interrupt_signal;
static_assert(std::atomic<int>::is_always_lock_free);

// The line an interrupted run ends its report with (the message of its end):
// "The run was interrupted by SIGINT" (or SIGTERM, or the signal's number).
std::string interrupted_message(int signal);

// Ends the run the way a fatal error does, with interrupted_message as its
// message and the status 128 + interrupt_signal.
// REQUIRES: interrupt_signal != 0.
[[noreturn]] void end_interrupted_run();

// Cheap enough for every cycle and every driving pattern.
inline void stop_if_interrupted() {
  if (interrupt_signal != 0) [[unlikely]]
    end_interrupted_run();
}

}  // namespace kv17
