// One client's session with the application server: its database
// connection, its login and rights, and the state its calls build up (row
// limit, sequence flag, scheme filter). Everything a session answers runs
// with the login's user, company and database; nothing is taken from a call's
// arguments when the login already says it.
//
// A session is used by one thread at a time.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "appserver/Database.h"
#include "appserver/ProgramCatalog.h"
#include "appserver/SqlDialect.h"

class TClientConnection;

// Where the server's data lives and how its texts are encoded, and for an
// object served over TCP, the client connection it serves.
struct TServerConfig {
  TDbSettings Db;
  unsigned DbCodePage = 936;
  std::shared_ptr<TClientConnection> Client;  // null in process
};

class TSession {
 public:
  explicit TSession(TServerConfig config);
  ~TSession();

  // Checks the login against the database: the user exists, the company
  // exists and its database is the one named, and (when a program is given)
  // the program is served. Answers 0 when accepted, otherwise a refusal code
  // (1 user, 2 company or database, 3 program) and the session is logged
  // out, whatever login it had before.
  int Login(const std::string& program, const std::string& user, const std::string& company,
            const std::string& database);
  bool LoggedIn() const { return FLoggedIn; }
  // Ends the login: a refused login attempt leaves nothing of an earlier one.
  void Logout();
  // Raises EOleError unless logged in.
  void RequireLogin() const;
  // Raises EOleError unless the user may change some of this program's data
  // (his own records, his groups' or others').
  void RequireModifyRight() const;
  bool CanModify() const;
  // Element n of the rights the login received from POWER_DATA, numbered
  // as the client numbers them (30 and up).
  bool HasRight(int element) const;
  // Whether the user may edit (or delete) a record with this creator and
  // group: when rights depend on the creator, his own records, those of his
  // groups and the others' each have their own right.
  bool MayEditRecord(const std::string& creator, const std::string& group) const;
  bool MayDeleteRecord(const std::string& creator, const std::string& group) const;

  // Whether a login as user of company may be made without a password: in
  // process always, over TCP only as the login the connection's ticket (or a
  // password login on it) proved.
  bool TicketAllows(const std::string& user, const std::string& company) const;
  // The client connection, null in process.
  TClientConnection* Client() const { return FConfig.Client.get(); }
  // Stops what the session's database runs, now and later; safe from
  // another thread.
  void Interrupt();

  // Raises EDbError when the database cannot be reached.
  TDbConnection& Db();
  const TServerConfig& Config() const { return FConfig; }
  unsigned CodePage() const { return FConfig.DbCodePage; }
  // The logged-in program, or null for a host-service session.
  const TProgramDef* Program() const { return FProgram; }
  // Tables this session's client-shaped SQL may read.
  const TReadPolicy& Readable() const;
  TSqlTranslator Translator() const {
    return TSqlTranslator(FConfig.Db.Kind == TDbKind::PostgreSQL ? TSqlTarget::PostgreSQL : TSqlTarget::SQLite, FDatabase);
  }

  const std::string& User() const { return FUser; }
  const std::string& Company() const { return FCompany; }
  const std::string& Database() const { return FDatabase; }
  const std::string& UserGroup() const { return FUserGroup; }
  const std::string& PowerData() const { return FPowerData; }
  const std::string& GroupList() const { return FGroupList; }
  const std::string& ExPower() const { return FExPower; }
  const std::string& BaseLimited() const { return FBaseLimited; }

  // The server's date "YYYYMMDD" and audit stamp "YYYYMMDDhhmmsszzz".
  static std::string Today();
  static std::string AuditStamp();

  int TopRow = 0;  // 0 = no limit
  bool IsSeq = false;
  std::string SeqNo;

 private:
  TServerConfig FConfig;
  std::mutex FDbLock;  // FDb and FInterrupted, against Interrupt
  std::unique_ptr<TDbConnection> FDb;
  bool FInterrupted = false;
  bool FLoggedIn = false;
  const TProgramDef* FProgram = nullptr;
  std::string FUser, FCompany, FDatabase, FUserGroup, FPowerData, FGroupList, FExPower, FBaseLimited;
};
