// Format: the directives the module uses and its errors for mismatched
// arguments.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"
#include "tests/platform/sys/CodePageScope.h"

namespace {

// Expected is ignored by the error test, which only checks that each case throws.
struct TFormatCase {
  const char* Pattern;
  std::vector<TVarRec> Args;
  const char* Expected;
};

// Precision on %d is a minimum digit count, with the sign kept in front ("-0005"). With %.*f the
// preceding argument supplies the precision. Plain %f and %n give two decimals. %x is upper case,
// and %u reads -1 as 32-bit unsigned. After "%0:s" a plain %s takes the next index, 1, giving
// "bab". %e gives 15 significant digits and a three-digit exponent.
TEST(Format, Directives) {
  const TFormatCase cases[] = {
      {"%s", {"ab"}, "ab"},
      {"%d", {42}, "42"},
      {"%.2d", {7}, "07"},
      {"%.4d", {-5}, "-0005"},
      {"%.2d", {123}, "123"},
      {"%.*f", {2, 2.675000000001}, "2.68"},
      {"%.*f", {0, -2.500000000001}, "-3"},
      {"%3.2f%%", {5.0}, "5.00%"},
      {"%3.2f%%", {123.456}, "123.46%"},
      {"%.*d", {3, 7}, "007"},
      {"100%%", {}, "100%"},
      {"%f", {1.5}, "1.50"},
      {"[%5s|%-5s]", {"a", "b"}, "[    a|b    ]"},
      {"%*d", {4, 7}, "   7"},
      {"%x", {255}, "FF"},
      {"%u", {-1}, "4294967295"},
      {"%.3s", {"abcdef"}, "abc"},
      {"%1:s%0:s%s", {"a", "b"}, "bab"},
      {"%n", {1234567.891}, "1,234,567.89"},
      {"%e", {1234.5}, "1.23450000000000E+003"},
      {"%g", {0.5}, "0.5"},
      {"%D|%S", {int64_t(9000000000), 'c'}, "9000000000|c"},
      {"Exception is %s\r\nMessage %.2d: ", {"EConvertError", 1},
       "Exception is EConvertError\r\nMessage 01: "},
      {"%.4d%s%.2d%s%.2d %.2d:%.2d:%.2d:%.3d", {2011, "/", 3, "/", 7, 9, 5, 0, 45},
       "2011/03/07 09:05:00:045"},
      {"%d", {1, 2}, "1"},  // arguments left over are ignored
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.Pattern, c.Args), c.Expected) << c.Pattern;
}

TEST(Format, WideTextIsWrittenInTheSystemCodePage) {
  TCodePageScope scope(936);
  // The wide u"中" is converted through the scope's page 936 into the GBK bytes D6 D0.
  EXPECT_EQ(Format("[%s]", {u"中"}), "[\xD6\xD0]");
}

// Each case throws: a wrong argument type, too few arguments, %.*f given only its precision, a
// pattern ending in "%", the unknown "%q", and a precision dot with no digits.
TEST(Format, MismatchedArgumentsAreFormatErrors) {
  const TFormatCase cases[] = {
      {"%d", {"x"}, ""},       {"%d", {1.5}, ""},   {"%s", {5}, ""},     {"%f", {5}, ""},
      {"%d", {}, ""},          {"%s %s", {"a"}, ""}, {"%.*f", {"x", 1.0}, ""},
      {"%.*f", {2}, ""},       {"abc%", {}, ""},   {"%q", {1}, ""},     {"%.f", {1.0}, ""},
  };
  for (const auto& c : cases) EXPECT_THROW(Format(c.Pattern, c.Args), EConvertError) << c.Pattern;
  // Two messages tell a missing argument apart from one of the wrong type.
  try {
    Format("a %d b", {});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "No argument for format '%d'");
  }
  try {
    Format("%d", {"x"});
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
}

}  // namespace
