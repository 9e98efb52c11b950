#include "run/driver.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "align/checks.h"
#include "align/hit_node.h"
#include "align/hit_structure.h"
#include "align/leaf_table.h"
#include "brackets/brackets.h"
#include "costs/frequencies.h"
#include "ground/failure.h"
#include "ground/output_file.h"
#include "ground/report.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "input/loader.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "output/abbreviations.h"
#include "output/corpus_details.h"
#include "output/horizontal.h"
#include "output/report_writers.h"
#include "probability/probabilities.h"
#include "results/outputs.h"
#include "results/record.h"
#include "results/results_state.h"
#include "run/command_line.h"
#include "run/driver_state.h"
#include "run/lifetime.h"
#include "run/parallel_patterns.h"
#include "run/pattern_steps.h"
#include "run/run_files.h"
#include "run/same_file.h"
#include "run/terminal_notices.h"
#include "search/combination.h"
#include "search/cycle.h"
#include "search/selection.h"

namespace kv17 {

namespace {

// The time the banner and the date line show: SOURCE_DATE_EPOCH when it is
// set (so that reports can be reproduced), else the clock.
time_t report_time(bool& from_environment) {
  const char* epoch = getenv("SOURCE_DATE_EPOCH");
  from_environment = false;
  if (!epoch) return time(nullptr);
  errno = 0;
  char* end = nullptr;
  long long seconds = strtoll(epoch, &end, 10);
  // The date must also be one the C library can convert: a time too far
  // ahead has no year that fits.
  time_t t = static_cast<time_t>(seconds);
  struct tm converted;
  if (*epoch == '\0' || *end != '\0' || errno != 0 || seconds < 0 ||
      gmtime_r(&t, &converted) == nullptr)
    fatal_error("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970-01-01");
  from_environment = true;
  return t;
}

// The date line of the report (without its blank line).
std::string date_line(time_t now) {
  struct tm gmt;
  gmtime_r(&now, &gmt);
  char line[80];
  if (strftime(line, sizeof line, "Date and time, GMT (ISO 8601): 20%y-%m-%d %I:%M (%A)", &gmt) ==
      0)
    line[0] = '\0';
  return line;
}

void write_banner(time_t now, bool from_environment) {
  struct tm local;
  // A given epoch is read as UTC, as reproducible builds expect, so the year
  // does not depend on the machine's time zone.
  if (from_environment) {
    gmtime_r(&now, &local);
  } else {
    localtime_r(&now, &local);
  }
  report_printf("KV17 version 3.1. Copyright (c) %lld the KV17 developers.\n",
                static_cast<long long>(local.tm_year) + 1900);
  report_puts("This program comes with ABSOLUTELY NO WARRANTY.\n");
  report_puts("It explains New patterns by multiple alignment with Old patterns\n");
  report_puts("and judges every alignment by the bits of information it saves.\n");
  report_puts("The corpus notation and the settings are described in the README.\n");
  report_puts("Every figure below can be reproduced from the same input files.\n");
  report_puts("\n");
  report_puts("RESULTS FROM KV17, VERSION 3.1\n\n");
  report_puts(date_line(now));
  report_puts("\n\n");
}

bool is_group_of_patterns(element* e) {
  compound* c = e ? e->as_compound() : nullptr;
  if (!c || dynamic_cast<group*>(c) == nullptr) return false;
  for (el_pos* p = c->children; p; p = p->next) {
    compound* pattern = p->child->as_compound();
    if (!pattern || dynamic_cast<sequence*>(pattern) == nullptr) return false;
    for (el_pos* q = pattern->children; q; q = q->next)
      if (!q->child->is_symbol()) return false;
  }
  return true;
}

// Takes New and Old from the corpus; every later step relies on their shape:
// two groups of patterns of symbols.
void take_new_and_old() {
  group* corpus = dynamic_cast<group*>(run().corpus);
  if (!corpus) fatal_error("main(): invalid New object");
  corpus->cursor = nullptr;
  element* new_element = corpus->next();
  if (!new_element || !is_group_of_patterns(new_element)) fatal_error("main(): invalid New object");
  element* old_element = corpus->next();
  if (!old_element || !is_group_of_patterns(old_element)) fatal_error("main(): invalid Old object");
  run().New = static_cast<group*>(new_element);
  run().Old = static_cast<group*>(old_element);
}

void list_patterns(group& g, const char* none_heading, const char* heading) {
  if (!g.has_children()) {
    report_puts(none_heading);
    return;
  }
  report_puts(heading);
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) {
    sequence* pattern = static_cast<sequence*>(e);
    pattern->write_id();
    report_puts(" ");
    write_symbols_line(*pattern, kWriteFrequencies);
  }
}

int count_by_walking(group& g) {
  int n = 0;
  el_pos* walk = nullptr;
  while (g.next_from(walk)) ++n;
  return n;
}

void delete_members(group& g) {
  std::vector<element*> members;
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) members.push_back(e);
  g.clear();
  for (element* e : members) delete e;
}

