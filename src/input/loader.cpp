#include "input/loader.h"

#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ground/failure.h"
#include "ground/report.h"
#include "ground/report_format.h"
#include "ground/run_context.h"
#include "ground/run_state.h"
#include "model/element.h"
#include "model/sequence.h"
#include "model/symbol.h"
#include "model/text_ids.h"

namespace kv17 {

namespace {

constexpr size_t kMaxCorpusChars = 10000;
constexpr size_t kMaxSymbolChars = 98;
constexpr int kMaxFrequencyDigits = 19;
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// The corpus text and the reading position while it is parsed.
struct parse_state {
  std::string text;
  size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }
  char here() const { return at_end() ? '\0' : text[pos]; }
};

bool is_separator(char c) {
  return c == ' ' || c == ',';
}

bool ends_unquoted_symbol(char c) {
  return c == ' ' || c == ',' || c == '(' || c == ')' || c == '[' || c == ']';
}

// Turns the file's bytes into the corpus text: reading stops at a zero byte
// or "~"; line ends and tabs become spaces. A carriage return belongs to the
// line feed that follows it (the pair is one line end); a lone one is a
// line end too.
std::string corpus_text_from(const std::string& bytes) {
  std::string text;
  try {
    text.reserve(kMaxCorpusChars);
  } catch (const std::bad_alloc&) {
    fatal_error("Out of memory in 'load'");
  }
  // A UTF-8 byte-order mark, which some editors write first, is no text.
  const size_t first = bytes.compare(0, 3, kByteOrderMark) == 0 ? 3 : 0;
  // The bytes up to the end mark or a zero byte, whichever comes first.
  const char* from = bytes.data() + first;
  const char* end = bytes.data() + bytes.size();
  if (const void* mark = memchr(from, '~', static_cast<size_t>(end - from)))
    end = static_cast<const char*>(mark);
  if (const void* zero = memchr(from, '\0', static_cast<size_t>(end - from)))
    end = static_cast<const char*>(zero);
  // Without carriage returns every byte is one character: the text is the
  // bytes, with line feeds and tabs made spaces.
  const size_t length = static_cast<size_t>(end - from);
  if (length <= kMaxCorpusChars && !memchr(from, '\r', length)) {
    text.assign(from, length);
    for (const char blank : {'\n', '\t'}) {
      char* at = text.data();
      char* const stop = at + length;
      while ((at = static_cast<char*>(memchr(at, blank, static_cast<size_t>(stop - at)))))
        *at++ = ' ';
    }
    return text;
  }
  // The characters are gathered in a buffer of the largest size and copied
  // into the text at the end (a text of that size would be cleared first).
  char gathered[kMaxCorpusChars];
  size_t stored = 0;
  for (const char* p = from; p < end; ++p) {
    char c = *p;
    if (static_cast<unsigned char>(c) <= '\r') {
      if (c == '\r' && p + 1 < end && p[1] == '\n') continue;
      if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    }
    if (stored >= kMaxCorpusChars) fatal_error("Array overflow in 'in_syntax'");
    gathered[stored++] = c;
  }
  text.assign(gathered, stored);
  return text;
}

void skip_separators(parse_state& ps) {
  while (!ps.at_end() && is_separator(ps.text[ps.pos])) ++ps.pos;
}

// On a match moves past the bracket and the separators after it.
bool match_bracket(parse_state& ps, char bracket) {
  if (ps.at_end() || ps.text[ps.pos] != bracket) return false;
  ++ps.pos;
  skip_separators(ps);
  return true;
}

// The symbol text of length characters at first; a longer text than a
// symbol can hold ends the run.
std::string_view symbol_text(const std::string& text, size_t first, size_t length) {
  if (length > kMaxSymbolChars) fatal_error("Symbol too long in 'symbol'");
  return std::string_view(text.data() + first, length);
}

// Reads a quoted or unquoted symbol text at the position. False when none
// can be read there (a "!" mark stays consumed).
bool scan_symbol(parse_state& ps, std::string_view& out, bool& marked) {
  out = std::string_view();
  marked = false;
  const std::string& t = ps.text;
  const size_t size = t.size();
  if (ps.here() == '"') {
    const size_t first = ++ps.pos;
    size_t close = t.find('"', first);
    if (close == std::string::npos) close = size;
    out = symbol_text(t, first, close - first);
    ps.pos = close;
    if (ps.at_end()) return false;
    ++ps.pos;
  } else {
    if (ps.here() == '!') {
      run().id_marks_seen = true;
      marked = true;
      ++ps.pos;
    }
    if (ps.here() == ' ') return false;
    size_t p = ps.pos;
    while (p < size && !ends_unquoted_symbol(t[p])) ++p;
    out = symbol_text(t, ps.pos, p - ps.pos);
    ps.pos = p;
  }
  if (out.empty()) return false;
  skip_separators(ps);
  return true;
}

// parse_frequency once a "*" is at the position.
void parse_frequency_digits(parse_state& ps, element& e) {
  size_t star = ps.pos;
  ++ps.pos;
  if (ps.here() < '0' || ps.here() > '9') {
    ps.pos = star;
    return;
  }
  std::string digits;
  while (ps.here() >= '0' && ps.here() <= '9') {
    if (static_cast<int>(digits.size()) >= kMaxFrequencyDigits)
      fatal_error("Frequency digits in input too long");
    digits.push_back(ps.text[ps.pos++]);
  }
  long long value = 0;
  for (char d : digits) {
    value = value * 10 + (d - '0');  // stays far inside 64 bits: checked every digit
    if (value > INT_MAX) {
      std::string message =
          format_text("Frequency %s in input is too large (the largest frequency is 2147483647)",
                      digits.c_str());
      fatal_error(message.c_str());
    }
  }
  e.frequency = static_cast<int>(value);
  skip_separators(ps);
}

// Reads "*digits" after an element into its frequency. A "*" not followed
// by a digit is left for the next element.
inline void parse_frequency(parse_state& ps, element& e) {
  if (ps.here() == '*') parse_frequency_digits(ps, e);
}

// A compound whose closing bracket is still to come. It owns what has been
// appended to it; it is not yet part of the compound that encloses it.
struct open_compound {
  std::unique_ptr<compound> c;
  char closing;
};

// Reads one element at the position: a symbol, or a compound with all it
// holds. Nesting is followed with an explicit stack, so any depth the text
// can hold is read without deep recursion. Gives none when no element can
// start at the position.
std::unique_ptr<element> parse_element(parse_state& ps) {
  std::vector<open_compound> open;
  std::string_view text;
  for (;;) {
    // Begin an element at the position.
    std::unique_ptr<element> done;
    if (match_bracket(ps, '(')) {
      open.push_back({std::make_unique<sequence>(), ')'});
      continue;
    }
    if (match_bracket(ps, '[')) {
      open.push_back({std::make_unique<group>(), ']'});
      continue;
    }
    bool marked = false;
    if (scan_symbol(ps, text, marked)) {
      // The symbol takes the number of its text now, while the text is in
      // hand.
      auto s = std::make_unique<symbol>(text, text_number(text));
      s->status = marked ? ID : CONTENTS;
      parse_frequency(ps, *s);
      done = std::move(s);
    }
    // Hand the element (or none) to the innermost open compound; none ends
    // that compound's list of elements, which then closes or is dropped.
    for (;;) {
      if (open.empty()) return done;
      open_compound& top = open.back();
      if (done) {
        top.c->append(done.release());
        break;
      }
      if (match_bracket(ps, top.closing)) {
        std::unique_ptr<compound> closed = std::move(top.c);
        open.pop_back();
        // (Appending has numbered and counted its children.)
        parse_frequency(ps, *closed);
        done = std::move(closed);
      } else {
        // Dropped with everything in it; the position stays where its list
        // of elements ended.
        open.pop_back();
      }
    }
  }
}

// "Error_in_syntax:" and the text up to where parsing stopped.
void write_syntax_error(const parse_state& ps) {
  report_puts("Error_in_syntax:\n\n");
  size_t from = ps.pos > 20 ? ps.pos - 20 : 0;
  size_t to = ps.pos < ps.text.size() ? ps.pos + 1 : ps.text.size();
  report_puts(ps.text.substr(from, to - from));
  report_puts("\n\n");
  report_puts("\n");
  report_puts("\n\n");
}

}  // namespace

