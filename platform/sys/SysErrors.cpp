/*
 * Defines the constructors and out-of-line destructors of the extra exception kinds. The
 * error-code and database-engine constructors move the message, and the engine's error list, into
 * the new object.
 */
#include "platform/sys/SysErrors.h"

#include <utility>

EErrorCodeException::EErrorCodeException(AnsiString message, int errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}
EErrorCodeException::~EErrorCodeException() = default;
EInOutError::~EInOutError() = default;
EOSError::~EOSError() = default;

EIniFileException::~EIniFileException() = default;
ERegistryException::~ERegistryException() = default;

EDBEngineError::EDBEngineError(AnsiString message, std::vector<TDBError> errors)
    : Exception(std::move(message)), FErrors(std::move(errors)) {}
EDBEngineError::~EDBEngineError() = default;
