#include "platform/sys/SysErrors.h"

#include <utility>

EInOutError::EInOutError(AnsiString message, int errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}
EInOutError::~EInOutError() = default;

EOSError::EOSError(AnsiString message, int errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode) {}
EOSError::~EOSError() = default;

EIniFileException::~EIniFileException() = default;
ERegistryException::~ERegistryException() = default;

EDBEngineError::EDBEngineError(AnsiString message, std::vector<TDBError> errors)
    : Exception(std::move(message)), FErrors(std::move(errors)) {}
EDBEngineError::~EDBEngineError() = default;
