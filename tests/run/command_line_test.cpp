#include "run/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ground/run_context.h"
#include "run/driver.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

namespace fs = std::filesystem;

// The pointers in argv point into the strings of args, so the program name has to be inserted
// before they are collected: a later insert could move the strings and leave the pointers
// dangling.
command_line parse(std::vector<std::string> args) {
  args.insert(args.begin(), "KV17");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null follows the convention for main and is not counted, since the count comes
  // from args: four file names give a count of 5 and six pointers.
  argv.push_back(nullptr);
  return parse_command_line(static_cast<int>(args.size()), argv.data());
}

TEST(CommandLine, OptionsBeforeTheFourFiles) {
  struct row {
    std::vector<std::string> args;
    command_action action;
    std::vector<std::string> files;
    std::string error;
  };
  const std::vector<std::string> four = {"c", "p", "o", "l"};
  const row rows[] = {
      {{"c", "p", "o", "l"}, command_action::run, four, ""},
      {{"--", "c", "p", "o", "l"}, command_action::run, four, ""},
      {{"--", "--odd", "p", "o", "l"}, command_action::run, {"--odd", "p", "o", "l"}, ""},
      // A lone "-" or "-x" is a file name, as it always was.
      {{"-", "-x", "o", "l"}, command_action::run, {"-", "-x", "o", "l"}, ""},
      {{"--help"}, command_action::help, {}, ""},
      {{"--version", "c", "p"}, command_action::version, {}, ""},
      {{"--version", "--help"}, command_action::help, {}, ""},
      {{}, command_action::usage_error, {}, ""},
      {{"c", "p", "o"}, command_action::usage_error, {}, ""},
      {{"c", "p", "o", "l", "x"},
       command_action::usage_error,
       {},
       "KV17: too many file names (the first extra one is x)"},
      {{"--nosuch", "c", "p", "o", "l"},
       command_action::usage_error,
       {},
       "KV17: unknown option --nosuch (KV17 --help lists the options)"},
      {{"--help=x"}, command_action::usage_error, {}, "KV17: the option --help takes no value"},
      // An empty file name names no file: it is an error, not "no record".
      {{"--json", "", "c", "p", "o", "l"},
       command_action::usage_error,
       {},
       "KV17: the option --json was given an empty file name"},
      {{"--json=a", "--html=", "c", "p", "o", "l"},
       command_action::usage_error,
       {},
       "KV17: the option --html was given an empty file name"},
      // Options come first: after the first file name "--help" is a name.
      {{"c", "--help", "o", "l"}, command_action::run, {"c", "--help", "o", "l"}, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    command_line cl = parse(r.args);
    EXPECT_EQ(cl.action, r.action);
    if (r.action == command_action::run) {
      EXPECT_EQ(cl.files, r.files);
    }
    EXPECT_EQ(cl.error, r.error);
  }
}

// A repeated option: the last one wins, and only its file is an output.
TEST(CommandLine, TheLastOfARepeatedOptionWins) {
  command_line cl = parse({"--json", "a", "--html=h", "--json=b", "c", "p", "o", "l"});
  ASSERT_EQ(cl.action, command_action::run);
  EXPECT_STREQ(cl.value_of("--json"), "b");
  std::vector<named_file> files = cl.named_files();
  ASSERT_EQ(files.size(), 6u);
  EXPECT_EQ(files[4].path, "b");
  EXPECT_EQ(files[5].path, "h");
}

// --jobs takes a whole number of threads; anything else is a usage error
// that names the value.
TEST(CommandLine, JobsTakeAWholeNumberOfThreads) {
  const struct {
    std::vector<std::string> args;
    int jobs;  // -1: a usage error
  } rows[] = {
      {{}, 0},
      {{"--jobs", "4"}, 4},
      {{"--jobs=1"}, 1},
      {{"--jobs", "8", "--jobs=2"}, 2},
      {{"--jobs", "1024"}, 1024},
      {{"--jobs", "0"}, -1},
      {{"--jobs=-3"}, -1},
      {{"--jobs", "two"}, -1},
      {{"--jobs", "4x"}, -1},
      {{"--jobs", " 4"}, -1},
      {{"--jobs="}, -1},
      {{"--jobs", "1025"}, -1},
      {{"--jobs", "99999999999999999999"}, -1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    std::vector<std::string> args = r.args;
    for (const char* f : {"c", "p", "o", "l"}) args.push_back(f);
    command_line cl = parse(args);
    if (r.jobs < 0) {
      EXPECT_EQ(cl.action, command_action::usage_error);
      EXPECT_NE(cl.error.find("--jobs needs a whole number of threads from 1 to 1024"),
                std::string::npos)
          << cl.error;
    } else {
      EXPECT_EQ(cl.action, command_action::run);
      EXPECT_EQ(cl.jobs(), r.jobs);
      EXPECT_EQ(cl.named_files().size(), 4u);
    }
  }
}

// The entries come in command-line order, inputs before outputs, and written tells the two kinds
// apart. The size is asserted first because the lines after it index up to 3.
TEST(CommandLine, NamedFilesHaveTheirRoles) {
  std::vector<named_file> files = parse({"c", "p", "o", "l"}).named_files();
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].role, "in-file");
  EXPECT_FALSE(files[1].written);
  EXPECT_EQ(files[2].role, "out-file");
  EXPECT_TRUE(files[3].written);
}

