// The shortcuts the record's writer takes against the plain forms they
// replace: numbers converted straight into the buffer give the text of
// RapidJSON's own Writer::Double, on many random doubles.
#include "results/json_record.h"

#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "model/symbol.h"

namespace kv17::testing {
namespace {

// The text RapidJSON's writer gives a double, as a value of its own.
std::string writer_double(double value) {
  rapidjson::StringBuffer text;
  rapidjson::Writer<rapidjson::StringBuffer> writer(text);
  writer.Double(value);
  return text.GetString();
}

// Doubles of every kind the record meets and more: random bit patterns
// (every exponent), short decimals as costs are, integers, tiny and huge
// magnitudes, and the edges (zeros, the smallest subnormal, the largest).
std::vector<double> random_doubles(int n) {
  std::mt19937_64 random(20270104);
  std::vector<double> values = {0.0, -0.0, 5e-324, -5e-324, 1.7976931348623157e308,
                                1.0, 0.1,  1e21,   1e-7,    123456789012345678.0};
  std::uniform_real_distribution<double> costs(-500.0, 500.0);
  std::uniform_int_distribution<int> exponents(-320, 308);
  while (static_cast<int>(values.size()) < n) {
    double v;
    switch (values.size() % 4) {
      case 0: {
        const std::uint64_t bits = random();
        std::memcpy(&v, &bits, sizeof v);
        break;
      }
      case 1:
        v = costs(random);
        break;
      case 2:
        v = std::round(costs(random) * 100.0) / 100.0;
        break;
      default:
        v = costs(random) * std::pow(10.0, exponents(random));
        break;
    }
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

TEST(RecordNumbers, AreTheTextsOfTheWritersOwnConversion) {
  const std::vector<double> values = random_doubles(20000);
  results_record r;
  r.corpus_read = true;
  pattern_record p;
  p.id = 1;
  for (double v : values) p.symbols.push_back({"a", DATA_SYMBOL, CONTENTS, v});
  r.corpus_symbols = static_cast<int>(p.symbols.size());
  r.old_patterns.push_back(p);
  r.pattern_slots = {0, -1};
  const text_buffer record = json_record_text(r);
  const std::string text(record.text());
  const std::regex bit_cost("\"bit_cost\":([^}]*)\\}");
  size_t i = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), bit_cost);
       it != std::sregex_iterator(); ++it, ++i) {
    ASSERT_LT(i, values.size());
    ASSERT_EQ((*it)[1].str(), writer_double(values[i])) << "value " << i;
  }
  EXPECT_EQ(i, values.size());
}

}  // namespace
}  // namespace kv17::testing
