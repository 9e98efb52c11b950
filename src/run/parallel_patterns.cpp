#include "run/parallel_patterns.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "align/hit_node.h"
#include "ground/failure.h"
#include "ground/report.h"
#include "ground/run_state.h"
#include "ground/settings.h"
#include "model/element.h"
#include "model/model_state.h"
#include "model/sequence.h"
#include "model/thread_pools.h"
#include "results/record.h"
#include "results/results_state.h"
#include "run/driver_state.h"
#include "run/pattern_steps.h"
#include "run/terminal_notices.h"
#include "search/search_state.h"

namespace kv17 {

namespace {

constexpr int kKinds = static_cast<int>(id_kind::kinds);

// A value of every identifier counter: the next identifier of each kind;
// and the column that the wrapping of corpus notation counts from.
struct counters {
  int next[kKinds] = {};
  int wrap = 0;
};

counters current_counters() {
  counters c;
  c.wrap = report().wrap_column;
  c.next[static_cast<int>(id_kind::group)] = identifiers().group;
  c.next[static_cast<int>(id_kind::sequence)] = identifiers().sequence;
  c.next[static_cast<int>(id_kind::hit_node)] = identifiers().hit_node;
  c.next[static_cast<int>(id_kind::combination)] = ctx().search->combining.next_C_ID;
  return c;
}

void set_counters(const counters& c) {
  identifiers().group = c.next[static_cast<int>(id_kind::group)];
  identifiers().sequence = c.next[static_cast<int>(id_kind::sequence)];
  identifiers().hit_node = c.next[static_cast<int>(id_kind::hit_node)];
  ctx().search->combining.next_C_ID = c.next[static_cast<int>(id_kind::combination)];
  report().wrap_column = c.wrap;
}

// retained_alignment_count while no selection of the pattern has set it.
constexpr int kNotRetainedYet = INT_MIN;

// How a pattern's search ended.
enum class pattern_end { done, ended, no_memory, cancelled };

// What the search of one New pattern left: its report with the places of
// its identifiers, its part of the record, what it used of the counters.
struct pattern_outcome {
  counters base, after;
  std::string report;
  std::vector<id_mark> ids;
  results_record part;     // the pattern's entries only (and the end of the processing)
  int own_texts_from = 0;  // the number in the worker's record of part.own_texts[0]
  int retained = kNotRetainedYet;
  pattern_end end = pattern_end::done;
  run_ended ended{0, "", false};
  // Where the search stood when it ended.
  bool in_pattern = false;
  int pattern_number = 0, window_number = 0, cycle_number = 0;
};

// end_run's hook in a worker: notes where its run stood.
int note_where_stopped(int status, const char*) {
  driver_state& d = *ctx().driver;
  d.stopped_in_pattern = run().current_new_pattern != nullptr;
  d.stopped_pattern = run().pattern_number;
  d.stopped_window = run().window_number;
  d.stopped_cycle = run().cycle_number;
  return status;
}

// The identifiers of the captured report moved by delta (per kind, for those
// from base on) into text; false when one would change its number of digits.
// With text nullptr only tells.
bool move_identifiers(const pattern_outcome& o, const counters& delta, std::string* text) {
  if (text) *text = o.report;
  char digits[16];
  for (const id_mark& m : o.ids) {
    const int k = static_cast<int>(m.kind);
    if (m.value < o.base.next[k] || delta.next[k] == 0) continue;
    const int moved = m.value + delta.next[k];
    const int n = snprintf(digits, sizeof digits, "%d", moved);
    if (n != m.length || m.offset + static_cast<size_t>(n) > o.report.size()) return false;
    if (text) memcpy(&(*text)[m.offset], digits, static_cast<size_t>(n));
  }
  return true;
}

// The work of the threads, shared under one lock.
class pattern_jobs {
 public:
  // symbols: the number of symbols of each New pattern; the last tail
  // patterns are handed out longest first.
  pattern_jobs(std::vector<int> symbols, int tail, int guess_error)
      : outcomes_(symbols.size()),
        taken_(symbols.size()),
        tail_from_(static_cast<int>(symbols.size()) - tail),
        known_use_(symbols.size()),
        use_(symbols.size()),
        symbols_(std::move(symbols)),
        guess_error_(guess_error) {
    // Room made here, on the run's thread, so that what the workers add
    // under the lock never needs memory (a pattern waits to be searched
    // again at most once at a time).
    exact_.reserve(outcomes_.size() + 1);
    again_.reserve(2 * outcomes_.size());
  }

