// The server functions the counter service runs by name (GETCOUNTER), the
// system parameters (GetSysInfo) and the supplier lookup data of the lookup
// window.
#pragma once

#include <string>

#include "appserver/Session.h"
#include "platform/automation/Variant.h"

// Runs function name with params for the session's login; context must name
// the login's company and database. Raises EOleError with a clear text for a
// refused or failing call; the caller's transport turns it into an error.
//   SimpleSql/SimpleSQL [sql, fields, database, "N"] -> rows of the fields, in
//                       their order; the SQL runs translated and read-only
//   QueryUDFData [rule, "", database, "N", sources] -> rows of the rule defined
//                       in ADMTL (never client text), sources bound in order
//   GetUserDefine [company, user, program, group] -> XML of the group
//   SetUserDefine [company, user, program, path, value] -> "" or error text
// Statements that write (TransactionSQL) and the sign-off functions are
// refused.
Variant RunServerFunction(TSession& session, const std::string& name, const Variant& params, const Variant& context);

// [0..1, 0..n-1]: parameter names and values of the login's company; empty
// when company is not the login's.
Variant SystemParameters(TSession& session, const std::string& company);

// The rows a lookup window offers for (table, type code), with the captions
// of their columns: [captions, rows]. Suppliers ("PURMA"): "02" all, "61" the
// exact code when it exists and otherwise codes or names starting with text,
// "62" codes or names containing text. Other pairs answer empty.
Variant LookupData(TSession& session, const std::string& table, const std::string& type, const std::string& text);
