/*
 * Turns a log record into one line of JSON and hands the complete line to the output in a single
 * Write, so that its bytes stay together.
 */
#include "internal/utils/json_writer.h"

#include "internal/utils/log_encode.h"
#include "internal/utils/log_time.h"

namespace internal::utils {
namespace {

// The leading comma needs no special case because "level" has already been written as the first
// member.
void AppendMember(std::string& out, std::string_view key) {
  out += ',';
  AppendJsonString(out, key);
  out += ':';
}

}  // namespace

std::string JsonWriter::Format(const Record& record) {
  std::string out = "{\"level\":";
  AppendJsonString(out, LevelName(record.level));
  // Keys are not checked for duplicates: one used in both the context and the record's fields
  // appears twice, the logger's value first.
  for (const Field& f : record.context) {
    AppendMember(out, f.key);
    AppendJsonValue(out, f.value);
  }
  for (const Field& f : record.fields) {
    AppendMember(out, f.key);
    AppendJsonValue(out, f.value);
  }
  AppendMember(out, "time");
  AppendJsonString(out, FormatLocalRFC3339Nano(record.time));
  AppendMember(out, "message");
  AppendJsonString(out, record.message);
  out += "}\n";
  return out;
}

void JsonWriter::Write(const Record& record) { out_->Write(Format(record)); }

}  // namespace internal::utils
