/*
 * Wraps the inherited Invoke so that any Exception or std::exception leaves as an EOleError
 * carrying its message, while an EOleError passes through unchanged.
 */
#include "appserver/ServerObject.h"

#include "platform/sys/Exceptions.h"

TServerObject::~TServerObject() = default;

Variant TServerObject::Invoke(std::string_view member, unsigned kind, TVariantArgs args) {
  try {
    return TDispatchObject::Invoke(member, kind, args);
  } catch (const EOleError&) {
    throw;
  } catch (const Exception& e) {
    throw EOleError(e.Message());
  } catch (const std::exception& e) {
    throw EOleError(e.what());
  }
}
