// Translation of the SQL Server dialect the module writes (WhatIs("SQLTYPE")
// answers 0) into the dialect of the server's database.
//
// Accepted shapes: "$$TABLE" and "database..table" prefixes (the database must
// be the session's), "TOP n" on the outermost SELECT, "(nolock)" hints,
// "+" joining texts, SUBSTRING/ISNULL/LEN, N'…' literals and [bracketed]
// names. "+" counts as joining texts when a text literal stands beside it or
// names stand on both sides; beside a number it stays an addition.
//
// Refused (EDbRefused): statement separators, comments, unterminated
// literals, "TOP" inside a subquery, and, in conditions and orders,
// unbalanced parentheses and set operators. Whatever is accepted still runs
// only through a guarded, read-only statement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class TSqlTarget { SQLite, PostgreSQL };

class TSqlTranslator {
 public:
  TSqlTranslator(TSqlTarget target, std::string database) : FTarget(target), FDatabase(std::move(database)) {}

  // A whole SELECT statement (server functions).
  std::string Statement(std::string_view sql) const;
  // A search condition that the server splices into its own SELECT after
  // WHERE; an empty or blank text stays empty.
  std::string Condition(std::string_view sql) const;

  struct TOrderItem {
    std::string Expression;  // translated
    bool Descending = false;
  };
  // An ordering text: items of a (qualified) name or a function of names,
  // each optionally followed by ASC or DESC.
  std::vector<TOrderItem> Order(std::string_view sql) const;

 private:
  TSqlTarget FTarget;
  std::string FDatabase;
};

// Refuses (EDbRefused) a translated statement that calls a function outside
// the allow-list, names a system catalog, or holds what PostgreSQL reads
// differently from the SQL Server dialect ("$" quoting): what a read-only
// role cannot forbid by itself.
void RefuseUnsafePostgresText(std::string_view sql);
