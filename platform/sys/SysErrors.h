// Exception kinds of the runtime beyond the basic ones: input/output and
// operating-system errors with their codes, settings and registry errors, and
// the database engine error that carries a list of engine errors.
//
// Exported like the basic exceptions so that a host can catch them by type.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sys/Exceptions.h"

// An error that carries the operating system's error number (errno).
class VELMORA_EXPORT EErrorCodeException : public Exception {
 public:
  EErrorCodeException(AnsiString message, int errorCode);
  ~EErrorCodeException() override;
  int ErrorCode() const { return FErrorCode; }

 private:
  int FErrorCode;
};

// A file operation that failed.
class VELMORA_EXPORT EInOutError : public EErrorCodeException {
 public:
  using EErrorCodeException::EErrorCodeException;
  ~EInOutError() override;
};

// A system call that failed.
class VELMORA_EXPORT EOSError : public EErrorCodeException {
 public:
  using EErrorCodeException::EErrorCodeException;
  ~EOSError() override;
};
// The older name of the same error, which the error reports still print.
using EWin32Error = EOSError;

// A settings file that could not be written.
class VELMORA_EXPORT EIniFileException : public Exception {
 public:
  using Exception::Exception;
  ~EIniFileException() override;
};

// A registry value read as a kind it does not have.
class VELMORA_EXPORT ERegistryException : public Exception {
 public:
  using Exception::Exception;
  ~ERegistryException() override;
};

// One error of a database engine error: the engine's 16-bit code and text.
struct TDBError {
  uint16_t ErrorCode = 0;
  AnsiString Message;
};

// A database engine failure carrying the engine's own list of errors (which
// may be empty); the exception's message is the first error's text or a
// summary.
class VELMORA_EXPORT EDBEngineError : public Exception {
 public:
  EDBEngineError(AnsiString message, std::vector<TDBError> errors);
  ~EDBEngineError() override;
  int ErrorCount() const { return static_cast<int>(FErrors.size()); }
  // index is 0-based.
  const TDBError& Errors(int index) const { return FErrors.at(static_cast<size_t>(index)); }

 private:
  std::vector<TDBError> FErrors;
};
