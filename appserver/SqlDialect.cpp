/*
 * Reads client SQL written in SQL Server style and rewrites it for SQLite or PostgreSQL, refusing
 * what it cannot translate. Tokenize splits the text into names, literals, numbers and operators,
 * and refuses separators, comments and stray characters. TRewriter then walks the tokens: it drops
 * lock hints, turns TOP into LIMIT and text + into ||, and maps table prefixes, function names and
 * PostgreSQL name case. Statement takes whole SELECTs, Condition takes fragments without set
 * operators, and Order rewrites each ordering item on its own. RefuseUnsafePostgresText only
 * checks a text and never rewrites it.
 */
#include "appserver/SqlDialect.h"

#include <strings.h>

#include <cctype>

#include "appserver/Database.h"

namespace {

struct TToken {
  enum TKind { Name, Literal, Number, Op, Open, Close, Comma };
  TKind Kind;
  std::string Text;
  std::string Space;  // blanks before the token, kept for readability
};

// Every refusal throws EDbRefused, so a text is either translated completely or not at all.
[[noreturn]] void Refuse(const std::string& why) { throw EDbRefused("Statement refused: " + why); }

bool Is(const TToken& t, const char* word) { return t.Kind == TToken::Name && strcasecmp(t.Text.c_str(), word) == 0; }

bool NameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@' || (c & 0x80); }
// '.' counts as a name character, so "DB..TABLE" and "alias.column" each arrive as one Name token
// for TableName.
bool NameChar(char c) { return NameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }

std::vector<TToken> Tokenize(std::string_view sql) {
  std::vector<TToken> tokens;
  size_t i = 0;
  std::string space;
  while (i < sql.size()) {
    char c = sql[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      // Blanks are collected and attached to the next token, with newlines and tabs turned into
      // single spaces.
      space += c == '\n' || c == '\r' || c == '\t' ? ' ' : c;
      ++i;
      continue;
    }
    TToken t{TToken::Op, {}, std::move(space)};
    space.clear();
    if (c == ';') Refuse("statement separators are not allowed");
    if ((c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') || (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*'))
      Refuse("comments are not allowed");
    // For N'..' the token text starts at the quote, so the N is dropped.
    bool national = (c == 'N' || c == 'n') && i + 1 < sql.size() && sql[i + 1] == '\'';
    if (c == '\'' || national) {
      size_t j = i + (national ? 2 : 1);
      for (;;) {
        if (j >= sql.size()) Refuse("unterminated text literal");
        if (sql[j] == '\'') {
          // A doubled quote stays inside the literal, so 'it''s' is one token.
          if (j + 1 < sql.size() && sql[j + 1] == '\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      t.Kind = TToken::Literal;
      t.Text = std::string(sql.substr(national ? i + 1 : i, j + 1 - (national ? i + 1 : i)));
      i = j + 1;
    } else if (c == '[' || c == '"') {
      char close = c == '[' ? ']' : '"';
      size_t j = sql.find(close, i + 1);
      if (j == std::string_view::npos) Refuse("unterminated quoted name");
      std::string inner(sql.substr(i + 1, j - i - 1));
      // A '"' inside would end the rewritten double-quoted name early.
      if (inner.find('"') != std::string::npos) Refuse("quoted name holds a quote");
      t.Kind = TToken::Name;
      // Both [..] and ".." names come out double-quoted, so [Order Date] becomes "Order Date".
      t.Text = "\"" + inner + "\"";
      i = j + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '.' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
      size_t j = i;
      // Letters and dots continue a number, and + or - do so only right after e or E. So 1.5e-3 is
      // one token, while 1-2 becomes Number, Op, Number.
      while (j < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[j])) || sql[j] == '.' ||
                                ((sql[j] == '+' || sql[j] == '-') && (sql[j - 1] == 'e' || sql[j - 1] == 'E'))))
        ++j;
      t.Kind = TToken::Number;
      t.Text = std::string(sql.substr(i, j - i));
      i = j;
    } else if (NameStart(c)) {
      size_t j = i;
      while (j < sql.size() && NameChar(sql[j])) ++j;
      t.Kind = TToken::Name;
      t.Text = std::string(sql.substr(i, j - i));
      i = j;
    } else if (c == '(' || c == ')' || c == ',') {
      t.Kind = c == '(' ? TToken::Open : c == ')' ? TToken::Close : TToken::Comma;
      t.Text = std::string(1, c);
      ++i;
    } else {
      static const char* const kTwo[] = {"<>", "<=", ">=", "!=", "||", "==", "!<", "!>"};
      t.Text = std::string(1, c);
      for (const char* two : kTwo)
        if (sql.substr(i, 2) == two) t.Text = two;
      // Any character outside this set that was not handled above, such as '?', ':' or a
      // backquote, is refused.
      if (std::string_view("=<>+-*/%&|~^.!").find(c) == std::string_view::npos) Refuse(std::string("unexpected character '") + c + "'");
      i += t.Text.size();
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

bool IsOperand(const TToken& t) { return t.Kind == TToken::Name || t.Kind == TToken::Close; }

class TRewriter {
 public:
  TRewriter(TSqlTarget target, std::string_view database) : FTarget(target), FDatabase(database) {}

  std::string Rewrite(std::vector<TToken> tokens, bool whole) {
    std::string limit;
    int depth = 0;
    std::vector<TToken> out;
    for (size_t i = 0; i < tokens.size(); ++i) {
      TToken t = tokens[i];
      if (t.Kind == TToken::Open) {
        // "(nolock)" and "WITH (NOLOCK)" table hints have no meaning here.
        if (i + 2 < tokens.size() && Is(tokens[i + 1], "nolock") && tokens[i + 2].Kind == TToken::Close) {
          if (!out.empty() && Is(out.back(), "with")) out.pop_back();
          i += 2;
          continue;
        }
        ++depth;
      } else if (t.Kind == TToken::Close) {
        if (--depth < 0) Refuse("unbalanced parentheses");
      } else if (t.Kind == TToken::Name) {
        if (Is(t, "top")) {
          bool afterSelect = !out.empty() && (Is(out.back(), "select") || Is(out.back(), "distinct"));
          if (afterSelect && i + 1 < tokens.size() && tokens[i + 1].Kind == TToken::Number) {
            // TOP is lifted once, and only from the outermost SELECT of a whole statement. "SELECT
            // TOP 10 a FROM t" becomes "SELECT a FROM t LIMIT 10", while TOP in a subquery or a
            // condition is refused.
            if (!whole || depth != 0 || !limit.empty()) Refuse("TOP is only translated on the outermost SELECT");
            limit = tokens[i + 1].Text;
            ++i;
            continue;
          }
        }
        // Every name passes through TableName, keywords and columns included. A name without "$$",
        // "$" or dots comes back unchanged.
        t.Text = TableName(t.Text);
        // Only a name directly followed by "(" is renamed as a function.
        if (i + 1 < tokens.size() && tokens[i + 1].Kind == TToken::Open) t.Text = FunctionName(t.Text);
        if (FTarget == TSqlTarget::PostgreSQL) t.Text = PostgresName(t.Text);
      } else if (t.Kind == TToken::Literal && FTarget == TSqlTarget::PostgreSQL && t.Space.empty() && !out.empty() &&
                 out.back().Kind == TToken::Name) {
        // E'..', B'..', X'..': literals whose escapes this reader does not see.
        Refuse("prefixed text literals are not allowed");
      } else if (t.Kind == TToken::Op && t.Text == "+") {
        const TToken* before = out.empty() ? nullptr : &out.back();
        const TToken* after = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        // A + becomes || when either side is a literal, or when a name or ")" comes before it and
        // a name after it. So a + b and upper(a) + 'x' become concatenations, while price + 1
        // stays a sum.
        bool text = (before && before->Kind == TToken::Literal) || (after && after->Kind == TToken::Literal) ||
                    (before && after && IsOperand(*before) && after->Kind == TToken::Name);
        if (text) t.Text = "||";
      }
      out.push_back(std::move(t));
    }
    // An unclosed "(" is caught here, and an extra ")" was already caught at the Close branch.
    if (depth != 0) Refuse("unbalanced parentheses");
    std::string sql;
    for (const TToken& t : out) sql += t.Space + t.Text;
    if (!limit.empty()) sql += " LIMIT " + limit;
    return sql;
  }

 private:
  // "$$TABLE" -> TABLE, "DB..TABLE" and "DB.dbo.TABLE" -> TABLE for the
  // session's database; another database is refused.
  std::string TableName(std::string name) const {
    if (name.rfind("$$", 0) == 0) name.erase(0, 2);
    size_t dots = name.find("..");
    std::string database;
    if (dots != std::string::npos) {
      database = name.substr(0, dots);
      name.erase(0, dots + 2);
    } else {
      size_t first = name.find('.');
      size_t second = first == std::string::npos ? first : name.find('.', first + 1);
      // With single dots, only a middle part "dbo" marks a database, so "a.b" and "x.y.z" are left
      // as they are.
      if (second != std::string::npos && strcasecmp(name.substr(first + 1, second - first - 1).c_str(), "dbo") == 0) {
        database = name.substr(0, first);
        name.erase(0, second + 1);
      }
    }
    // The prefix is compared with the session's database without regard to case, so "demo..T"
    // passes in database DEMO.
    if (!database.empty() && strcasecmp(database.c_str(), FDatabase.c_str()) != 0)
      Refuse("database " + database + " is not the session's");
    // Anything still holding ".." after the prefix was taken is refused, such as "a..b..c" in
    // database a.
    if (name.find("..") != std::string::npos || name.empty()) Refuse("malformed name");
    // "$" opens a parameter (SQLite) or a dollar-quoted text (PostgreSQL).
    if (name.find('$') != std::string::npos) Refuse("names with '$' are not allowed");
    return name;
  }

  std::string FunctionName(const std::string& name) const {
    if (strcasecmp(name.c_str(), "substring") == 0) return "substr";
    if (strcasecmp(name.c_str(), "isnull") == 0) return FTarget == TSqlTarget::PostgreSQL ? "coalesce" : "ifnull";
    if (strcasecmp(name.c_str(), "len") == 0) return "length";
    return name;
  }

  // PostgreSQL folds unquoted names to lower case, and its tables were
  // created unquoted: a quoted name is folded the same way. LIKE compares
  // without case, as the SQL Server collations and SQLite do.
  static std::string PostgresName(std::string name) {
    if (strcasecmp(name.c_str(), "like") == 0) return "ILIKE";
    // Only a quoted name is lowered, so "Name" becomes "name", while an unquoted Name is left for
    // PostgreSQL to fold.
    if (name.size() > 1 && name.front() == '"')
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }

  TSqlTarget FTarget;
  std::string FDatabase;
};

void RefuseSetOperators(const std::vector<TToken>& tokens) {
  for (const TToken& t : tokens)
    if (Is(t, "union") || Is(t, "intersect") || Is(t, "except"))
      Refuse("a condition cannot combine queries (" + t.Text + ")");
}

}  // namespace

std::string TSqlTranslator::Statement(std::string_view sql) const {
  std::vector<TToken> tokens = Tokenize(sql);
  // The statement must open with SELECT and is rewritten as a whole, which is what lets its TOP
  // become LIMIT.
  if (tokens.empty() || !Is(tokens.front(), "select")) Refuse("only SELECT statements are allowed");
  return TRewriter(FTarget, FDatabase).Rewrite(std::move(tokens), true);
}

std::string TSqlTranslator::Condition(std::string_view sql) const {
  std::vector<TToken> tokens = Tokenize(sql);
  // An empty or all-blank condition translates to an empty text.
  if (tokens.empty()) return {};
  // UNION, INTERSECT and EXCEPT are refused anywhere in a condition, even inside parentheses.
  RefuseSetOperators(tokens);
  return TRewriter(FTarget, FDatabase).Rewrite(std::move(tokens), false);
}

std::vector<TSqlTranslator::TOrderItem> TSqlTranslator::Order(std::string_view sql) const {
  std::vector<TToken> tokens = Tokenize(sql);
  std::vector<TOrderItem> items;
  std::vector<TToken> item;
  int depth = 0;
  auto finish = [&] {
    if (item.empty()) Refuse("empty ordering item");
    TOrderItem result;
    // A trailing ASC or DESC sets the direction and is removed; without one, the item keeps
    // TOrderItem's default.
    if (Is(item.back(), "desc") || Is(item.back(), "asc")) {
      result.Descending = Is(item.back(), "desc");
      item.pop_back();
    }
    // A name, or a function of names and literals: nothing that could hide
    // a subquery or a second clause.
    bool valid = !item.empty() && item.front().Kind == TToken::Name;
    for (size_t i = 0; valid && i < item.size(); ++i) {
      const TToken& t = item[i];
      if (Is(t, "select") || Is(t, "asc") || Is(t, "desc")) valid = false;
      // An item of more than one token passes only as a call: "f(x)" is accepted, but "a b" and "a
      // (" are refused.
      if (i == 0 && item.size() > 1 && (item.size() < 3 || item[1].Kind != TToken::Open)) valid = false;
    }
    if (!valid) Refuse("ordering items must be column names");
    // The first token's leading blanks are dropped, so each expression starts at its own text.
    item.front().Space.clear();
    result.Expression = TRewriter(FTarget, FDatabase).Rewrite(item, false);
    items.push_back(std::move(result));
    item.clear();
  };
  for (TToken& t : tokens) {
    if (t.Kind == TToken::Open) ++depth;
    if (t.Kind == TToken::Close) --depth;
    // Only commas outside parentheses split items, so "substr(a,1,2), b" gives two items.
    if (t.Kind == TToken::Comma && depth == 0) {
      finish();
      continue;
    }
    item.push_back(std::move(t));
  }
  // Empty input gives no items. A trailing comma leaves an empty item after earlier ones, which
  // finish refuses.
  if (!item.empty() || !items.empty()) finish();
  return items;
}

namespace {

// Calls a client statement may make on PostgreSQL, and the words that may
// stand before a parenthesis. Nothing that makes a text much longer than
// its arguments (replace, concat, repeat, lpad): the whole result would be
// in memory before any limit could see it.
bool AllowedBeforeParenthesis(std::string name) {
  // The keywords in this list let a parenthesis follow IN, AND, WHERE and the like, as in x IN (1,
  // 2).
  static const char* const kAllowed[] = {
      "substr", "substring", "upper", "lower", "trim", "ltrim", "rtrim", "length", "coalesce", "nullif", "abs",
      "round", "count", "max", "min", "sum", "avg", "strpos", "cast", "left", "right",
      "floor", "ceil", "greatest", "least", "in", "exists", "and", "or", "not", "on", "where", "when", "then",
      "else", "like", "ilike", "between", "is", "from", "join", "any", "all", "some", "having", "by", "select",
      "escape", "case", "as", "distinct", "values"};
  // A quoted name is compared without its quotes, so "upper" before "(" is treated like upper.
  if (name.size() > 1 && name.front() == '"') name = name.substr(1, name.size() - 2);
  for (const char* a : kAllowed)
    if (strcasecmp(a, name.c_str()) == 0) return true;
  return false;
}

// Letters, digits, "_", "." and blanks (quoted names): nothing that could
// spell another name through an escape.
bool PlainName(const std::string& name) {
  for (char c : name)
    if (!(NameChar(c) || c == '"' || c == ' ') || c == '\\') return false;
  return true;
}

bool NamesCatalog(std::string name) {
  if (!name.empty() && name.front() == '"') name.erase(0, 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only a leading quote is removed before testing the start of the text, so "PG_Roles" and
  // "pg_catalog.pg_class" are both refused.
  return name.rfind("pg_", 0) == 0 || name.rfind("information_schema", 0) == 0;
}

}  // namespace

// Checks a PostgreSQL text that may hold "?" placeholders without rewriting it. Each name must be
// plain, free of "$" and outside the system catalogs, and only an allowed function or keyword may
// stand before "(".
void RefuseUnsafePostgresText(std::string_view sql) {
  // The server's own placeholders are the only "?" in a statement.
  std::string text(sql);
  for (char& c : text)
    if (c == '?') c = ' ';
  std::vector<TToken> tokens = Tokenize(text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const TToken& t = tokens[i];
    if (t.Kind != TToken::Name) continue;
    // U&"\0070g_roles" and U&'...' spell names and texts in escapes this
    // check would not read.
    if (Is(t, "u") && i + 1 < tokens.size() && tokens[i + 1].Kind == TToken::Op && tokens[i + 1].Text.rfind('&', 0) == 0)
      Refuse("Unicode-escaped names and texts (U&) are not allowed");
    if (!PlainName(t.Text)) Refuse("names must be plain text");
    if (t.Text.find('$') != std::string::npos) Refuse("names with '$' are not allowed");
    if (NamesCatalog(t.Text)) Refuse("the system catalogs are not readable");
    if (i + 1 < tokens.size() && tokens[i + 1].Kind == TToken::Open && !AllowedBeforeParenthesis(t.Text))
      Refuse("function " + t.Text + " is not allowed");
  }
}
