// The exception classes of the runtime. Every error raised by our code derives
// from Exception, whose text is a byte string in the system code page.
//
// These classes are exported from the plug-in so that a host built against the
// same platform can catch them by type.
#pragma once

#include <exception>

#include "platform/sys/SysTypes.h"

class VELMORA_EXPORT Exception : public std::exception {
 public:
  explicit Exception(AnsiString message);
  ~Exception() override;

  const char* what() const noexcept override;
  const AnsiString& Message() const { return FMessage; }
  void SetMessage(AnsiString message) { FMessage = std::move(message); }

 private:
  AnsiString FMessage;
};

// The silent abort: unwinds the current operation without any message. Event
// dispatchers catch it and show nothing.
class VELMORA_EXPORT EAbort : public Exception {
 public:
  EAbort();
  ~EAbort() override;
};

// Raises the silent abort.
[[noreturn]] void Abort();

// A text that does not convert to the requested value (number, date, format).
class VELMORA_EXPORT EConvertError : public Exception {
 public:
  using Exception::Exception;
  ~EConvertError() override;
};

// A variant that cannot be converted or indexed as asked.
class VELMORA_EXPORT EVariantError : public Exception {
 public:
  using Exception::Exception;
  ~EVariantError() override;
};

// An automation call that failed: unknown member, wrong arguments, or an error
// raised by the callee (whose text is kept).
class VELMORA_EXPORT EOleError : public Exception {
 public:
  using Exception::Exception;
  ~EOleError() override;
};

// An operation attempted in a state that does not allow it.
class VELMORA_EXPORT EInvalidOperation : public Exception {
 public:
  using Exception::Exception;
  ~EInvalidOperation() override;
};
