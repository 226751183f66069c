// Errors of the data-access layer.
#pragma once

#include <cstdint>

#include "platform/sys/Exceptions.h"

// An operation a dataset or field refuses: wrong state, closed dataset,
// unknown field, read-only field, required field without value, and so on.
class VELMORA_EXPORT EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  ~EDatabaseError() override;
};

// A change the provider refused, as the reconcile event receives it.
class VELMORA_EXPORT EReconcileError : public EDatabaseError {
 public:
  EReconcileError(AnsiString message, AnsiString context, int32_t errorCode, int32_t previousError);
  ~EReconcileError() override;

  const AnsiString& Context() const { return FContext; }
  int32_t ErrorCode() const { return FErrorCode; }
  int32_t PreviousError() const { return FPreviousError; }

 private:
  AnsiString FContext;
  int32_t FErrorCode;
  int32_t FPreviousError;
};

[[noreturn]] void DatabaseError(const AnsiString& message);
