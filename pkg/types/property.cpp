/*
 * Renders properties and their sources as short text for people and as JSON for programs. Each
 * JSON form is written once as a template and instantiated for the sorted and the ordered json
 * type; the to_json overloads at the end only pick the instantiation. Nested parts go through the
 * same templates, so the chosen key order holds at each level.
 */
#include "pkg/types/property.h"

#include <nlohmann/json.hpp>

#include "pkg/types/value_format.h"
#include "pkg/types/value_json.h"

namespace types {

// Only the parts in use appear: a variable source with just a path of "count" gives "{Type:
// variable, PropertyPath: count}".
std::string PropertySource::String() const {
  std::string out = "{Type: " + Type;
  if (!Value.IsNull()) {
    out += ", Value: ";
    AppendValue(out, Value);
  }
  if (!CommandID.empty()) out += ", CommandID: " + CommandID;
  if (!PropertyPath.empty()) out += ", PropertyPath: " + PropertyPath;
  out += '}';
  return out;
}

std::string Property::String() const {
  return "Property{Name: " + Name + ", Type: " + Type + ", Source: " + Source.String() + "}";
}

namespace {

template <typename Json>
Json SourceJson(const PropertySource& s) {
  Json j = Json::object();
  j["type"] = s.Type;
  // A null Value means absent, so a literal null is left out as well.
  if (!s.Value.IsNull()) j["value"] = s.Value;
  if (!s.CommandID.empty()) j["commandId"] = s.CommandID;
  if (!s.PropertyPath.empty()) j["propertyPath"] = s.PropertyPath;
  return j;
}

template <typename Json>
Json PropertyJson(const Property& p) {
  Json j = Json::object();
  j["id"] = p.ID;
  j["name"] = p.Name;
  j["type"] = p.Type;
  // The template argument must be spelled out, since Json appears only in the return type and
  // cannot be deduced.
  j["source"] = SourceJson<Json>(p.Source);
  return j;
}

template <typename Json>
Json ResolvedPropertyJson(const ResolvedProperty& p) {
  Json j = Json::object();
  j["id"] = p.ID;
  j["name"] = p.Name;
  j["type"] = p.Type;
  j["value"] = p.Value;
  return j;
}

template <typename Json>
Json ArgumentJson(const ResolvedInputArgument& a) {
  Json props = Json::object();
  // The JSON key is the map's key, not the property's own Name; nothing here requires the two to
  // match.
  for (const auto& [name, p] : a.Properties) props[name] = ResolvedPropertyJson<Json>(p);
  Json j = Json::object();
  j["id"] = a.ID;
  j["name"] = a.Name;
  j["properties"] = std::move(props);
  return j;
}

}  // namespace

void to_json(nlohmann::json& j, const PropertySource& s) { j = SourceJson<nlohmann::json>(s); }
void to_json(nlohmann::ordered_json& j, const PropertySource& s) { j = SourceJson<nlohmann::ordered_json>(s); }
void to_json(nlohmann::json& j, const Property& p) { j = PropertyJson<nlohmann::json>(p); }
void to_json(nlohmann::ordered_json& j, const Property& p) { j = PropertyJson<nlohmann::ordered_json>(p); }
void to_json(nlohmann::json& j, const ResolvedProperty& p) { j = ResolvedPropertyJson<nlohmann::json>(p); }
void to_json(nlohmann::ordered_json& j, const ResolvedProperty& p) {
  j = ResolvedPropertyJson<nlohmann::ordered_json>(p);
}
void to_json(nlohmann::json& j, const ResolvedInputArgument& a) { j = ArgumentJson<nlohmann::json>(a); }
void to_json(nlohmann::ordered_json& j, const ResolvedInputArgument& a) { j = ArgumentJson<nlohmann::ordered_json>(a); }

}  // namespace types