  // The patterns may be taken, the first one searched from first_base.
  void begin(const counters& first_base) {
    std::lock_guard<std::mutex> lock(mutex_);
    first_base_ = first_base;
    exact_.assign(1, first_base);
    begun_ = true;
    wake_workers_.notify_all();
  }

  // The next pattern for a worker, with the base to search it from; false
  // when there is none (the run is over or stopped).
  bool take(int& index, counters& base) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!again_.empty()) {
        index = again_.back().first;
        base = again_.back().second;
        again_.pop_back();
        return true;
      }
      // The patterns after the first wait for what the first uses, so that
      // their guesses are good from the start.
      if (begun_ && next_ < static_cast<int>(outcomes_.size()) && next_ <= stop_beyond_ &&
          (next_ == 0 || first_delivered_)) {
        index = next_to_take();
        base = guess(index);
        return true;
      }
      if (finished_) return false;
      wake_workers_.wait(lock);
    }
  }

  void deliver(int index, std::unique_ptr<pattern_outcome> outcome) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (outcome->end == pattern_end::done) {
      counters used;
      for (int k = 0; k < kKinds; ++k)
        used.next[k] = outcome->after.next[k] - outcome->base.next[k];
      use_[index] = used;
      known_use_[index] = true;
    }
    if (outcome->end == pattern_end::ended || outcome->end == pattern_end::no_memory)
      stop_beyond_.store(std::min(stop_beyond_.load(), index));
    outcomes_[index] = std::move(outcome);
    if (index == 0 && !first_delivered_) {
      first_delivered_ = true;
      wake_workers_.notify_all();
    }
    check_ahead();
    wake_merger_.notify_all();
  }

  // Waits for pattern index's outcome and takes it.
  std::unique_ptr<pattern_outcome> wait_for(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_merger_.wait(lock, [&] { return outcomes_[index] != nullptr || workers_ == 0; });
    return std::move(outcomes_[index]);
  }

  // The retained_alignment_count the patterns before index leave, once the
  // run's thread has taken them; false when the pattern is not wanted any
  // more or a pattern waits to be searched again (the worker is needed).
  bool retained_before(int index, int& retained) {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_workers_.wait(lock, [&] {
      return merged_ >= index || index > stop_beyond_ || !again_.empty() || finished_;
    });
    retained = retained_;
    return merged_ >= index;
  }

  // The run's thread has taken the patterns before merged, which leave
  // retained.
  void merged(int merged, int retained) {
    std::lock_guard<std::mutex> lock(mutex_);
    merged_ = merged;
    retained_ = retained;
    wake_workers_.notify_all();
  }

  // Pattern index, taken, is left to another worker.
  void give_back(int index, const counters& base) {
    std::lock_guard<std::mutex> lock(mutex_);
    again_.emplace_back(index, base);
    wake_workers_.notify_all();
  }

  // Pattern index to be searched again from its exact base.
  void search_again(int index, const counters& base) {
    std::lock_guard<std::mutex> lock(mutex_);
    again_.emplace_back(index, base);
    ++searched_again_;
    wake_workers_.notify_all();
  }

  // How many patterns were searched again.
  int searched_again() {
    std::lock_guard<std::mutex> lock(mutex_);
    return searched_again_;
  }

  // The workers may end.
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    stop_beyond_.store(-1);
    wake_workers_.notify_all();
  }

  // The first worker's context is made (or could not be): the others may
  // make theirs. Made alone, next to the run's own, it is ready sooner, and
  // the first pattern waits for it.
  void first_context_made() {
    std::lock_guard<std::mutex> lock(mutex_);
    first_context_made_ = true;
    wake_workers_.notify_all();
  }
  void wait_for_first_context() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_workers_.wait(lock, [&] { return first_context_made_ || finished_; });
  }

  void worker_started() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++workers_;
  }
  void worker_ended() {
    std::lock_guard<std::mutex> lock(mutex_);
    --workers_;
    wake_merger_.notify_all();
  }

  // Patterns after this one are not wanted (read by the workers between
  // cycles).
  const std::atomic<int>& stop_beyond() const { return stop_beyond_; }

 private:
  // The pattern to hand out next: the first not taken; among the last ones
  // the one with most symbols, so that the workers end at about the same
  // time (the run's thread then waits for the others, which are searched
  // by then). The first pattern goes first all the same: the guesses of
  // the others wait for what it uses. REQUIRES: next_ is not taken and
  // next_ <= stop_beyond_.
  int next_to_take() {
    int index = next_;
    if (next_ > 0 && next_ >= tail_from_) {
      const int last = std::min(static_cast<int>(symbols_.size()) - 1, stop_beyond_.load());
      for (int j = next_ + 1; j <= last; ++j)
        if (!taken_[j] && symbols_[j] > symbols_[index]) index = j;
    }
    taken_[index] = true;
    while (next_ < static_cast<int>(taken_.size()) && taken_[next_]) ++next_;
    return index;
  }

  // The exact base of the first pattern, plus what each pattern before used
  // where it is known, and where not its symbols times what the patterns
  // known used per symbol (a pattern's use grows with its length: by the
  // average use instead, more patterns are searched again).
  counters guess(int index) const {
    double used[kKinds] = {};
    double symbols = 0;
    for (int j = 0; j < index; ++j)
      if (known_use_[j]) {
        symbols += symbols_[j];
        for (int k = 0; k < kKinds; ++k) used[k] += use_[j].next[k];
      }
    counters sum = first_base_;
    double unknown = 0;
    for (int j = 0; j < index; ++j)
      if (known_use_[j])
        for (int k = 0; k < kKinds; ++k) sum.next[k] += use_[j].next[k];
      else
        unknown += symbols_[j];
    for (int k = 0; k < kKinds; ++k) {
      if (symbols > 0) sum.next[k] += static_cast<int>(used[k] / symbols * unknown + 0.5);
      sum.next[k] = std::max(first_base_.next[k], sum.next[k] + guess_error_);
    }
    return sum;
  }

  // The patterns whose exact base is known by now (what every pattern
  // before used is) are checked at once: one whose identifiers would change
  // their digits is searched again before the run's thread comes to it.
  void check_ahead() {
    const int patterns = static_cast<int>(outcomes_.size());
    while (exact_known_ < patterns && known_use_[exact_known_]) {
      counters next = exact_.back();
      for (int k = 0; k < kKinds; ++k) next.next[k] += use_[exact_known_].next[k];
      exact_.push_back(next);
      ++exact_known_;
    }
    for (int j = merged_; j <= exact_known_ && j < patterns; ++j) {
      pattern_outcome* o = outcomes_[j].get();
      if (!o || o->end != pattern_end::done) continue;
      counters delta;
      for (int k = 0; k < kKinds; ++k) delta.next[k] = exact_[j].next[k] - o->base.next[k];
      if (move_identifiers(*o, delta, nullptr)) continue;
      outcomes_[j].reset();
      again_.emplace_back(j, exact_[j]);
      ++searched_again_;
      wake_workers_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_workers_, wake_merger_;
  std::vector<std::unique_ptr<pattern_outcome>> outcomes_;
  std::vector<char> taken_;
  int tail_from_;
  std::vector<char> known_use_;
  std::vector<counters> use_;
  std::vector<int> symbols_;
  std::vector<std::pair<int, counters>> again_;
  counters first_base_;
  int guess_error_;
  bool begun_ = false, first_delivered_ = false, first_context_made_ = false;
  int next_ = 0;
  int merged_ = 0, retained_ = 0;
  // exact_[j]: the exact base of pattern j, for j up to exact_known_.
  std::vector<counters> exact_;
  int exact_known_ = 0;
  int searched_again_ = 0;
  int workers_ = 0;
  bool finished_ = false;
  std::atomic<int> stop_beyond_{INT_MAX};
};

// The part of a record a pattern added: what lies past the sizes it had.
struct record_sizes {
  size_t alignments = 0, results = 0, composites = 0, notes = 0, own_texts = 0;
  record_sizes() = default;
  explicit record_sizes(const results_record& r)
      : alignments(r.alignments.size()),
        results(r.results.size()),
        composites(r.composites.size()),
        notes(r.notes.size()),
        own_texts(r.own_texts.size()) {}
};

// Moves what the record gained since sizes into part, leaving the record as
// it was (with the end of the processing when is_last).
void take_record_part(results_record& r, const record_sizes& sizes, pattern_outcome& outcome,
                      bool is_last) {
  results_record& part = outcome.part;
  for (size_t i = sizes.alignments; i < r.alignments.size(); ++i)
    r.alignment_index.erase(r.alignments[i].id);
  auto move_tail = [](auto& from, auto& to, size_t first) {
    to.assign(std::make_move_iterator(from.begin() + static_cast<std::ptrdiff_t>(first)),
              std::make_move_iterator(from.end()));
    from.resize(first);
  };
  move_tail(r.alignments, part.alignments, sizes.alignments);
  move_tail(r.results, part.results, sizes.results);
  move_tail(r.composites, part.composites, sizes.composites);
  move_tail(r.notes, part.notes, sizes.notes);
  move_tail(r.own_texts, part.own_texts, sizes.own_texts);
  outcome.own_texts_from = static_cast<int>(sizes.own_texts);
  if (is_last) {
    part.processing_ended = r.processing_ended;
    part.probabilities_computed = r.probabilities_computed;
    part.probabilities = std::move(r.probabilities);
    part.statistics = r.statistics;
  }
}

// One worker thread: a run context of its own, made at once and again when
// its run has ended, and New patterns as long as there are any.
class pattern_worker {
 public:
  pattern_worker(const worker_start& start, pattern_jobs& jobs, bool first)
      : start_(start), jobs_(jobs), first_(first) {}

  // Takes patterns as long as there are any. A context whose run has ended
  // (a fatal error, the last New pattern, a pattern no longer wanted) is
  // made again for the next pattern taken: one searched again may still
  // need it. After the last New pattern it is freed only then, not while
  // the run's thread may be waiting for this one to end.
  void operator()() {
    std::unique_ptr<run_context> context;
    std::unique_ptr<results_record> record;
    std::vector<sequence*> patterns;
    // Made at once, while the run's thread makes its own. Where memory does
    // not allow a context the thread ends, and the others (or at the last
    // the run's thread) search the patterns.
    if (!first_) jobs_.wait_for_first_context();
    const bool made = make_context(context, record, patterns);
    if (first_) jobs_.first_context_made();
    if (!made) {
      jobs_.worker_ended();
      return;
    }
    bool ended = false;
    int index;
    counters base;
    for (;;) {
      // The outcome is made before a pattern is taken: a pattern taken is
      // always handed back or delivered, and where memory does not allow
      // even that the worker ends.
      std::unique_ptr<pattern_outcome> outcome;
      try {
        outcome = std::make_unique<pattern_outcome>();
      } catch (const std::bad_alloc&) {
        break;
      }
      if (!jobs_.take(index, base)) break;
      if (ended) {
        context.reset();
        record.reset();
        ended = false;
      }
      if (!context && !make_context(context, record, patterns)) {
        jobs_.give_back(index, base);
        break;
      }
      bool failed;
      {
        run_context_scope scope(*context);
        ended = !search(*patterns[index], index, patterns.size(), base, *outcome, record.get());
        failed = outcome->end != pattern_end::done;
        jobs_.deliver(index, std::move(outcome));
      }
      // A run ended by a failure (memory, most likely) gives its memory back
      // at once, for the searches still going.
      if (failed) {
        context.reset();
        record.reset();
        ended = false;
      }
    }
    let_go(context, record);
    jobs_.worker_ended();
  }

 private:
  // Frees the context and its record at the thread's end; where the run
  // leaves what it holds to the end of the process, leaves them too:
  // freeing the hit nodes and tables of a search piece by piece takes about
  // 1 ms, and the run's thread waits for the workers before it ends.
  void let_go(std::unique_ptr<run_context>& context, std::unique_ptr<results_record>& record) {
    if (start_.left_to_the_process) {
      static_cast<void>(context.release());
      static_cast<void>(record.release());
    }
    context.reset();
    record.reset();
  }

  // A context where the run stands at its first New pattern, with the list
  // of its New patterns; false when memory does not allow it.
  bool make_context(std::unique_ptr<run_context>& context, std::unique_ptr<results_record>& record,
                    std::vector<sequence*>& patterns) {
    try {
      context = std::make_unique<run_context>();
      context->failure.release_at_end = !start_.left_to_the_process;
      if (start_.collect) record = std::make_unique<results_record>();
      run_context_scope scope(*context);
      std::string discarded;
      prepare_pattern_worker(start_, discarded, record.get());
      report().capture = nullptr;
      context->driver->stop_beyond = &jobs_.stop_beyond();
      patterns.clear();
      el_pos* walk = nullptr;
      while (element* e = run().New->next_from(walk)) patterns.push_back(static_cast<sequence*>(e));
      return true;
    } catch (...) {
      context.reset();
      record.reset();
      return false;
    }
  }

  // Searches the pattern at index from base into outcome; false when the
  // context cannot go on (the run it holds has ended).
  bool search(sequence& pattern, int index, size_t patterns, const counters& base,
              pattern_outcome& outcome, results_record* record) {
    run_context& c = ctx();
    const bool is_last = static_cast<size_t>(index) + 1 == patterns;
    set_counters(base);
    outcome.base = base;
    c.run.pattern_number = index;
    c.run.retained_alignment_count = kNotRetainedYet;
    c.driver->job_index = index;
    c.report.capture = &outcome.report;
    c.report.id_log = &outcome.ids;
    c.report.capture_failed = false;
    const record_sizes sizes = record ? record_sizes(*record) : record_sizes();
    // The last pattern's alignments stay, and the processing is ended: the
    // context searches no other pattern.
    bool usable = !is_last;
    c.failure.at_end_of_run = note_where_stopped;
    try {
      process_new_pattern(pattern, is_last);
      if (is_last) {
        // The statistics name the count the last selection of the run left.
        if (c.run.retained_alignment_count == kNotRetainedYet &&
            !jobs_.retained_before(index, c.run.retained_alignment_count))
          throw pattern_cancelled();
        finish_processing();
      }
      c.failure.at_end_of_run = nullptr;
    } catch (run_ended& ended) {
      outcome.end = pattern_end::ended;
      outcome.ended = std::move(ended);
      usable = false;
    } catch (const std::bad_alloc&) {
      outcome.end = pattern_end::no_memory;
      usable = false;
      note_where_stopped(0, nullptr);
    } catch (const pattern_cancelled&) {
      outcome.end = pattern_end::cancelled;
      usable = false;
    }
    bool record_failed = false;
    if (record) {
      try {
        take_record_part(*record, sizes, outcome, is_last);
      } catch (const std::bad_alloc&) {
        // The record is left half moved: the context is not used again.
        record_failed = true;
        usable = false;
      }
    }
    // A capture that memory did not allow to grow misses some of the report,
    // a record part that could not be moved some of the record: the pattern
    // ends for lack of memory.
    if ((c.report.capture_failed && outcome.end != pattern_end::no_memory) ||
        (record_failed && outcome.end == pattern_end::done)) {
      outcome.end = pattern_end::no_memory;
      usable = false;
      note_where_stopped(0, nullptr);
    }
    outcome.after = current_counters();
    outcome.retained = c.run.retained_alignment_count;
    outcome.in_pattern = c.driver->stopped_in_pattern;
    outcome.pattern_number = c.driver->stopped_pattern;
    outcome.window_number = c.driver->stopped_window;
    outcome.cycle_number = c.driver->stopped_cycle;
    // The outcome is the run's thread's from here on.
    c.report.capture = nullptr;
    c.report.id_log = nullptr;
    return usable;
  }

  const worker_start& start_;
  pattern_jobs& jobs_;
  bool first_;
};

// The pattern's part of the record, its alignments moved by delta, added to
// the run's record.
void merge_record_part(results_record& r, pattern_outcome& o, const counters& delta,
                       int retained_before, bool is_last) {
  results_record& part = o.part;
  const int from = o.base.next[static_cast<int>(id_kind::sequence)];
  const int by = delta.next[static_cast<int>(id_kind::sequence)];
  auto move = [&](int& id) {
    if (id >= from) id += by;
  };
  const int own_from = o.own_texts_from;
  const int own_to = static_cast<int>(r.own_texts.size());
  auto move_cell = [&](cell_record& c) {
    move(c.pattern);
    if (c.own_text >= own_from) c.own_text = c.own_text - own_from + own_to;
  };
  auto move_alignment = [&](alignment_record& a) {
    move(a.id);
    move(a.driving_source);
    move(a.target_source);
    for (int& id : a.parts) move(id);
    for (int& id : a.row_patterns) move(id);
    for (cell_record& c : a.cells) move_cell(c);
    for (line_record& l : a.lines) move_cell(l.new_symbol);
  };
  for (alignment_record& a : part.alignments) {
    move_alignment(a);
    r.alignment_index.emplace(a.id, r.alignments.size());
    r.alignments.push_back(std::move(a));
  }
  for (new_pattern_result& p : part.results) {
    for (int& id : p.best) move(id);
    for (auto* cycles : {&p.open_cycles})
      for (cycle_record& c : *cycles) {
        for (int& id : c.driving) move(id);
        if (c.kept == kNotRetainedYet) c.kept = retained_before;
      }
    for (window_record& w : p.windows) {
      for (int& id : w.best) move(id);
      for (cycle_record& c : w.cycles) {
        for (int& id : c.driving) move(id);
        if (c.kept == kNotRetainedYet) c.kept = retained_before;
      }
    }
    r.results.push_back(std::move(p));
  }
  for (composite_record& c : part.composites) {
    move(c.alignment);
    r.composites.push_back(std::move(c));
  }
  for (note_record& n : part.notes) r.notes.push_back(std::move(n));
  for (std::string& t : part.own_texts) r.own_texts.push_back(std::move(t));
  if (is_last) {
    r.processing_ended = part.processing_ended;
    r.probabilities_computed = part.probabilities_computed;
    for (alternative_record& a : part.probabilities.alternatives) move_alignment(a.alignment);
    for (pattern_probability& p : part.probabilities.patterns) move(p.id);
    r.probabilities = std::move(part.probabilities);
    r.statistics = part.statistics;
    if (r.statistics.final_alignments == kNotRetainedYet)
      r.statistics.final_alignments = retained_before;
  }
}

}  // namespace

