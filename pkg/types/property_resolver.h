// Turns a command's property into a value from its source: a literal, another
// command's output, a variable or a subroutine argument.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "pkg/types/property.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value.h"

namespace types {

using TypedValueMap = std::map<std::string, TypedValue>;

// The interface through which commands read their parameters, held as Resolver in the
// ExecutionContext. That context derives from base::Context, so a command can pass it directly as
// `ctx`. Every method returns a base::Result, so callers must check for an error before using the
// value.
class PropertyResolver {
 public:
  virtual ~PropertyResolver() = default;

  // Keeps the value in its TypedValue form; the typed variants below return a plain C++ type
  // instead.
  virtual base::Result<TypedValue> Resolve(const base::Context& ctx, const Property& property) = 0;
  virtual base::Result<bool> ResolveBool(const base::Context& ctx, const Property& property) = 0;
  // The fallback comes from the caller and is separate from PropertyDefinition::DefaultValue. The
  // result can still carry an error, so having a default does not remove the need to check.
  virtual base::Result<bool> ResolveBoolOrDefault(const base::Context& ctx, const Property& property,
                                                  bool default_value) = 0;
  virtual base::Result<double> ResolveFloat(const base::Context& ctx, const Property& property) = 0;
  virtual base::Result<double> ResolveFloatOrDefault(const base::Context& ctx, const Property& property,
                                                     double default_value) = 0;
  virtual base::Result<Bytes> ResolveImage(const base::Context& ctx, const Property& property) = 0;
  virtual base::Result<Bytes> ResolveImageOrDefault(const base::Context& ctx, const Property& property,
                                                    const Bytes& default_value) = 0;
  // Integers are 64-bit throughout; a caller that needs a narrower type must check the range
  // itself.
  virtual base::Result<int64_t> ResolveInt(const base::Context& ctx, const Property& property) = 0;
  virtual base::Result<int64_t> ResolveIntOrDefault(const base::Context& ctx, const Property& property,
                                                    int64_t default_value) = 0;
  // One Result covers the whole map, so the return type has no room for a separate error per
  // property.
  virtual base::Result<TypedValueMap> ResolveProperties(const base::Context& ctx, const PropertyMap& properties) = 0;
  // Takes the address directly instead of a Property; block and key correspond to a reference
  // source's CommandID and PropertyPath.
  virtual base::Result<TypedValue> ResolveReference(const base::Context& ctx, const std::string& block,
                                                    const std::string& key) = 0;
  virtual base::Result<std::string> ResolveString(const base::Context& ctx, const Property& property) = 0;
  virtual base::Result<std::string> ResolveStringOrDefault(const base::Context& ctx, const Property& property,
                                                           const std::string& default_value) = 0;
  // Returns a plain std::string, which has no null state of its own.
  virtual base::Result<std::string> ResolveStringWithNull(const base::Context& ctx, const Property& property) = 0;
  // Takes a bare variable name, where most other methods take a Property with its source.
  virtual base::Result<TypedValue> ResolveVariable(const base::Context& ctx, const std::string& name) = 0;
  // The name of a variable, not its value.
  virtual base::Result<std::string> ResolveVariableName(const base::Context& ctx, const Property& property) = 0;
};

}  // namespace types