// Empties retained_alignments after a New pattern; the best alignment, which
// the probabilities may still need, is kept alive apart. Its sources among
// the deleted alignments are cleared, and so is the list of drivers, so that
// nothing refers to a deleted alignment.
void drop_retained_alignments() {
  group& g = *run().retained_alignments;
  std::vector<element*> members;
  el_pos* walk = nullptr;
  while (element* e = g.next_from(walk)) members.push_back(e);
  g.clear();
  std::unordered_set<const element*> deleted;
  sequence* kept = nullptr;
  for (element* e : members) {
    if (e == run().best_alignment) {
      kept = run().best_alignment;
      run().kept_alive.push_back(kept);
    } else {
      deleted.insert(e);
      delete e;
    }
  }
  if (kept) {
    if (deleted.count(kept->driving_source)) kept->driving_source = nullptr;
    if (deleted.count(kept->target_source)) kept->target_source = nullptr;
  }
  // The drivers of the last cycle were among them; the next New pattern's
  // first cycle is driven by the pattern itself and empties the list.
  run().driving_alignments->clear();
}

void process_window() {
  run().cycle_number = 1;
  if (settings().AUDIT_TRAIL) {
    report_puts("CURRENT ALIGNMENTS FROM PARSING:\n\n");
    write_alignment_ids();
  }
  do {
    stop_if_interrupted();
    if (const std::atomic<int>* stop = ctx().driver->stop_beyond)
      if (ctx().driver->job_index > stop->load(std::memory_order_relaxed))
        throw pattern_cancelled();
    show_progress(run().pattern_number, run().new_pattern_count, run().window_number,
                  run().cycle_number, run().retained_alignment_count);
  } while (run_cycle(ctx()));
  delete_used_combinations();
  group& retained = *run().retained_alignments;
  if (!retained.has_children()) {
    run().best_alignment = nullptr;
    if (settings().AUDIT_TRAIL) {
      report_puts("BEST ALIGNMENT FOUND SINCE START: None\n\n");
      report_puts("END OF ");
      write_cycle_label();
      report_puts("\n\n");
    }
    return;
  }
  sort_by_cd(retained);
  run().best_alignment = static_cast<sequence*>(retained.children->child);
  if (settings().AUDIT_TRAIL) {
    report_printf("BEST ALIGNMENTS FOUND UP TO %d (", settings().BEST_ALIGNMENT_PRINT_LIMIT);
    write_cycle_label();
    report_puts(")\n\n");
    int written = 0;
    el_pos* walk = nullptr;
    while (element* e = retained.next_from(walk)) {
      write_scored_alignment(*static_cast<sequence*>(e), nullptr,
                             settings().WRITE_SECTION_CHARS_LENGTH, false);
      ++written;
      if (written >= settings().BEST_ALIGNMENT_PRINT_LIMIT) break;
    }
    report_puts("END OF (");
    write_cycle_label();
    report_puts(")\n\n");
  }
}

// The end of the window that starts at start: WINDOW_SIZE symbols further,
// but never past the New pattern's end (there are no symbols to match
// there, and a large WINDOW_SIZE must not overflow the sum).
int window_end_from(int start) {
  long long end = static_cast<long long>(start) + settings().WINDOW_SIZE;
  return static_cast<int>(std::min<long long>(end, run().current_symbol_count));
}

}  // namespace

