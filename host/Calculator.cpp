/*
 * Evaluates calculator expressions by recursive descent over UTF-8 text and formats results for
 * display. Calculate drops every comma, then TParser walks the text once with a cursor: Run calls
 * Sum, which calls Product, which calls Factor, which reads a Number or recurses into Sum inside
 * parentheses. The first failure is latched in FFailed, after which every loop stops and Factor
 * returns 0, so the cursor stays where parsing went wrong. FormatCalculated turns a value into
 * fixed-point text with trailing zeros cut.
 */
#include "host/Calculator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// A recursive-descent parser over the expression's tokens:
//   sum     := product (('+' | '-') product)*
//   product := factor (('*' | '/') factor)*
//   factor  := ('+' | '-') factor | number | '(' sum ')'
class TParser {
 public:
  explicit TParser(std::string_view text) : FText(text) {}

  TCalculation Run() {
    TCalculation result;
    Skip();
    // An expression of blanks only returns the default result, whose status is Invalid.
    if (AtEnd()) return result;
    double value = Sum();
    Skip();
    // Text left after a complete sum, such as ".3" in "1.2.3", makes the whole expression invalid.
    if (FFailed == TCalculation::Ok && !AtEnd()) FFailed = TCalculation::Invalid;
    result.Status = FFailed;
    // The cursor indexes the comma-free text built by Calculate, not the caller's original
    // expression.
    result.ErrorPosition = FPos;
    if (result.Status == TCalculation::Ok) {
      // A result that overflows, such as a long product of large numbers, becomes infinite and is
      // reported Invalid.
      if (!std::isfinite(value)) result.Status = TCalculation::Invalid;
      result.Value = value;
    }
    return result;
  }

 private:
  bool AtEnd() const { return FPos >= FText.size(); }

  void Skip() {
    while (!AtEnd() && (FText[FPos] == ' ' || FText[FPos] == '\t')) ++FPos;
  }

  // The operator at the cursor as one of "+-*/()" (the multiplication and
  // division signs are two-byte UTF-8 sequences), or 0.
  char Peek(size_t* length) {
    Skip();
    *length = 1;
    if (AtEnd()) return 0;
    std::string_view rest = FText.substr(FPos);
    if (rest.starts_with("\xC3\x97")) { *length = 2; return '*'; }  // ×
    if (rest.starts_with("\xC3\xB7")) { *length = 2; return '/'; }  // ÷
    if (rest.starts_with("\xE2\x88\x92")) { *length = 3; return '-'; }  // −
    char c = FText[FPos];
    // A plain x or X also multiplies, so "3x4" gives 12.
    if (c == 'x' || c == 'X') return '*';
    return std::string_view("+-*/()").find(c) != std::string_view::npos ? c : 0;
  }

  bool Accept(char op) {
    size_t length = 0;
    if (Peek(&length) != op) return false;
    FPos += length;
    return true;
  }

  // Operators at one level apply left to right: for "2+3×4", Product first returns 2, then after
  // '+' returns 12, giving 14.
  double Sum() {
    double value = Product();
    while (FFailed == TCalculation::Ok) {
      if (Accept('+')) value += Product();
      else if (Accept('-')) value -= Product();
      else break;
    }
    return value;
  }

  double Product() {
    double value = Factor();
    while (FFailed == TCalculation::Ok) {
      if (Accept('*')) {
        value *= Factor();
      } else if (Accept('/')) {
        double divisor = Factor();
        // A zero divisor stops the parse with DivisionByZero; the status check keeps a failed
        // Factor, which also returns 0, reported as Invalid instead.
        if (FFailed == TCalculation::Ok && divisor == 0) {
          FFailed = TCalculation::DivisionByZero;
          return 0;
        }
        value /= divisor;
      } else {
        break;
      }
    }
    return value;
  }

  double Factor() {
    if (FFailed != TCalculation::Ok) return 0;
    // Nesting of signs and parentheses deeper than 200 fails instead of recursing further.
    if (++FDepth > 200) return Fail();
    double value = 0;
    // Unary signs bind tighter than × and ÷ and may repeat: "--2" is 2 and "-2×3" is -6.
    if (Accept('+')) value = Factor();
    else if (Accept('-')) value = -Factor();
    else if (Accept('(')) {
      value = Sum();
      if (!Accept(')')) Fail();
    } else {
      value = Number();
    }
    --FDepth;
    return value;
  }

  double Number() {
    Skip();
    size_t start = FPos;
    bool digits = false, point = false;
    while (!AtEnd()) {
      char c = FText[FPos];
      if (c >= '0' && c <= '9') digits = true;
      else if (c == '.' && !point) point = true;
      else break;
      ++FPos;
    }
    // Only digits and at most one point are taken, so "." alone fails while ".5" reads as 0.5.
    if (!digits) return Fail();
    return std::strtod(std::string(FText.substr(start, FPos - start)).c_str(), nullptr);
  }

  double Fail() {
    if (FFailed == TCalculation::Ok) FFailed = TCalculation::Invalid;
    return 0;
  }

  std::string_view FText;
  size_t FPos = 0;
  int FDepth = 0;
  TCalculation::TStatus FFailed = TCalculation::Ok;
};

}  // namespace

TCalculation Calculate(std::string_view expression) {
  // Thousands separators carry no meaning for the value.
  std::string text;
  for (char c : expression)
    if (c != ',') text += c;
  return TParser(text).Run();
}

std::string FormatCalculated(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10f", value);
  std::string text = buffer;
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A tiny negative value rounds to "-0.0000000000", which the trimming leaves as "-0".
  if (text == "-0") text = "0";
  return text;
}
