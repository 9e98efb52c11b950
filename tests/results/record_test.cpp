// The JSON record against the report of the same run: every score, relative
// P and probability the report prints is in the record and prints the same
// when rounded as the report rounds it; the record of a run ended by a fatal
// error names the message and holds what was reached. The program runs as a
// child process, with --json and --html, as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

struct recorded_run {
  int status = -1;
  std::string report;
  json record;
  bool html_written = false;
};

recorded_run run_recorded(const fs::path& corpus, const fs::path& parameters,
                          const std::string& name) {
  fs::path out =
      fs::temp_directory_path() / ("kv17_record_" + name + "_" + std::to_string(getpid()));
  fs::create_directories(out);
  std::string command = "SOURCE_DATE_EPOCH=0 '" + std::string(KV17_BINARY) + "' --json '" +
                        (out / "r.json").string() + "' --html '" + (out / "r.html").string() +
                        "' '" + corpus.string() + "' '" + parameters.string() + "' '" +
                        (out / "report.txt").string() + "' '" + (out / "report.tex").string() +
                        "' 2>/dev/null";
  int raw = std::system(command.c_str());
  recorded_run r;
  if (WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  r.report = read_file((out / "report.txt").string());
  r.record = json::parse(read_file((out / "r.json").string()));
  r.html_written = fs::file_size(out / "r.html") > 0;
  fs::remove_all(out);
  return r;
}

std::string printed(const char* format, const json& value) {
  if (value.is_null()) return "null";
  char buffer[64];
  snprintf(buffer, sizeof buffer, format, value.get<double>());
  return buffer;
}

// The score line of an alignment as the report writes it: NSC, EC, CR and
// CD with two decimals, absolute P with twelve significant digits.
std::string score_text(const json& a) {
  return printed("%1.2f", a["NSC"]) + " " + printed("%1.2f", a["EC"]) + " " +
         printed("%1.2f", a["CR"]) + " " + printed("%1.2f", a["CD"]) + " " +
         printed("%1.12g", a["absolute_p"]);
}

// Every alignment of the record, by identifier, as its score texts.
std::map<int, std::set<std::string>> recorded_scores(const json& record) {
  std::map<int, std::set<std::string>> scores;
  auto add = [&](const json& a) { scores[a["id"].get<int>()].insert(score_text(a)); };
  for (const json& a : record["alignments"]) add(a);
  if (!record["probabilities"].is_null())
    for (const json& alt : record["probabilities"]["alternatives"]) add(alt["alignment"]);
  return scores;
}

std::vector<std::string> examples() {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(fs::path(KV17_SOURCE_DIR) / "examples"))
    if (fs::exists(e.path() / "corpus.txt")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class RecordOfExample : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordOfExample, HoldsEveryFigureTheReportPrints) {
  fs::path dir = fs::path(KV17_SOURCE_DIR) / "examples" / GetParam();
  recorded_run r = run_recorded(dir / "corpus.txt", dir / "parameters.txt", GetParam());
  ASSERT_EQ(r.status, 0);
  const json& record = r.record;
  ASSERT_EQ(record.begin().key(), "format");
  EXPECT_EQ(record["format"], "kv17-results/2");
  EXPECT_EQ(record["version"], KV17_VERSION);
  EXPECT_EQ(record["run"]["status"], 0);
  EXPECT_TRUE(record["run"]["ended_by"].is_null());
  EXPECT_TRUE(r.html_written);

  // Every score line of the report: "IDn : IDa : IDb, NSC = ..." after each
  // drawing heading, "IDn, NSC = ..., Relative P = r" among the
  // probabilities, and "NSC = ..." after the new scores of an edited one.
  const std::map<int, std::set<std::string>> scores = recorded_scores(record);
  const std::regex score_line(
      R"((?:(?:ID(\d+))(?: : (?:ID\d+|NIL) : (?:ID\d+|NIL))?, |New scores for alignment %(\d+) are:\n\n)NSC = (\S+), EC = (\S+), CR = (\S+), CD = (\S+),\nAbsolute P = ([0-9.e+-]+|-?inf|-?nan))");
  int lines = 0;
  for (std::sregex_iterator it(r.report.begin(), r.report.end(), score_line), end; it != end;
       ++it) {
    const std::smatch& m = *it;
    int id = std::stoi(m[1].matched ? m[1].str() : m[2].str());
    std::string text =
        m[3].str() + " " + m[4].str() + " " + m[5].str() + " " + m[6].str() + " " + m[7].str();
    ASSERT_TRUE(scores.count(id)) << "ID" << id << " is not in the record";
    EXPECT_TRUE(scores.at(id).count(text)) << "ID" << id << " printed " << text;
    ++lines;
  }
  EXPECT_GT(lines, 0);

  // The best alignments of each New pattern, in the order printed.
  for (const json& p : record["new_patterns"]) {
    std::string heading =
        " FOR THE NEW PATTERN ID" + std::to_string(p["pattern"].get<int>()) + " ARE:\n\n";
    size_t at = r.report.find(heading);
    ASSERT_NE(at, std::string::npos);
    for (const json& id : p["best_alignments"]) {
      std::string line = "ALIGNMENT:\n\nID" + std::to_string(id.get<int>()) + " : ";
      size_t found = r.report.find(line, at);
      ASSERT_NE(found, std::string::npos) << line;
      at = found + line.size();
    }
  }

  // The scores recompute exactly from NSC and EC.
  for (const json& a : record["alignments"]) {
    double nsc = a["NSC"], ec = a["EC"];
    EXPECT_EQ(a["CD"].get<double>(), nsc - ec);
    if (ec != 0) {
      EXPECT_EQ(a["CR"].get<double>(), nsc / ec);
    }
  }
  // Every alignment that is referred to is in the table.
  std::set<int> ids;
  for (const json& a : record["alignments"]) EXPECT_TRUE(ids.insert(a["id"].get<int>()).second);
  for (const json& p : record["new_patterns"]) {
    for (const json& id : p["best_alignments"]) EXPECT_TRUE(ids.count(id.get<int>()));
    for (const json& w : p["windows"])
      for (const json& id : w["best_alignments"]) EXPECT_TRUE(ids.count(id.get<int>()));
  }
  for (const json& c : record["composite_alignments"])
    EXPECT_TRUE(ids.count(c["alignment"].get<int>()));

  const json& probabilities = record["probabilities"];
  if (probabilities.is_null()) {
    EXPECT_EQ(r.report.find("Relative P = "), std::string::npos);
    return;
  }
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.report, m, std::regex(R"(Total absolute P = (\S+)\n)")));
  EXPECT_EQ(m[1].str(), printed("%1.12g", probabilities["total_absolute_p"]));
  // Relative P, in the printed order, of the alternatives not contained.
  std::vector<std::string> relative;
  const std::regex relative_line(
      R"(\nID(\d+), NSC = [^\n]*\nAbsolute P = [^,]+, Relative P = (\S+)\n)");
  for (std::sregex_iterator it(r.report.begin(), r.report.end(), relative_line), end; it != end;
       ++it)
    relative.push_back("ID" + (*it)[1].str() + " " + (*it)[2].str());
  std::vector<std::string> expected;
  for (const json& alt : probabilities["alternatives"])
    if (!alt["contained"].get<bool>())
      expected.push_back("ID" + std::to_string(alt["alignment"]["id"].get<int>()) + " " +
                         printed("%1.12g", alt["relative_p"]));
  EXPECT_EQ(relative, expected);
  // Pattern and symbol probabilities, in the printed order.
  size_t patterns_at = r.report.find("PROBABILITIES OF PATTERNS:\n\n");
  size_t symbols_at = r.report.find("PROBABILITIES OF SYMBOLS:\n\n");
  ASSERT_NE(patterns_at, std::string::npos);
  ASSERT_NE(symbols_at, std::string::npos);
  std::string pattern_part = r.report.substr(patterns_at, symbols_at - patterns_at);
  std::vector<std::string> got, want;
  const std::regex pattern_line(R"(\nID(\d+), p = (\S+) )");
  for (std::sregex_iterator it(pattern_part.begin(), pattern_part.end(), pattern_line), end;
       it != end; ++it)
    got.push_back((*it)[1].str() + " " + (*it)[2].str());
  for (const json& p : probabilities["patterns"])
    want.push_back(std::to_string(p["pattern"].get<int>()) + " " + printed("%1.12g", p["p"]));
  EXPECT_EQ(got, want);
  got.clear();
  want.clear();
  std::string symbol_part = r.report.substr(symbols_at + 27);
  for (size_t start = 0, end; (end = symbol_part.find('\n', start)) != start; start = end + 1) {
    std::string line = symbol_part.substr(start, end - start);
    size_t p = line.rfind(", p = ");
    ASSERT_NE(p, std::string::npos) << line;
    got.push_back(line.substr(0, p) + " " + line.substr(p + 6, line.size() - p - 7));
  }
  for (const json& s : probabilities["symbols"])
    want.push_back(s["text"].get<std::string>() + " " + printed("%1.12g", s["p"]));
  EXPECT_EQ(got, want);
}