void process_new_pattern(sequence& p, bool is_last) {
  run().current_new_pattern = &p;
  run().pattern_number += 1;
  report_puts("NEXT PATTERN FROM NEW:\n\n");
  p.write_id();
  report_puts(" ");
  write_symbols_line(p, kWritePlain);
  collect_new_pattern(p);
  run().current_symbol_count = p.symbol_count();
  run().window_start = 0;
  run().window_number = 1;
  run().window_end = window_end_from(0);
  if (run().current_symbol_count > 0) {
    int end_of_window;
    do {
      end_of_window = run().window_end;
      process_window();
      collect_window();
      run().window_start = run().window_end;
      run().window_end = window_end_from(run().window_start);
      run().window_number += 1;
    } while (end_of_window < run().current_symbol_count);
  }
  group& retained = *run().retained_alignments;
  sort_by_cd(retained);
  if (!settings().ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT && run().new_pattern_count > 1) {
    report_printf(
        "IN THIS ONE BATCH OF %d NEW PATTERNS,\nTHE BEST ALIGNMENTS FOUND UP TO %d FOR THE NEW "
        "PATTERN ID",
        run().new_pattern_count, settings().BEST_ALIGNMENT_PRINT_LIMIT);
  } else {
    report_printf("THE BEST ALIGNMENTS FOUND UP TO %d FOR THE NEW PATTERN ID",
                  settings().BEST_ALIGNMENT_PRINT_LIMIT);
  }
  report_id(id_kind::sequence, p.identifier);
  report_puts(" ARE:\n\n");
  int written = 0;
  el_pos* walk = nullptr;
  while (element* e = retained.next_from(walk)) {
    sequence& r = *static_cast<sequence*>(e);
    const bool all_new = !settings().MATCH_ALL_NEW_SYMBOLS || all_new_symbols_matched(r);
    if (!all_new) collect_left_out_not_all_new();
    if (!all_new ||
        (settings().ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT && count_new_patterns(r) > 1))
      continue;
    report_puts("ALIGNMENT:\n\n");
    write_scored_alignment(r, nullptr, settings().WRITE_SECTION_CHARS_LENGTH, false);
    collect_best(r);
    ++written;
    if (written >= settings().BEST_ALIGNMENT_PRINT_LIMIT) break;
  }
  // The last New pattern's alignments stay until the end of the run: the
  // probabilities take their alternatives from them.
  if (settings().ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT && !is_last) drop_retained_alignments();
}

void finish_processing() {
  run().current_new_pattern = nullptr;
  report_puts("END OF PROCESSING\n\n");
  if (settings().PROBABILITIES) {
    if (!run().best_alignment) {
      if (settings().AUDIT_TRAIL)
        report_puts("NIL best_alignment - no probabilities calculated.\n\n");
    } else {
      compute_probabilities(ctx(), run().best_alignment);
    }
  }
  collect_end_of_processing();

  delete_members(*run().current_alignments_from_parsing);
  if (settings().AUDIT_TRAIL) {
    report_puts("STATISTICS\n\n");
    int alphabet_now = costs().alphabet ? count_by_walking(*costs().alphabet) : 0;
    report_printf(
        "Original size of alphabet = %d\n\nCurrent size of alphabet = %d\n\nNumber of original "
        "patterns in Old = %d\n\nFinal number of alignments = %d\n\n",
        costs().original_alphabet_size, alphabet_now, run().old_patterns_in_corpus,
        run().retained_alignment_count);
  }
}

