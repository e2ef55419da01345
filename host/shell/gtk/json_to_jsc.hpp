#pragma once
// A host answer handed to the page as a script value rather than JSON text:
// program output of a megabyte then crosses to the page without being escaped
// here and parsed there.

#include <jsc/jsc.h>

#include "bridge/arguments.hpp"

namespace tvr::gtk {

// A new value in `context` holding what `value` holds: objects, arrays,
// strings (the host's strings are valid UTF-8), numbers as doubles (as a JSON
// parser reads them), booleans and null. The caller owns the reference.
JSCValue* jsonToScriptValue(JSCContext* context, const Json& value);

}  // namespace tvr::gtk