int available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

int jobs_memory_allows(int rows, size_t corpus_bytes) {
  // One search holds its leaf tables (about 40 bytes a row), the hit nodes
  // of a full structure (a few per leaf, 128 bytes each), the table of
  // 20,000 hit nodes, its corpus and alignments (some hundred bytes per
  // corpus byte) and the drawing buffers: 1 KB a row and 64 MB besides is
  // generous.
  const double per_job =
      1024.0 * std::max(rows, 0) + 400.0 * static_cast<double>(corpus_bytes) + 64.0 * 1024 * 1024;
  double available = 0;
  if (FILE* f = fopen("/proc/meminfo", "r")) {
    char line[256];
    while (fgets(line, sizeof line, f)) {
      long long kb = 0;
      if (sscanf(line, "MemAvailable: %lld kB", &kb) == 1) available = 1024.0 * kb;
    }
    fclose(f);
  }
  if (available <= 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0) available = static_cast<double>(pages) * size;
  }
  if (available <= 0) return 1;
  double jobs = available / per_job;
  // Under a limit of the address space, each thread also takes its stack and
  // an arena of the C library's allocator (up to 64 MB of addresses each),
  // besides what the run's own context holds.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    jobs = std::min(
        jobs, (static_cast<double>(limit.rlim_cur) - per_job) / (per_job + 72.0 * 1024 * 1024));
  return static_cast<int>(std::clamp(jobs, 1.0, 1024.0));
}

