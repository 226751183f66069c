// The users' side of the host services: logging in with a password, the
// programs a user may run with their rights texts, and the user's phrases.
//
// Passwords are kept only as yescrypt hashes (libxcrypt); an unknown user
// and a wrong password get the same answer, and every failure for a user
// name delays the next answer for that name a little longer, so that
// guessing is slow while a single typing error costs nothing noticeable.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/automation/Variant.h"

class TDbConnection;
class TSession;

// A new salted yescrypt hash of password. Raises EOleError when the system
// cannot produce one.
std::string HashPassword(const std::string& password);
// Whether password matches a hash made by HashPassword (constant-time).
bool PasswordMatches(const std::string& password, const std::string& hash);
// Stores user's password (hashed); creates the entry when missing.
void SetUserPassword(TDbConnection& db, const std::string& user, const std::string& password);

// Login answers.
constexpr int kLoginAccepted = 0;
constexpr int kLoginRefused = 1;   // unknown user or wrong password: one answer
constexpr int kLoginNoCompany = 2; // the company or its database is unknown

// Checks user and password, then logs the session in for company (its own
// database); any attempt first logs the session out. Failures are counted
// per user name and per peer address and hold the next answer back (over
// TCP the connection holds it, no worker sleeps); a name longer than the
// user column is refused before it is looked up or counted.
int PasswordLogin(TSession& session, const std::string& user, const std::string& password,
                  const std::string& company);
// The delay before answering the attempt after `failures` failures.
int LoginDelayMilliseconds(int failures);
// Forgets the failure counts (tests).
void ResetLoginFailures();
// Entries of the failure tables (tests: the tables stay bounded).
size_t LoginFailureEntries();

// The logged-in user's programs: rows [program code, rights text].
Variant UserPrograms(TSession& session);
// The logged-in user's phrases for the login's company, in order.
Variant UserPhrases(TSession& session);
void AddUserPhrase(TSession& session, const std::string& phrase);
void DeleteUserPhrase(TSession& session, const std::string& phrase);
