// Turns a command's property into a value when the command runs: a literal,
// another command's output, a variable or a subroutine argument, read from
// the store of the program that is running, plus the typed conversions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "internal/utils/logger.h"
#include "pkg/types/property.h"
#include "pkg/types/property_resolver.h"
#include "pkg/types/storage.h"
#include "pkg/types/typed_value.h"
#include "pkg/types/value.h"

namespace engine {

// The resolver's text form of a value, as ResolveString gives it: absent is
// the empty text; an integral float with |x| <= 2^53 is a plain integer
// (1000000, -0.0 as 0), so that a number typed in the macro document reads
// as the decimal key or text the user meant; every other float, and every
// other kind, keeps the default form ("%v"). Lists and maps apply the same
// rule to the floats they hold ([1 a], map[k:2]); a nested absent value is
// "<nil>". Byte strings and result records print in the default form.
std::string ResolverText(const types::Value& value);

// Reads of one store with diagnostic records on a diagnostic logger. The
// cancellation context every operation takes is not consulted: resolution
// is an immediate in-memory read.
class ProcessesPropertyResolver : public types::PropertyResolver {
 public:
  // `log` is the interpreter's diagnostic logger; the resolver adds
  // component = "resolver".
  ProcessesPropertyResolver(std::shared_ptr<types::Storage> storage, internal::utils::Logger log);

  base::Result<types::TypedValue> Resolve(const base::Context& ctx, const types::Property& property) override;
  base::Result<bool> ResolveBool(const base::Context& ctx, const types::Property& property) override;
  base::Result<bool> ResolveBoolOrDefault(const base::Context& ctx, const types::Property& property,
                                          bool default_value) override;
  base::Result<double> ResolveFloat(const base::Context& ctx, const types::Property& property) override;
  base::Result<double> ResolveFloatOrDefault(const base::Context& ctx, const types::Property& property,
                                             double default_value) override;
  // Only a "dynamic" source could give an image, and Resolve accepts none:
  // this always fails.
  base::Result<types::Bytes> ResolveImage(const base::Context& ctx, const types::Property& property) override;
  base::Result<types::Bytes> ResolveImageOrDefault(const base::Context& ctx, const types::Property& property,
                                                   const types::Bytes& default_value) override;
  base::Result<int64_t> ResolveInt(const base::Context& ctx, const types::Property& property) override;
  base::Result<int64_t> ResolveIntOrDefault(const base::Context& ctx, const types::Property& property,
                                            int64_t default_value) override;
  base::Result<types::TypedValueMap> ResolveProperties(const base::Context& ctx,
                                                       const types::PropertyMap& properties) override;
  base::Result<types::TypedValue> ResolveReference(const base::Context& ctx, const std::string& block,
                                                   const std::string& key) override;
  base::Result<std::string> ResolveString(const base::Context& ctx, const types::Property& property) override;
  // An absent value gives the empty text, not the default.
  base::Result<std::string> ResolveStringOrDefault(const base::Context& ctx, const types::Property& property,
                                                   const std::string& default_value) override;
  base::Result<std::string> ResolveStringWithNull(const base::Context& ctx, const types::Property& property) override;
  base::Result<types::TypedValue> ResolveVariable(const base::Context& ctx, const std::string& name) override;
  base::Result<std::string> ResolveVariableName(const base::Context& ctx, const types::Property& property) override;

 private:
  base::Result<types::TypedValue> ResolveVariableSource(const base::Context& ctx, const types::PropertySource& source);
  // Writes the "Cannot convert value to <target>" record and returns the error.
  base::Error CannotConvert(std::string_view target, const types::Value& value) const;

  std::shared_ptr<types::Storage> storage_;
  internal::utils::Logger log_;
};

std::shared_ptr<ProcessesPropertyResolver> NewProcessesPropertyResolver(std::shared_ptr<types::Storage> storage,
                                                                        internal::utils::Logger log);

}  // namespace engine