std::string why_patterns_are_not_independent() {
  if (!settings().ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT)
    return "the retained alignments of a New pattern take part in the later ones";
  if (run().new_pattern_count < 2) return "there is one New pattern";
  // The best alignment after a last New pattern without symbols is the one
  // of an earlier pattern.
  sequence* last = nullptr;
  el_pos* walk = nullptr;
  while (element* e = run().New->next_from(walk)) last = static_cast<sequence*>(e);
  if (!last || last->symbol_count() == 0) return "the last New pattern has no symbols";
  return "";
}

struct parallel_patterns::impl {
  impl(worker_start s, std::vector<int> symbols, int jobs, int guess_error)
      : start(std::move(s)), work(std::move(symbols), 2 * jobs, guess_error) {}
  worker_start start;
  pattern_jobs work;
  std::vector<std::thread> threads;
  bool stopped = false;

  void stop() {
    if (stopped) return;
    stopped = true;
    work.finish();
    for (std::thread& t : threads) t.join();
  }
};

parallel_patterns::parallel_patterns(worker_start start, int jobs, int guess_error) {
  std::vector<int> symbols;
  el_pos* walk = nullptr;
  while (element* e = kv17::run().New->next_from(walk)) symbols.push_back(e->symbol_count());
  impl_ = std::make_unique<impl>(std::move(start), std::move(symbols), jobs, guess_error);
  for (int i = 0; i < jobs; ++i) {
    impl_->work.worker_started();
    try {
      // The thread's free lists go to the process when it is done, for the
      // threads of later runs.
      impl_->threads.emplace_back(
          [worker = pattern_worker(impl_->start, impl_->work, i == 0)]() mutable {
            worker();
            hand_over_thread_pools();
          });
    } catch (...) {
      impl_->work.worker_ended();
      break;
    }
  }
}

