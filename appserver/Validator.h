// The validator's checks and queries: for a (table, type code) pair and its
// key values, the row or rows the module reads by position.
#pragma once

#include <string>

#include "appserver/Session.h"
#include "platform/automation/Variant.h"

// CheckValue: true and Result = one row when found. QueryData: true and
// Result = a row set when at least one row was found. An unknown pair, a
// wrong database or too few keys answer false.
bool ValidatorCheck(TSession& session, const std::string& table, const std::string& type,
                    const std::string& database, const Variant& keys, Variant& result);
bool ValidatorQuery(TSession& session, const std::string& table, const std::string& type,
                    const std::string& database, const Variant& keys, Variant& result);
