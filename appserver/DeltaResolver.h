// Resolves a delta of the program's head rows with their nested lines into
// the database, in one transaction.
//
// Rules the server keeps whatever the client sends:
// - heads are neither inserted nor deleted, and of a head only its version
//   and modifier change (the head travels with changed lines);
// - FLAG is the record version: an update or delete names the version the
//   client read, and a row whose stored version differs is refused as
//   changed (or deleted) by another user;
// - audit columns are stamped from the login and the server clock, lines are
//   linked to their head, joined columns are never written;
// - the user needs the modify right.
// Every refused row becomes a reconcile error naming the record. With more
// errors than maxErrors the transaction is rolled back and nothing is applied.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "appserver/Session.h"

class TDeltaResolver {
 public:
  explicit TDeltaResolver(TSession& session) : FSession(session) {}

  // Called after each statement of an apply with the statement's number; a
  // test hook for interrupting an apply half-way.
  std::function<void(int)> AfterStatement;

  // The error packet of DataPacket.h; errorCount answers the refused rows.
  std::string Apply(std::string_view delta, int32_t maxErrors, int32_t& errorCount);

 private:
  TSession& FSession;
};
