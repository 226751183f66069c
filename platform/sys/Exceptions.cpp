/*
 * Defines the out-of-line constructors and destructors of the runtime's exceptions; what() answers
 * the stored message, and Abort throws the silent EAbort.
 */
#include "platform/sys/Exceptions.h"

#include <utility>

Exception::Exception(AnsiString message) : FMessage(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return FMessage.c_str(); }

EAbort::EAbort() : Exception("Operation aborted") {}
EAbort::~EAbort() = default;

void Abort() { throw EAbort(); }

EConvertError::~EConvertError() = default;
EVariantError::~EVariantError() = default;
EOleError::~EOleError() = default;
EInvalidOperation::~EInvalidOperation() = default;