parallel_patterns::~parallel_patterns() {
  // The program's own run ends the process once its outputs are written:
  // its workers are told to end and left to it, so that their threads end
  // while the run writes its record and view rather than before.
  if (impl_->start.left_to_the_process) {
    impl_->work.finish();
    for (std::thread& t : impl_->threads)
      if (t.joinable()) t.detach();
    static_cast<void>(impl_.release());
    return;
  }
  impl_->stop();
}

void parallel_patterns::run(run_context& run_ctx) {
  const int patterns = run_ctx.run.new_pattern_count;
  pattern_jobs& work = impl_->work;
  std::vector<sequence*> new_patterns;
  {
    el_pos* walk = nullptr;
    while (element* e = run_ctx.run.New->next_from(walk))
      new_patterns.push_back(static_cast<sequence*>(e));
  }
  work.begin(current_counters());
  run_ctx.driver->parallel_done = parallel_tally();
  run_ctx.driver->parallel_done.threads = static_cast<int>(impl_->threads.size());
  auto stop_workers = [&] { impl_->stop(); };

  results_record* record = run_ctx.results->collected;
  counters base = current_counters();
  int retained = run_ctx.run.retained_alignment_count;
  std::unique_ptr<pattern_outcome> failed;
  std::string text;
  for (int index = 0; index < patterns; ++index) {
    std::unique_ptr<pattern_outcome> o = work.wait_for(index);
    if (!o) {
      // No worker is left: memory did not allow their contexts. The rest is
      // searched here, one pattern after the other, from the exact base.
      stop_workers();
      set_counters(base);
      run_ctx.run.retained_alignment_count = retained;
      run_ctx.run.pattern_number = index;
      for (int k = index; k < patterns; ++k)
        process_new_pattern(*new_patterns[k], k + 1 == patterns);
      finish_processing();
      return;
    }
    counters delta;
    for (int k = 0; k < kKinds; ++k) delta.next[k] = base.next[k] - o->base.next[k];
    // (The wrap column a pattern starts from is never read: its first line
    // of corpus notation starts a line.)
    if (o->end == pattern_end::cancelled || !move_identifiers(*o, delta, &text)) {
      work.search_again(index, base);
      --index;
      continue;
    }
    bool moved = false;
    for (int k = 0; k < kKinds; ++k) moved |= delta.next[k] != 0;
    run_ctx.driver->parallel_done.moved += moved ? 1 : 0;
    report_write(text.data(), text.size());
    report_flush();
    const bool is_last = index + 1 == patterns;
    if (record) merge_record_part(*record, *o, delta, retained, is_last);
    for (int k = 0; k < kKinds; ++k) base.next[k] += o->after.next[k] - o->base.next[k];
    base.wrap = o->after.wrap;
    if (o->retained != kNotRetainedYet) retained = o->retained;
    work.merged(index + 1, retained);
    show_patterns_done(index + 1, patterns);
    if (o->end != pattern_end::done) {
      failed = std::move(o);
      break;
    }
  }
  // Joined when the workers are let go (~parallel_patterns).
  work.finish();
  run_ctx.driver->parallel_done.searched_again = work.searched_again();
  set_counters(base);
  run_ctx.run.retained_alignment_count = retained;
  if (!failed) {
    run_ctx.run.current_new_pattern = nullptr;
    return;
  }
  // The run ends where the pattern's search ended, as it would on one
  // thread: its message is in the report already.
  run_ctx.run.current_new_pattern =
      failed->in_pattern ? new_patterns[failed->pattern_number - 1] : nullptr;
  run_ctx.run.pattern_number = failed->pattern_number;
  run_ctx.run.window_number = failed->window_number;
  run_ctx.run.cycle_number = failed->cycle_number;
  if (failed->end == pattern_end::no_memory) throw std::bad_alloc();
  end_run_after_message(failed->ended.status, failed->ended.message);
}

}  // namespace kv17