namespace {

// The threads for the New patterns: the --jobs given, or as many as the
// cores and the memory allow; 1 where the patterns are not independent.
int pattern_jobs() {
  int jobs = ctx().driver->parallel.jobs;
  if (jobs == 0)
    jobs = std::min(available_cores(), jobs_memory_allows(settings().HIT_STRUCTURE_ROWS,
                                                          ctx().driver->corpus_bytes.size()));
  jobs = std::min(jobs, run().new_pattern_count);
  if (jobs > 1 && !why_patterns_are_not_independent().empty()) jobs = 1;
  return jobs;
}

// The workers for the New patterns, started as soon as the corpus is read
// (none when one thread searches them).
std::unique_ptr<parallel_patterns> start_pattern_workers() {
  const int jobs = pattern_jobs();
  if (jobs <= 1) return nullptr;
  worker_start start;
  start.settings = settings();
  start.corpus = &ctx().driver->corpus_bytes;
  start.left_to_the_process = !ctx().failure.release_at_end;
  if (const results_record* r = ctx().results->collected) {
    start.collect = true;
    start.for_the_record = r->for_the_record;
    start.for_the_view = r->for_the_view;
  }
  return std::make_unique<parallel_patterns>(std::move(start), jobs,
                                             ctx().driver->parallel.guess_error);
}

void process_new_patterns(parallel_patterns* workers) {
  run().retained_alignment_count = 0;
  run().pattern_number = 0;
  run().best_alignment = nullptr;
  if (workers) {
    workers->run(ctx());
    return;
  }
  el_pos* walk = nullptr;
  while (element* e = run().New->next_from(walk)) {
    process_new_pattern(*static_cast<sequence*>(e), walk->next == nullptr);
  }
  finish_processing();
}

// The run-wide objects, in the order that gives them their identifiers.
void make_run_wide_objects() {
  begin_hit_structure();
  run().current_alignments_from_parsing = new group();
  run().retained_alignments = new group();
  run().driving_alignments = new group();
  run().new_symbols = new sequence();
  run().used_combinations = new group();
  run().drivers_done_this_cycle = new group();
  run().hit_sequences = new group();
  run().new_hit_sequences = new group();
  allocate_drawing_buffers();
}

// The run up to its first New pattern: the tables, the corpus listed, the
// costs and the checks.
void prepare_search() {
  allocate_hit_tables();
  {
    el_pos* walk = nullptr;
    while (element* e = run().New->next_from(walk)) {
      el_pos* inner = nullptr;
      compound* pattern = e->as_compound();
      while (element* s = pattern->next_from(inner)) {
        run().new_symbols->append(s);
        run().new_symbol_count += 1;
      }
    }
  }
  allocate_selection_table();
  run().new_symbols_in_corpus = run().New->symbol_count();
  run().old_symbols_in_corpus = run().Old->symbol_count();
  run().new_patterns_in_corpus = count_by_walking(*run().New);
  run().old_patterns_in_corpus = count_by_walking(*run().Old);

  report_puts("THE WHOLE CORPUS (INCL. FREQUENCIES GREATER THAN ONE)\n\n");
  list_patterns(*run().New, "NEW PATTERNS: None\n\n", "NEW PATTERNS:\n\n");
  list_patterns(*run().Old, "OLD PATTERNS: None\n\n", "OLD PATTERNS:\n\n");
  report_flush();

  prepare_costs();
  if (settings().AUDIT_TRAIL)
    report_printf("Size of corpus at start: %1.2g\n\n", run().corpus->total_cost());
  {
    el_pos* walk = nullptr;
    while (element* e = run().Old->next_from(walk)) compute_coding_cost(*static_cast<sequence*>(e));
  }
  // Only the audit trail's table of the scaling factors reads them.
  if (settings().AUDIT_TRAIL) compute_scaling_factors();
  if (settings().RECOGNISE_BRACKETS) {
    check_group_brackets(*run().New);
    check_group_brackets(*run().Old);
  }
  check_corpus_xml_brackets();
  if (settings().USE_ABBREVIATIONS) make_letter_abbreviations();
  if (settings().AUDIT_TRAIL) write_corpus_details();

  // Windows of WINDOW_SIZE symbols must move on, or a New pattern with
  // symbols would never be done.
  if (settings().WINDOW_SIZE <= 0 && run().new_symbol_count > 0)
    fatal_error(
        "WINDOW_SIZE must be 1 or more: set WINDOW_SIZE in the parameters file "
        "(New patterns are processed in windows of that many symbols)");

  collect_corpus();
}

}  // namespace

void prepare_pattern_worker(const worker_start& start, std::string& capture,
                            results_record* record) {
  reset_all_state();
  report().capture = &capture;
  ctx().settings = start.settings;
  if (record) {
    record->for_the_record = start.for_the_record;
    record->for_the_view = start.for_the_view;
    collect_results_into(record);
    collect_settings();
  }
  size_hit_structure(settings().HIT_STRUCTURE_ROWS);
  load_from_bytes(*start.corpus);
  take_new_and_old();
  run().new_pattern_count = run().New->count_children();
  make_run_wide_objects();
  prepare_search();
  run().retained_alignment_count = 0;
  run().pattern_number = 0;
  run().best_alignment = nullptr;
}

