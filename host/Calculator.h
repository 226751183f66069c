// The arithmetic behind the calculator window: + - × ÷ (also * and /),
// parentheses, unary signs and decimals, evaluated in the usual precedence.
#pragma once

#include <string>
#include <string_view>

struct TCalculation {
  enum TStatus { Ok, Invalid, DivisionByZero } Status = Invalid;
  double Value = 0;
  // Where parsing stopped, for the note under the expression.
  size_t ErrorPosition = 0;
};

// Evaluates a UTF-8 expression. Blanks and thousands separators (",") are
// ignored; an empty expression is invalid.
TCalculation Calculate(std::string_view expression);
// The value as the window hands it back: no exponent, at most ten decimals,
// no trailing zeros ("7", "2.5", "-0.3333333333").
std::string FormatCalculated(double value);