void load_from_bytes(const std::string& bytes) {
  parse_state ps;
  ps.text = corpus_text_from(bytes);
  run().id_marks_seen = false;
  ps.pos = 0;
  skip_separators(ps);
  std::unique_ptr<element> corpus = parse_element(ps);
  if (!corpus) {
    write_syntax_error(ps);
    fatal_error("Error in syntax in 'load'");
  }
  report_puts("Corpus loaded successfully.\n\n");
  // Only a group can hold New and Old; any other outermost element is
  // refused by the run driver when it looks for them.
  compound* c = corpus->as_compound();
  group* g = c ? dynamic_cast<group*>(c) : nullptr;
  if (g) {
    corpus.release();
    run().corpus = g;
  } else {
    run().corpus = nullptr;
  }
}

void load() {
  load(nullptr);
}

void load(std::string* kept) {
  // Read no further than the text can reach: the end mark, a zero byte, or
  // one character past the largest corpus (a carriage return with its line
  // feed stores one character for two bytes).
  // (The file is read by this thread alone: no locking for each byte.)
  std::string bytes;
  if (run().corpus_file) {
    const size_t enough = 2 * (kMaxCorpusChars + 1) + 3;  // and a byte-order mark
    struct stat about;
    if (fstat(fileno(run().corpus_file), &about) == 0 && S_ISREG(about.st_mode)) {
      // A plain file is read in one piece (what follows the end mark is
      // never looked at).
      std::unique_ptr<char[]> read(new char[enough]);
      bytes.assign(read.get(), fread(read.get(), 1, enough, run().corpus_file));
    } else {
      // Anything else (a pipe, a terminal) is read no further than the end
      // mark.
      char piece[512];
      size_t held = 0;
      int c;
      while (bytes.size() + held < enough && (c = getc_unlocked(run().corpus_file)) != EOF) {
        piece[held++] = static_cast<char>(c);
        if (held == sizeof piece) {
          bytes.append(piece, held);
          held = 0;
        }
        if (c == '\0' || c == '~') break;
      }
      bytes.append(piece, held);
    }
  }
  if (kept) *kept = bytes;
  load_from_bytes(bytes);
}

}  // namespace kv17