namespace {

after_run_notes& notes() {
  return ctx().driver->notes;
}

// Ends the run with message, the line the program gives when a file of the
// run cannot be opened, and leaves the name and reason for standard error.
[[noreturn]] void cannot_open(const char* message, const std::string& path,
                              const std::string& reason) {
  notes().open_failure = "KV17: cannot open " + path + ": " + reason;
  fatal_error(message);
}

// Ends a run refused at its start because another run holds one of its
// outputs (what: its role and path, "out-file r.txt"): nothing is written,
// and the outputs this run created are removed again.
[[noreturn]] void refuse_held_output(const std::string& what) {
  notes().other = "KV17: another run is writing the " + what + "; this run wrote nothing";
  cancel_results();
  end_run(1);
}

// The held output as a stream (nullptr, the file let go, when none can be
// made; std::bad_alloc when memory is what is missing).
FILE* output_stream(output_file& f) {
  FILE* stream = f.fd >= 0 ? fdopen(f.fd, "w") : nullptr;
  const int error = errno;
  if (!stream && f.fd >= 0) close(f.fd);
  f = output_file();
  if (!stream && error == ENOMEM) throw std::bad_alloc();
  errno = error;
  return stream;
}

// Runs the program on its four files, to the end of a complete run (every
// other end throws run_ended). Every output is held before any is emptied,
// so that a run refused because another run holds one of them changes none.
void run_program(const std::vector<std::string>& files, int argc, char** argv) {
  std::string held = start_results(files);
  if (!held.empty()) refuse_held_output(held);
  bool from_environment = false;
  time_t now = report_time(from_environment);
  if (ctx().results->collected)
    collect_provenance(std::vector<std::string>(argv, argv + argc), now, from_environment,
                       date_line(now));

  std::string reason;
  run().corpus_file = open_input(files[0], reason);
  if (!run().corpus_file) cannot_open("Fatal: Unable to open input_file\n", files[0], reason);
  run().parameters_file = open_input(files[1], reason);
  if (!run().parameters_file) cannot_open("Unable to open parameters file.\n", files[1], reason);
  output_file out, latex;
  switch (hold_output(files[2], out, reason)) {
    case output_hold::failed:
      cannot_open("Unable to open write file.\n", files[2], reason);
    case output_hold::held_by_another_run:
      refuse_held_output("out-file " + files[2]);
    case output_hold::held:
      break;
  }
  std::string latex_reason;
  const output_hold latex_hold = hold_output(files[3], latex, latex_reason);
  if (latex_hold == output_hold::held_by_another_run) {
    release_output(out, true);
    refuse_held_output("latex-file " + files[3]);
  }
  if (!empty_output(out, reason)) {
    release_output(out, false);
    release_output(latex, false);
    cannot_open("Unable to open write file.\n", files[2], reason);
  }
  FILE* report_stream = output_stream(out);
  report_open(report_stream);
  if (!report_stream) {
    const int error = errno;
    release_output(latex, false);
    cannot_open("Unable to open write file.\n", files[2], strerror(error));
  }
  if (latex_hold == output_hold::failed)
    cannot_open("Fatal: Unable to open latex_file\n", files[3], latex_reason);
  if (!empty_output(latex, latex_reason)) {
    release_output(latex, false);
    cannot_open("Fatal: Unable to open latex_file\n", files[3], latex_reason);
  }
  run().latex_file = output_stream(latex);
  if (!run().latex_file)
    cannot_open("Fatal: Unable to open latex_file\n", files[3], strerror(errno));

  write_banner(now, from_environment);
  read_parameters();
  size_hit_structure(settings().HIT_STRUCTURE_ROWS);
  echo_parameters();
  report_flush();
  collect_settings();

  // The runs of other threads read the same corpus bytes.
  load(ctx().driver->parallel.jobs != 1 ? &ctx().driver->corpus_bytes : nullptr);
  take_new_and_old();
  run().new_pattern_count = run().New->count_children();
  report_printf("MAX_ALIGNMENT_LENGTH = %d\n\n", max_alignment_length);
  report_flush();

  // The workers make their contexts while this one is made.
  std::unique_ptr<parallel_patterns> workers = start_pattern_workers();
  make_run_wide_objects();
  prepare_search();
  process_new_patterns(workers.get());
  // A signal that came after the last cycle still ends the run as one.
  stop_if_interrupted();
  // The latex file is never written; closing it is its only write.
  FILE* latex_stream = run().latex_file;
  run().latex_file = nullptr;
  if (fclose(latex_stream) != 0) notes().latex_error = errno;
}

// Says on standard error what the report cannot say, and gives the exit
// status: a run whose report or latex file could not be written completely
// never ends with status 0 (end_run has already made it 1, so that the
// record says so too).
int after_run(const run_ended& ended, const std::vector<std::string>& files) {
  clear_progress();
  int status = ended.status;
  if (!notes().open_failure.empty()) fprintf(stderr, "%s\n", notes().open_failure.c_str());
  if (!notes().other.empty()) fprintf(stderr, "%s\n", notes().other.c_str());
  if (report().write_error != 0) {
    fprintf(stderr, "KV17: cannot write the out-file %s: %s\n", files[2].c_str(),
            strerror(report().write_error));
    if (status == 0) status = 1;
  } else if (status != 0 && ended.message_in_report) {
    notice_run_ended(ended.message, files[2]);
  }
  if (notes().latex_error != 0) {
    fprintf(stderr, "KV17: cannot write the latex-file %s: %s\n", files[3].c_str(),
            strerror(notes().latex_error));
    if (status == 0) status = 1;
  }
  return status;
}

void note_interrupt(int signal) {
  interrupt_signal = signal;
}

// For the length of a run, SIGINT and SIGTERM only ask it to stop: it ends at
// its next cycle or driving pattern the way a fatal error ends it. A second
// signal ends the process at once (the handler is reset as it runs); the
// outputs are never seen half-written all the same. A SIGINT that the
// process was started ignoring (a background job) stays ignored.
class interrupt_handlers {
 public:
  interrupt_handlers() {
    interrupt_signal = 0;
    struct sigaction action = {};
    action.sa_handler = note_interrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(SIGINT, nullptr, &old_int_);
    if (old_int_.sa_handler != SIG_IGN) sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~interrupt_handlers() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
  }
  interrupt_handlers(const interrupt_handlers&) = delete;
  interrupt_handlers& operator=(const interrupt_handlers&) = delete;

