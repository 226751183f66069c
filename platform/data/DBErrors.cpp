/*
 * Defines the constructors and destructors of the data-access errors, and DatabaseError, which
 * throws an EDatabaseError carrying the given message.
 */
#include "platform/data/DBErrors.h"

EDatabaseError::~EDatabaseError() = default;

EReconcileError::EReconcileError(AnsiString message, AnsiString context, int32_t errorCode,
                                 int32_t previousError)
    : EDatabaseError(std::move(message)),
      FContext(std::move(context)),
      FErrorCode(errorCode),
      FPreviousError(previousError) {}

EReconcileError::~EReconcileError() = default;

void DatabaseError(const AnsiString& message) { throw EDatabaseError(message); }
