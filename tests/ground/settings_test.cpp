#include <cstring>

#include "ground/run_context.h"
#include "support/test_support.h"

namespace kv17::testing {
namespace {

class ParametersTest : public Kv17Test {
 protected:
  // The reader gets the bytes and their count, so a text without END_PARAMETERS simply ends at its
  // last character.
  void read(const std::string& text) { read_parameters_from(text.data(), text.size()); }
};

TEST_F(ParametersTest, EmptyFileKeepsDefaults) {
  read("PARAMETERS END_PARAMETERS");
  EXPECT_EQ(report_text(), "");
  EXPECT_EQ(settings().KEEP_ROWS, 0);
  EXPECT_FALSE(settings().AUDIT_TRAIL);
  EXPECT_EQ(settings().ALIGNMENT_FORMAT, 0);
  // "PARAMETERS" may be followed at once by the first token.
  reset_all_state();
  read("PARAMETERSEND_PARAMETERS");
}

TEST_F(ParametersTest, ValuesOfEveryKind) {
  read(
      "PARAMETERS\r\n/* a comment with END_PARAMETERS inside */\r\n"
      "AUDIT_TRAIL ON VERBOSE OFF ALIGNMENT_FORMAT H ORIENTATION PORTRAIT\n"
      "KEEP_ROWS 200 DRIVING_KEEP_ROWS\t200 FAIL_SCORE -3 COST_FACTOR 1.5e0\n"
      "FIGURE_ID fig_1 KEEP_ROWS 12 DRIVING_KEEP_ROWS 5 WINDOW_SIZE +40\n"
      "END_PARAMETERS trailing words are never read");
  EXPECT_TRUE(settings().AUDIT_TRAIL);
  EXPECT_EQ(settings().ALIGNMENT_FORMAT, 'H');
  EXPECT_EQ(settings().ORIENTATION, 1);
  EXPECT_EQ(settings().KEEP_ROWS, 12);
  EXPECT_EQ(settings().DRIVING_KEEP_ROWS, 5);
  EXPECT_EQ(settings().FAIL_SCORE, -3);
  EXPECT_EQ(settings().COST_FACTOR, 1.5);
  EXPECT_EQ(settings().WINDOW_SIZE, 40);
  EXPECT_STREQ(settings().FIGURE_ID, "fig_1");
}

TEST_F(ParametersTest, FontHeightsAreSnapped) {
  read("PARAMETERS MINIMUM_FONT_HEIGHT 14 MAXIMUM_FONT_HEIGHT 24.88 END_PARAMETERS");
  EXPECT_EQ(report_text(),
            "MINIMUM_FONT_HEIGHT is 14.00 pt\n\nMAXIMUM_FONT_HEIGHT is 24.88 pt\n\n");
  reset_all_state();
  report().capture = &captured_;
  clear_report();
  read("PARAMETERS MAXIMUM_FONT_HEIGHT 7 MINIMUM_FONT_HEIGHT 6.5 END_PARAMETERS");
  EXPECT_EQ(report_text(),
            "MAXIMUM_FONT_HEIGHT is 7.00 pt\n\n"
            "MINIMUM_FONT_HEIGHT changed from 6.50 pt to 7.00 pt\n\n");
}

TEST_F(ParametersTest, CombineAlignmentsNeedsOneNewPatternPerAlignment) {
  read("PARAMETERS COMBINE_ALIGNMENTS ON END_PARAMETERS");
  EXPECT_FALSE(settings().COMBINE_ALIGNMENTS);
  EXPECT_EQ(report_text(),
            "COMBINE_ALIGNMENTS has been set to OFF because\n"
            "ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT is OFF.\n\n");
  reset_all_state();
  report().capture = &captured_;
  read(
      "PARAMETERS COMBINE_ALIGNMENTS ON ONLY_ONE_NEW_PATTERN_IN_EACH_ALIGNMENT ON "
      "END_PARAMETERS");
  EXPECT_TRUE(settings().COMBINE_ALIGNMENTS);
}

TEST_F(ParametersTest, ErrorsEndTheRun) {
  struct Case {
    const char* text;
    const char* written;  // what stands before the message
    const char* message;
  };
  const Case cases[] = {
      {"PARAMETERS KEEPROWS 3 END_PARAMETERS", "KEEPROWS\n\n", "Parameter not identified"},
      {"PARAMETERS LAST_ITEM END_PARAMETERS", "38\n\n", "Default reached in read_parameters"},
      {"PARAMETERS PROBABILITIES on END_PARAMETERS", "on\n\n", "Invalid parameter"},
      {"PARAMETERS ALIGNMENT_FORMAT X END_PARAMETERS", "X\n\n", "Invalid parameter"},
      {"PARAMETERS ORIENTATION UP END_PARAMETERS", "UP\n\n", "Invalid parameter"},
      {"PARAMETERS KEEP_ROWS 201 KEEP_ROWS 3 END_PARAMETERS", "", "keep_rows too large"},
      {"PARAMETERS KEEP_ROWS abc END_PARAMETERS", "abc\n\n", "Parameter not identified"},
      {"PARAMETERS KEEP_ROWS 10x END_PARAMETERS", "x\n\n", "Parameter not identified"},
      {"PARAMETERS MINIMUM_FONT_HEIGHT 25 END_PARAMETERS", "",
       "MINIMUM_FONT_HEIGHT is \t\t\t\t\t\t\t\t\t\t\t\t\tlarger than the largest "
       "\t\t\t\t\t\t\t\t\t\t\t\t\tavailable font size"},
      {"PARAMETERS MAXIMUM_FONT_HEIGHT 6.5 END_PARAMETERS", "",
       "MAXIMUM_FONT_HEIGHT is \t\t\t\t\tsmaller than the smallest available font size"},
      {"PARAMETERS MINIMUM_FONT_HEIGHT 13 MAXIMUM_FONT_HEIGHT 13 END_PARAMETERS",
       "MINIMUM_FONT_HEIGHT changed from 13.00 pt to 14.00 pt\n\n"
       "MAXIMUM_FONT_HEIGHT changed from 13.00 pt to 12.00 pt\n\n",
       "MAXIMUM_FONT_HEIGHT is smaller than MINIMUM_FONT_HEIGHT"},
      {"PARAMETERS RECOGNISE_BRACKETS ON RECOGNISE_XML_BRACKETS ON END_PARAMETERS", "",
       "recognise_brackets and recognise_xml_brackets should not \t\t\tboth be true."},
      {"PARAMETERS BRACKETS_ID_SYMBOL_CONSTRAINT ON END_PARAMETERS", "",
       "Invalid combination of brackets_id_symbol_constraint \t\t\tand recognise_brackets."},
      {"PARAMETERS KEEP_ROWS 4 DRIVING_KEEP_ROWS 5 END_PARAMETERS", "",
       "DRIVING_KEEP_ROWS must be <= KEEP_ROWS."},
      {"PARAMETERS HIT_STRUCTURE_ROWS 10000001 END_PARAMETERS", "",
       "HIT_STRUCTURE_ROWS is too large (the largest value accepted is 10000000)"},
      {"PARAMETERS WRITE_AL_CHARS_LENGTH 1000001 END_PARAMETERS", "",
       "WRITE_AL_CHARS_LENGTH is too large (the largest value accepted is 1000000)"},
      {"PARAMETERS KEEP_ROWS 99999999999999999999 END_PARAMETERS", "",
       "The value 99999999999999999999 of KEEP_ROWS does not fit a 32-bit integer"},
      {"PARAMETERS COST_FACTOR nan END_PARAMETERS", "", "COST_FACTOR must be a finite number"},
      {"PARAMETERS FIGURE_ID abcdefghijklmnopqrst END_PARAMETERS", "",
       "FIGURE_ID is longer than 19 characters"},
      {"PARAMETERS AUDIT_TRAIL ON", "",
       "Unexpected end of parameters file: END_PARAMETERS expected"},
      {"PARAMETERS /* never closed END_PARAMETERS", "",
       "Unexpected end of parameters file: the end of a comment */ expected"},
      {"PARAMETERS KEEP_ROWS", "", "Unexpected end of parameters file: a whole number expected"},
      {"PARAMETERS VERBOSE", "", "Unexpected end of parameters file: ON or OFF expected"},
      {"PARAMETER END_PARAMETERS", "",
       "The parameters file does not begin with the word PARAMETERS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    reset_all_state();
    report().capture = &captured_;
    clear_report();
    expect_fatal([&] { read(c.text); }, c.message);
    EXPECT_EQ(report_text(), std::string(c.written) + c.message + "\n\n");
  }
}

TEST_F(ParametersTest, LongTokenIsRejected) {
  std::string text = "PARAMETERS " + std::string(100, 'A') + " END_PARAMETERS";
  expect_fatal([&] { read(text); }, "A word of the parameters file is longer than 99 characters");
  reset_all_state();
  report().capture = &captured_;
  // 99 characters is still one token (not a keyword).
  text = "PARAMETERS " + std::string(99, 'A') + " END_PARAMETERS";
  expect_fatal([&] { read(text); }, "Parameter not identified");
}

TEST_F(ParametersTest, NameOf) {
  // With -1 first, the second argument is an ON/OFF value. In the other calls the first argument
  // is itself the stored setting, such as 1 for PORTRAIT or 'H', and an unknown one yields a text
  // instead of ending the run.
  EXPECT_STREQ(name_of(-1, 1), "ON");
  EXPECT_STREQ(name_of(-1, 0), "OFF");
  EXPECT_STREQ(name_of(0, 1), "LANDSCAPE");
  EXPECT_STREQ(name_of(1, 1), "PORTRAIT");
  EXPECT_STREQ(name_of('H', 1), "HORIZONTAL");
  EXPECT_STREQ(name_of('V', 1), "VERTICAL");
  EXPECT_STREQ(name_of(7, 1), "INVALID CONVERSION");
}

}  // namespace
}  // namespace kv17::testing