 private:
  struct sigaction old_int_ = {}, old_term_ = {};
};

// Writes text to standard output; false when it could not be written.
bool print_to_stdout(const std::string& text) {
  fputs(text.c_str(), stdout);
  return fflush(stdout) == 0 && !ferror(stdout);
}

}  // namespace

namespace {

int main_steps(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] ? argv[0] : "KV17";
  command_line cl = parse_command_line(argc, argv);
  switch (cl.action) {
    case command_action::help:
      return print_to_stdout(help_text(program)) ? 0 : 1;
    case command_action::version:
      return print_to_stdout(version_text()) ? 0 : 1;
    case command_action::usage_error:
      if (!cl.error.empty()) fprintf(stderr, "%s\n", cl.error.c_str());
      fputs(usage_text(program, !cl.error.empty() || !cl.options.empty()).c_str(), stderr);
      return 1;
    case command_action::run:
      break;
  }
  std::string conflict = same_file_conflict(cl.named_files());
  if (!conflict.empty()) {
    fprintf(stderr, "%s\n", conflict.c_str());
    return 1;
  }
  notes() = after_run_notes();
  if (cl.has("--jobs")) ctx().driver->parallel.jobs = cl.jobs();
  ctx().driver->corpus_bytes.clear();
  start_terminal_notices();
  run_ended ended{1, "", false};
  interrupt_handlers handlers;
  try {
    try {
      reset_all_state();
      request_results(cl.value_of("--json") ? cl.value_of("--json") : "",
                      cl.value_of("--html") ? cl.value_of("--html") : "");
      run_program(cl.files, argc, argv);
      ended = complete_run(notes().latex_error != 0 ? 1 : 0);
    } catch (const std::bad_alloc&) {
      // What the run holds is freed first, so that the message can be
      // written; then the run ends like any other fatal error.
      release_run_state();
      fatal_error(kNoMemoryMessage);
    }
  } catch (run_ended& e) {
    ended = std::move(e);
  }
  return after_run(ended, cl.files);
}

// Memory ran out before a run started or after it ended: no report is open.
int no_memory_outside_run() {
  fprintf(stderr, "%s%s", kNoMemoryMessage, "\n\n");
  return 1;
}

}  // namespace

int kv17_main(int argc, char** argv) {
  try {
    run_context context;
    return kv17_main(context, argc, argv);
  } catch (const std::bad_alloc&) {
    return no_memory_outside_run();
  }
}

int kv17_main(run_context& context, int argc, char** argv) {
  run_context_scope scope(context);
  try {
    return main_steps(argc, argv);
  } catch (const std::bad_alloc&) {
    return no_memory_outside_run();
  }
}

}  // namespace kv17
