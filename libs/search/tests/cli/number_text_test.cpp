// Number texts of the reports, checked against the tables of values the formats fix.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvan/search/cli/pairwise.hpp"
#include "orvan/search/cli/tabular.hpp"
#include "orvan/search/cli/xml.hpp"

namespace orvan::search::cli {
namespace {

struct Case {
  double value;
  const char* text;
};

TEST(NumberText, ExpectValue) {
  // The form is chosen from the value before rounding: 9.996e-05 is below 0.0001 and prints as
  // 1.00e-04, while 0.0001 itself prints as 0.000100. In the same way 99999.6 stays a whole number
  // and rounds to 100000. Negative values and 5e-181 give 0.0, but 1e-180 is still written out.
  const Case cases[] = {
      {0, "0.0"},           {5e-181, "0.0"},          {-3.0, "0.0"},           {0.000123456, "0.000123"},
      {0.0001, "0.000100"}, {0.5, "0.500"},           {2, "2.00"},             {12.345, "12.3"},
      {123.4, "123"},       {99999.4, "99999"},       {99999.6, "100000"},     {123456, "1.23e+05"},
      {3.456e-20, "3.46e-20"}, {9.996e-10, "1.00e-09"}, {9.996e-05, "1.00e-04"}, {1e-180, "1.00e-180"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_evalue(c.value), c.text) << c.value;
}

TEST(NumberText, BitScore) {
  // Between 99.9 and 99999 the fraction is cut, not rounded: 150.9 gives 150 and 99.95 gives 99.
  // In the exponent form the mantissa may round up to 10.000 with the exponent unchanged, as for
  // 999999.9.
  const Case cases[] = {
      {1234567, "1.235e+06"}, {100000, "1.000e+05"}, {999999.9, "10.000e+05"}, {150.9, "150"},
      {99.95, "99"},          {99.9, "99.9"},        {42.25, "42.2"},          {42.35, "42.4"},
      // Whole numbers up to 99999, the exponent form only above it.
      {10000, "10000"},       {99999, "99999"},      {99999.9, "10.000e+04"},  {100000.5, "1.000e+05"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bitscore(c.value), c.text) << c.value;
}

TEST(NumberText, FixedNotANumber) {
  EXPECT_EQ(fixed_text(std::nan(""), 3), "NaN");
  EXPECT_EQ(fixed_text(std::numeric_limits<double>::infinity(), 1), "inf");
  EXPECT_EQ(fixed_text(-std::numeric_limits<double>::infinity(), 1), "-inf");
}

TEST(NumberText, GroupedNumbers) {
  EXPECT_EQ(format_number(1234567), "1,234,567");
  EXPECT_EQ(format_number(999), "999");
  EXPECT_EQ(format_number(1000), "1,000");
  EXPECT_EQ(format_number(0), "0");
}

TEST(NumberText, KarlinValues) {
  // Unlike the expect value, a negative number keeps its sign and zero has three decimals.
  const Case cases[] = {{1.28, "1.28"}, {0.46, "0.460"}, {0.041, "0.0410"}, {1234.5, "1234"},
                        {0, "0.000"},   {-0.5, "-0.500"}};
  for (const auto& c : cases) EXPECT_EQ(format_ka_value(c.value), c.text) << c.value;
}

TEST(NumberText, XmlReals) {
  struct Row {
    double value;
    const char* real;
    const char* six;
  };
  // real keeps more than six digits but not all: 0.1 + 0.2 still gives 0.3. With six, the form
  // follows the rounded value, so 9.9999999e-05 becomes 0.0001, and 1234567.89 is filled out with
  // a zero.
  const Row rows[] = {
      {0, "0", "0"},
      {231.547, "231.547", "231.547"},
      {1.23456789e-50, "1.23456789e-50", "1.23457e-50"},
      {3e-05, "3e-05", "3e-05"},
      {0.00012, "0.00012", "0.00012"},
      {1234567.89, "1234567.89", "1234570"},
      {9.9999999e-05, "9.9999999e-05", "0.0001"},
      {0.1 + 0.2, "0.3", "0.3"},
      {1e15, "1e+15", "1e+15"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ncbi_xml_real(r.value), r.real) << r.value;
    EXPECT_EQ(ncbi_xml_real_6sig(r.value), r.six) << r.value;
  }
  EXPECT_EQ(ncbi_xml_real(std::nan("")), "NaN");
  // XML writes infinity in capitals, where fixed_text above gives inf.
  EXPECT_EQ(ncbi_xml_real(std::numeric_limits<double>::infinity()), "INF");
  EXPECT_EQ(ncbi_xml_real_6sig(-std::numeric_limits<double>::infinity()), "-INF");
  EXPECT_EQ(format_g(-0.0, 6), "0");
  EXPECT_EQ(format_g(9.9999999, 6), "10");
}

TEST(NumberText, TrimZeros) {
  EXPECT_EQ(trim_zeros("1.500"), "1.5");
  EXPECT_EQ(trim_zeros("2.000"), "2");
  // Without a decimal point the zeros are part of the number and stay.
  EXPECT_EQ(trim_zeros("100"), "100");
}

TEST(XmlText, EscapeAndAccession) {
  EXPECT_EQ(xml_escape("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
  EXPECT_EQ(xml_escape("é\x01"), "é\x01");
  // The first tag decides the field: gnl gives the third, gi the number after it. ref and sp lose
  // the version, but contig_1.5 has no bar and keeps its .5; gnl|x has no third field and gives x.
  const std::pair<const char*, const char*> ids[] = {
      {"gnl|mydb|42", "42"},        {"ref|NM_000123.4|", "NM_000123"}, {"gi|12345|ref|NM_000123.4|", "12345"},
      {"sp|P12345.2|ABC", "P12345"}, {"contig_1.5", "contig_1.5"},      {"gnl|x", "x"},
  };
  for (const auto& [id, acc] : ids) EXPECT_EQ(extract_accession(id), acc) << id;
}

}  // namespace
}  // namespace orvan::search::cli