INSTANTIATE_TEST_SUITE_P(Examples, RecordOfExample, ::testing::ValuesIn(examples()));

// A run that a fatal error ends: the record names the message the report
// ends with, and holds the settings and the corpus it had reached.
TEST(RecordOfFailedRun, NamesTheMessageAndHoldsWhatWasReached) {
  fs::path dir = fs::temp_directory_path() / ("kv17_record_fail_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "corpus.txt") << "[ [ (< a b) ] [ (X < a b > #X) ] ]";
  std::ofstream(dir / "params.txt")
      << "PARAMETERS RECOGNISE_BRACKETS ON COST_FACTOR 1.0 WINDOW_SIZE 10 END_PARAMETERS";
  recorded_run r = run_recorded(dir / "corpus.txt", dir / "params.txt", "fail");
  fs::remove_all(dir);
  EXPECT_EQ(r.status, 1);
  const json& run = r.record["run"];
  EXPECT_EQ(run["status"], 1);
  EXPECT_FALSE(run["complete"].get<bool>());
  ASSERT_TRUE(run["ended_by"].is_string());
  std::string message = run["ended_by"];
  ASSERT_GE(r.report.size(), message.size() + 2);
  EXPECT_EQ(r.report.substr(r.report.size() - message.size() - 2), message + "\n\n");
  EXPECT_TRUE(r.record["settings"]["RECOGNISE_BRACKETS"].get<bool>());
  ASSERT_EQ(r.record["corpus"]["new"].size(), 1u);
  EXPECT_EQ(r.record["corpus"]["old"][0]["symbols"].size(), 6u);
  EXPECT_TRUE(r.record["new_patterns"].empty());
  EXPECT_TRUE(r.html_written);
}

// Corpus texts are bytes: those that are not UTF-8 are replaced, so that the
// record stays a document a strict reader accepts; UTF-8 texts stay as they
// are.
TEST(RecordTexts, ThoseThatAreNotUtf8AreReplaced) {
  fs::path dir = fs::temp_directory_path() / ("kv17_record_utf8_" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "corpus.txt") << "[ [ (caf\xE9 na\xC3\xAFve) ] [ (X caf\xE9 #X) ] ]";
  std::ofstream(dir / "params.txt") << "PARAMETERS COST_FACTOR 1.0 WINDOW_SIZE 10 END_PARAMETERS";
  recorded_run r = run_recorded(dir / "corpus.txt", dir / "params.txt", "utf8");
  fs::remove_all(dir);
  const json& symbols = r.record["corpus"]["new"][0]["symbols"];
  EXPECT_EQ(symbols[0]["text"], "caf\xEF\xBF\xBD");
  EXPECT_EQ(symbols[1]["text"], "na\xC3\xAFve");
}

// The files of --json and --html are written at the end of a run: a run
// refused because another one holds its out-file leaves an existing record
// as it was and creates no view; a record that cannot be written completely
// fails the run.
TEST(RecordFiles, WrittenOnlyByARunThatRan) {
  fs::path dir = fs::temp_directory_path() / ("kv17_record_files_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string example = std::string(KV17_SOURCE_DIR) + "/examples/grammar/";
  auto run = [&](const std::string& json, const std::string& html, std::string& err) {
    std::string command = "SOURCE_DATE_EPOCH=0 '" + std::string(KV17_BINARY) + "' --json '" + json +
                          "' --html '" + html + "' '" + example + "corpus.txt' '" + example +
                          "parameters.txt' '" + (dir / "r.txt").string() + "' '" +
                          (dir / "r.tex").string() + "' 2>'" + (dir / "err.txt").string() + "'";
    int raw = std::system(command.c_str());
    err = read_file((dir / "err.txt").string());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  const std::string json = (dir / "r.json").string(), html = (dir / "r.html").string();
  std::ofstream(json) << "an earlier record\n";
  std::ofstream(dir / "r.txt") << "the report of another run\n";
  int fd = open((dir / "r.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::string err;
  EXPECT_EQ(run(json, html, err), 1);
  EXPECT_EQ(read_file(json), "an earlier record\n");
  EXPECT_FALSE(fs::exists(html));
  close(fd);
  EXPECT_EQ(run(json, html, err), 0);
  EXPECT_EQ(json::parse(read_file(json))["run"]["status"], 0);
  EXPECT_TRUE(fs::exists(html));
  EXPECT_EQ(run("/dev/full", html, err), 1);
  EXPECT_EQ(err, "KV17: cannot write the JSON file /dev/full: No space left on device\n");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kv17::testing
