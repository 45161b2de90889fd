// What the stand-in's endpoint files share: the call being served and the
// helpers that read requests and write answers. Not for use outside standin/.
#pragma once

#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "standin/json_util.h"
#include "standin/server.h"

namespace standin {

struct Server::Call {
  Server& server;
  const httplib::Request& req;
  httplib::Response& res;
  std::smatch match;
  uint64_t user = 0;  // the signed-in user, for authenticated routes
  base::json::Node body;  // the JSON body; null when none was sent

  void Reply(int status, const Json& answer);
  // ErrorDto: {"details": details, "message": message}.
  void Refuse(int status, const std::string& message, Json details = Json::object());
  // The decimal identifier in path group `group`; refuses with 404 and
  // returns nothing when it does not fit 32 bits.
  std::optional<uint64_t> PathId(size_t group);
  // Reads the body into `reader`; refuses with 400 and returns false on a
  // mismatch.
  bool ReadBody(const base::json::RecordReader& reader);
  std::string Query(const std::string& key) const;
};

// Records and helpers over the server's data, called with mu_ held.
struct Handlers {
  static void Users(Server& s);
  static void Macros(Server& s);
  static void Groups(Server& s);
  static void Marketplace(Server& s);
  static void Identity(Server& s);

  static void Add(Server& s, std::string method, std::string path, bool auth, std::function<void(Server::Call&)> h);

  static Json& Collection(Server& s, const std::string& name);
  static uint64_t NextId(Server& s, const std::string& kind);
  static Json* Find(Server& s, const std::string& kind, uint64_t id);
  // Persists; on failure answers 500 and returns false.
  static bool Commit(Server::Call& call);
  static void Print(Server& s, const std::string& line) { s.Print(line); }

  // Tokens for a signed-in user: {"access_token", "refresh_token", "id_token", "expires_in"}.
  static base::Result<Json> IssueTokens(Server& s, uint64_t user, bool with_refresh);
  static std::map<std::string, Server::Grant>& Codes(Server& s) { return s.codes_; }
  static std::map<std::string, std::string>& Mailbox(Server& s) { return s.mailbox_; }
  static std::map<std::string, Server::Failures>& FailedSignIns(Server& s) { return s.failed_sign_ins_; }
  static const ServerOptions& Options(Server& s) { return s.options_; }

  // Records as the API writes them.
  static Json UserDto(const Json& user);
  static Json MacroDto(Server& s, const Json& macro, uint64_t viewer);
  static Json SubRoutineDto(const Json& sub);
  static Json ImageDto(Server& s, const Json& image);
};

std::string NowText();
// "rows", "page", "page_size", "total_pages", "total_rows" of `rows`, after
// the page and page_size query parameters (refuses and returns nothing
// when they are not whole numbers).
std::optional<Json> Paginate(Server::Call& call, std::vector<Json> rows);
// Sorts by the "sort" parameter ("name", "-name", ...) over `allowed` keys;
// refuses and returns false on any other key. `fallback` applies when empty.
bool SortRows(Server::Call& call, std::vector<Json>* rows, const std::vector<std::string>& allowed,
              const std::string& fallback);
bool ContainsFold(const std::string& haystack, const std::string& needle);

// Optional whole numbers (null or absent: nothing) for RecordReader.
std::function<base::Status(const base::json::Node&)> OptionalInt(std::string what, std::optional<int64_t>* out);
// A JSON value kept as a tree.
std::function<base::Status(const base::json::Node&)> AnyValue(std::optional<Json>* out);
// A list of texts.
std::function<base::Status(const base::json::Node&)> TextList(std::string what, std::vector<std::string>* out);

}  // namespace standin