TEST(CommandLine, HelpAndVersionTexts) {
  std::string help = help_text("KV17");
  for (const char* part :
       {"Usage: KV17 [options] <in-file> <parameters-file> <out-file> <latex-file>", "in-file",
        "parameters-file", "out-file", "latex-file", "--help", "--version", "--json FILE",
        "--html FILE", "--json=FILE", "\n  --  ", "the last one wins", "SOURCE_DATE_EPOCH",
        "man KV17"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  EXPECT_EQ(version_text(), std::string("KV17 ") + KV17_VERSION + "\n");
}

// The program as a whole, in this process, in a folder of the test's own.
class ProgramCommandLine : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SOURCE_DATE_EPOCH", "0", 1); }
  void TearDown() override { unsetenv("SOURCE_DATE_EPOCH"); }
  std::string path(const std::string& name) const { return folder_.path(name); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // Runs KV17 with args; returns the status, with what it wrote to the two
  // standard streams in out and err.
  int run(std::vector<std::string> args, std::string* err = nullptr, std::string* out = nullptr) {
    args.insert(args.begin(), "KV17");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    report().capture = nullptr;
    int status = kv17_main(static_cast<int>(args.size()), argv.data());
    std::string o = ::testing::internal::GetCapturedStdout();
    std::string e = ::testing::internal::GetCapturedStderr();
    if (err) *err = e;
    if (out) *out = o;
    return status;
  }
  test_folder folder_;
  const fs::path& dir_ = folder_.dir();
};

TEST_F(ProgramCommandLine, HelpAndVersionEndWithStatusZero) {
  std::string out, err;
  EXPECT_EQ(run({"--help"}, &err, &out), 0);
  EXPECT_EQ(out, help_text("KV17"));
  EXPECT_EQ(err, "");
  EXPECT_EQ(run({"--version"}, &err, &out), 0);
  EXPECT_EQ(out, version_text());
}

TEST_F(ProgramCommandLine, UsageErrorsTouchNoFile) {
  // Too few file names and nothing else: the two lines the program always
  // wrote. Once an option is given or wrong, the usage shows the options too.
  const std::string plain_usage =
      "Usage:\n\tKV17 <in-file> <parameters-file> <out-file> <latex-file>\n";
  // The longer form contains the plain usage as its first two lines and adds one line with the
  // options.
  const std::string usage =
      plain_usage +
      "\tKV17 [--json FILE] [--html FILE] <in-file> <parameters-file> <out-file> <latex-file>\n";
  std::string err;
  EXPECT_EQ(run({path("c"), path("p"), path("o")}, &err), 1);
  EXPECT_EQ(err, plain_usage);
  EXPECT_EQ(run({"--jsn", path("c"), path("p"), path("o"), path("l")}, &err), 1);
  EXPECT_EQ(err, "KV17: unknown option --jsn (KV17 --help lists the options)\n" + usage);
  // An option's value is taken from the next word: with --json given last
  // there is none, and with it first the four names are three.
  EXPECT_EQ(run({path("c"), path("p"), path("o"), path("l"), "--json"}, &err), 1);
  // Option parsing stops at the first file name, so the trailing --json counts as a fifth name and
  // not as an option without its value.
  EXPECT_EQ(err, "KV17: too many file names (the first extra one is --json)\n" + usage);
  // Here --html takes the first path as its value and three names remain. That is too few but no
  // error of its own, so the usage appears without a message above it.
  EXPECT_EQ(run({"--html", path("c"), path("p"), path("o"), path("l")}, &err), 1);
  EXPECT_EQ(err, usage);
  EXPECT_EQ(run({"--json"}, &err), 1);
  EXPECT_EQ(err, "KV17: the option --json needs a value\n" + usage);
  // The named inputs were never created either, so the refusals above cannot depend on opening
  // them.
  EXPECT_TRUE(fs::is_empty(dir_));
}

// An output that is an input, or both outputs one file: refused before any
// file is opened, whatever way the two paths spell the one file.
TEST_F(ProgramCommandLine, AnOutputThatIsAnotherFileIsRefused) {
  const std::string corpus = "[ [ (a) ] [ (!X a #X) ] ]";
  const std::string params = "PARAMETERS END_PARAMETERS";
  write("corpus.txt", corpus);
  write("params.txt", params);
  fs::create_symlink(path("corpus.txt"), path("link.txt"));
  fs::create_hard_link(path("params.txt"), path("hard.txt"));
  fs::create_directories(dir_ / "sub");
  // Links to a file still to be created: one in the same folder, and a chain
  // through a relative link of another folder.
  fs::create_symlink("r.txt", path("dangling.txt"));
  fs::create_symlink("../r.txt", dir_ / "sub" / "up.txt");
  fs::create_symlink("sub/up.txt", path("chain.txt"));
  std::string c = path("corpus.txt"), p = path("params.txt");
  struct row {
    std::vector<std::string> args;
    std::string message;
  };
  const row rows[] = {
      {{c, p, c, path("x.tex")},
       "KV17: the out-file " + c + " is the in-file; nothing was written"},
      {{c, p, p, path("x.tex")},
       "KV17: the out-file " + p + " is the parameters-file; nothing was written"},
      {{c, p, path("r.txt"), c},
       "KV17: the latex-file " + c + " is the in-file; nothing was written"},
      {{c, p, path("r.txt"), path("link.txt")},
       "KV17: the latex-file " + path("link.txt") + " is the in-file " + c +
           "; nothing was written"},
      {{c, p, path("hard.txt"), path("x.tex")},
       "KV17: the out-file " + path("hard.txt") + " is the parameters-file " + p +
           "; nothing was written"},
      {{c, p, path("sub/../corpus.txt"), path("x.tex")},
       "KV17: the out-file " + path("sub/../corpus.txt") + " is the in-file " + c +
           "; nothing was written"},
      // Two outputs still to be created, spelled differently.
      {{c, p, path("new.txt"), path("sub/../new.txt")},
       "KV17: the latex-file " + path("sub/../new.txt") + " is the out-file " + path("new.txt") +
           "; nothing was written"},
      // The files of --json and --html are outputs like the out-file.
      {{"--json", c, c, p, path("r.txt"), path("x.tex")},
       "KV17: the JSON file " + c + " is the in-file; nothing was written"},
      {{"--html", path("link.txt"), c, p, path("r.txt"), path("x.tex")},
       "KV17: the HTML file " + path("link.txt") + " is the in-file " + c +
           "; nothing was written"},
      {{"--json=" + path("r.txt"), c, p, path("r.txt"), path("x.tex")},
       "KV17: the JSON file " + path("r.txt") + " is the out-file; nothing was written"},
      {{"--json", path("new.txt"), "--html", path("sub/../new.txt"), c, p, path("r.txt"),
        path("x.tex")},
       "KV17: the HTML file " + path("sub/../new.txt") + " is the JSON file " + path("new.txt") +
           "; nothing was written"},
      // A dangling link is the file it would create.
      {{"--json", path("r.txt"), c, p, path("dangling.txt"), path("x.tex")},
       "KV17: the JSON file " + path("r.txt") + " is the out-file " + path("dangling.txt") +
           "; nothing was written"},
      {{c, p, path("r.txt"), path("dangling.txt")},
       "KV17: the latex-file " + path("dangling.txt") + " is the out-file " + path("r.txt") +
           "; nothing was written"},
      {{"--html", path("chain.txt"), c, p, path("r.txt"), path("x.tex")},
       "KV17: the HTML file " + path("chain.txt") + " is the out-file " + path("r.txt") +
           "; nothing was written"},
      {{"--json", path("dangling.txt"), "--html", path("chain.txt"), c, p, path("o.txt"),
        path("x.tex")},
       "KV17: the HTML file " + path("chain.txt") + " is the JSON file " + path("dangling.txt") +
           "; nothing was written"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.message);
    std::string err;
    EXPECT_EQ(run(r.args, &err), 1);
    EXPECT_EQ(err, r.message + "\n");
    EXPECT_EQ(read_file(c), corpus);
    EXPECT_EQ(read_file(p), params);
    EXPECT_FALSE(fs::exists(path("r.txt")));
    EXPECT_FALSE(fs::exists(path("x.tex")));
    EXPECT_FALSE(fs::exists(path("new.txt")));
  }
}

// Of a repeated --json only the last file is written.
TEST_F(ProgramCommandLine, ARepeatedOutputOptionWritesOnlyTheLastFile) {
  write("corpus.txt", "[ [ (a) ] [ (!X a #X) ] ]");
  write("params.txt", "PARAMETERS WINDOW_SIZE 5 HIT_STRUCTURE_ROWS 20 END_PARAMETERS");
  EXPECT_EQ(run({"--json", path("first.json"), "--json", path("last.json"), path("corpus.txt"),
                 path("params.txt"), path("r.txt"), path("x.tex")}),
            0);
  EXPECT_FALSE(fs::exists(path("first.json")));
  EXPECT_EQ(read_file(path("last.json")).substr(0, 1), "{");
}

TEST_F(ProgramCommandLine, RelativeSpellingsAndDevicesAsOutputs) {
  write("corpus.txt", "[ [ (a) ] [ (!X a #X) ] ]");
  write("params.txt", "PARAMETERS WINDOW_SIZE 5 HIT_STRUCTURE_ROWS 20 END_PARAMETERS");
  // The working folder is shared by the whole process. It is saved here and put back at the end,
  // and the checks between are EXPECTs, which do not leave the test early and skip that step.
  fs::path before = fs::current_path();
  fs::current_path(dir_);
  std::string err;
  EXPECT_EQ(run({"corpus.txt", "params.txt", "./corpus.txt", "x.tex"}, &err), 1);
  EXPECT_EQ(err,
            "KV17: the out-file ./corpus.txt is the in-file corpus.txt; nothing was written\n");
  // The same file once by a relative and once by an absolute path; only the status is checked.
  EXPECT_EQ(run({"corpus.txt", "params.txt", path("params.txt"), "x.tex"}, &err), 1);
  // A device written twice loses nothing: both outputs may be /dev/null.
  EXPECT_EQ(run({"corpus.txt", "params.txt", "/dev/null", "/dev/null"}, &err), 0);
  EXPECT_EQ(err, "");
  fs::current_path(before);
}

}  // namespace
}  // namespace kv17::testing
