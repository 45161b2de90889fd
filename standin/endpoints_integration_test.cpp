// Every endpoint of the stand-in through a plain HTTPS client that trusts
// only the stand-in's own CA: status codes and the keys of each answer.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <regex>

#include "standin/testing/harness.h"

namespace standin {
namespace {

using testing::Account;
using testing::Answer;
using testing::Harness;

enum class Who { kAlice, kBob, kNobody };

struct Row {
  std::string method;
  std::string path;  // {name} is replaced by a captured identifier
  std::string body;  // JSON text, with the same placeholders; "null" for none
  Who who;
  int status;
  std::vector<std::string> keys;
  std::string capture = "";  // name under which "/id" (or capture_pointer) is kept
  std::string capture_pointer = "/id";
};

const std::vector<std::string> kError = {"details", "message"};
const std::vector<std::string> kPage = {"rows", "page", "page_size", "total_pages", "total_rows"};
const std::vector<std::string> kGroup = {"name",    "description",   "created_at", "updated_at",
                                         "devices", "no_of_devices", "id"};
const std::vector<std::string> kDevice = {"macro_id", "group_id", "macro", "config", "name", "port", "id", "run_count"};
const std::vector<std::string> kMacro = {"blocks", "name",        "description", "target_device",
                                         "id",     "category_id", "macro_type",  "is_owned"};
const std::vector<std::string> kSub = {"id", "name", "description", "blocks", "macro_type"};
const std::vector<std::string> kItem = {"id",
                                        "name",
                                        "description",
                                        "owner_id",
                                        "owner_name",
                                        "category_id",
                                        "current_version",
                                        "download_count",
                                        "tags",
                                        "target_device",
                                        "user_owns_this",
                                        "user_downloaded_this",
                                        "update_available"};
const std::vector<std::string> kVersion = {"id",          "listing_id",   "version_number", "change_log",
                                           "description", "release_date", "is_deprecated"};
const std::vector<std::string> kImage = {"url", "name", "id"};
const std::vector<std::string> kUser = {"belongs_to", "email", "first_name", "last_name", "id"};
const std::vector<std::string> kOperation = {"status", "message"};

// A graph whose one block calls subroutine {sub}.
const char* kCallingGraph =
    R"({"blocks": {"nodes": [
         {"id": "start", "type": "start", "position": {"x": 0, "y": 0}, "data": {"label": "Start", "branch": "root"}},
         {"id": "call", "type": "subroutine", "position": {"x": 0, "y": 0},
          "data": {"label": "Gather", "blockConfig": {"subroutineId": {sub}, "isValid": true}, "executionConfig": {}}},
         {"id": "end", "type": "end", "position": {"x": 0, "y": 0}, "data": {"label": "End", "branch": "root"}}],
       "edges": [{"id": "e1", "source": "start", "target": "call"}, {"id": "e2", "source": "call", "target": "end"}]},
     "name": "Daily", "description": "d"})";

std::vector<Row> Rows() {
  const std::string group_list = "/api/emulator/groups/?description=&name=&page=1&page_size=10&sort=-created_at";
  return {
      // device groups and devices
      {"POST", "/api/emulator/groups/", R"({"name": "Farm", "description": "phones"})", Who::kAlice, 201, kGroup,
       "group"},
      {"POST", "/api/emulator/groups/", R"({"name": "", "description": ""})", Who::kAlice, 400, kError},
      {"POST", "/api/macros/",
       R"({"name": "Daily", "description": "d", "target_device": "mobile", "ai_instructions": null, "category_id": 1})",
       Who::kAlice, 201, kMacro, "macro"},
      {"POST", "/api/macros/", R"({"name": "TV", "description": "", "target_device": "tv", "category_id": null})",
       Who::kAlice, 400, kError},
      {"POST", "/api/emulator/devices/",
       R"({"macro_id": {macro}, "group_id": {group}, "name": "Nox 1", "port": 62001})", Who::kAlice, 201, kDevice,
       "device"},
      {"POST", "/api/emulator/devices/", R"({"name": "Nox 2", "port": "62025"})", Who::kAlice, 400, kError},
      {"POST", "/api/emulator/devices/", R"({"name": "Nox 2", "port": 62025, "group_id": {group}})", Who::kBob, 400,
       kError},
      {"PUT", "/api/emulator/devices/{device}", R"({"run_count": 3, "name": "Nox A"})", Who::kAlice, 200, kDevice},
      {"PUT", "/api/emulator/devices/{device}", R"({"port": 70000})", Who::kAlice, 400, kError},
      {"GET", group_list, "null", Who::kAlice, 200, kPage},
      {"GET", "/api/emulator/groups/?page=1&page_size=10&sort=colour", "null", Who::kAlice, 400, kError},
      {"GET", "/api/emulator/groups/{group}", "null", Who::kAlice, 200, kGroup},
      {"GET", "/api/emulator/groups/{group}", "null", Who::kBob, 404, kError},
      {"PUT", "/api/emulator/groups/{group}", R"({"name": "Farm 2"})", Who::kAlice, 200, kGroup},
      // macros and subroutines
      {"POST", "/api/macros/{macro}/subroutines", R"({"name": "Collect", "description": "", "ai_instructions": null})",
       Who::kAlice, 201, kSub, "sub"},
      {"POST", "/api/macros/{macro}/subroutines", R"({"name": "", "description": ""})", Who::kAlice, 400, kError},
      {"PATCH", "/api/macros/subroutines/{sub}/rename", R"({"name": "Gather"})", Who::kAlice, 200, kSub},
      {"PATCH", "/api/macros/subroutines/{macro}/rename", R"({"name": "Gather"})", Who::kAlice, 404, kError},
      {"PUT", "/api/macros/{sub}", R"({"blocks": {"nodes": [], "edges": []}, "name": "Gather", "description": ""})",
       Who::kAlice, 200, kMacro},
      {"PUT", "/api/macros/{macro}", kCallingGraph, Who::kAlice, 200, kMacro},
      {"PUT", "/api/macros/{macro}", R"({"blocks": [1], "name": "Daily", "description": ""})", Who::kAlice, 400,
       kError},
      {"GET", "/api/macros/{macro}", "null", Who::kAlice, 200, {"subroutines", "category_name", "blocks"}},
      {"GET", "/api/macros/{macro}", "null", Who::kBob, 404, kError},
      {"GET", "/api/macros/?description=&name=dai&page=1&page_size=9&sort=-created_at", "null", Who::kAlice, 200,
       kPage},
      {"GET", "/api/macros/?page=x", "null", Who::kAlice, 400, kError},
      {"GET", "/api/macros/categories", "null", Who::kAlice, 200, {"categories"}},
      {"POST",
       "/api/macros/chat",
       R"({"messages": ["what does it do?"], "macro_id": {macro}})",
       Who::kAlice,
       200,
       {"message"}},
      {"POST", "/api/macros/chat", R"({"messages": [], "macro_id": {macro}})", Who::kAlice, 400, kError},
      {"GET", "/api/macros/{sub}/execute", "null", Who::kAlice, 400, kError},
      {"DELETE", "/api/macros/subroutines/{sub}", "null", Who::kAlice, 409, kError},
      // the image library
      {"GET", "/api/users/images?name=&page=1&page_size=10", "null", Who::kAlice, 200, kPage},
      {"GET", "/api/users/images/{image}", "null", Who::kAlice, 200, kImage},
      {"GET", "/api/users/images/{image}", "null", Who::kBob, 404, kError},
      // the marketplace
      {"POST", "/api/marketplace/publish",
       R"({"macro_id": {macro}, "name": "Daily", "description": "x", "change_log": "first", "tags": ["farm"]})",
       Who::kAlice, 201, kItem, "listing"},
      {"POST", "/api/marketplace/publish", R"({"macro_id": {macro}, "name": "Again", "tags": []})", Who::kAlice, 409,
       kError},
      {"GET", "/api/marketplace/?page=1&page_size=9", "null", Who::kBob, 200, kPage},
      {"GET", "/api/marketplace/?page=1&page_size=9&published_by=others", "null", Who::kBob, 400, kError},
      {"GET", "/api/marketplace/{listing}", "null", Who::kBob, 200, {"owner_email", "versions", "created_at", "tags"}},
      {"PUT", "/api/marketplace/{listing}",
       R"({"listing_id": {listing}, "macro_id": {macro}, "name": "Daily+", "description": "y", "category_id": 2,
           "tags": ["a"], "published": true, "change_log": "second"})",
       Who::kAlice, 200, kItem},
      {"PUT", "/api/marketplace/{listing}", R"({"listing_id": {listing}, "name": "Mine", "published": null})",
       Who::kBob, 403, kError},
      {"POST", "/api/marketplace/download/", R"({"listing_id": {listing}})", Who::kBob, 200, kOperation},
      {"POST", "/api/marketplace/download/", R"({"listing_id": {listing}})", Who::kBob, 409, kError},
      {"POST", "/api/marketplace/download/", R"({"listing_id": {listing}})", Who::kAlice, 400, kError},
      {"GET", "/api/macros/?description=&name=&page=1&page_size=9&sort=-created_at", "null", Who::kBob, 200, kPage,
       "copy", "/rows/0/id"},
      {"GET", "/api/marketplace/{listing}/versions?page=1&page_size=10", "null", Who::kBob, 200, kPage, "version",
       "/rows/0/id"},
      {"GET", "/api/marketplace/versions/{version}", "null", Who::kBob, 200, kVersion},
      {"POST", "/api/marketplace/versions/{version}/deprecate", R"({"version_id": {version}, "reason": "old"})",
       Who::kBob, 403, kError},
      {"POST",
       "/api/marketplace/versions/{version}/deprecate",
       R"({"version_id": {version}, "reason": "old"})",
       Who::kAlice,
       200,
       {"deprecation_reason", "is_deprecated"}},
      {"POST", "/api/marketplace/update/{copy}", R"({"macro_id": {copy}})", Who::kBob, 200, kOperation},
      {"POST", "/api/marketplace/update/{macro}", R"({"macro_id": {macro}})", Who::kAlice, 400, kError},
      {"DELETE", "/api/marketplace/{listing}", "null", Who::kBob, 403, kError},
      {"DELETE", "/api/marketplace/{listing}", "null", Who::kAlice, 200, {"message"}},
      {"GET", "/api/marketplace/{listing}", "null", Who::kAlice, 404, kError},
      // accounts and versions
      {"GET", "/api/users/me", "null", Who::kAlice, 200, kUser},
      {"GET", "/api/users/me", "null", Who::kNobody, 401, kError},
      {"POST", "/api/users/signup", R"({"email": "alice@example.com", "password": "whatever1", "first_name": "A"})",
       Who::kNobody, 409, kError},
      {"POST", "/api/users/signup", R"({"email": "carol@example.com", "password": "short"})", Who::kNobody, 400,
       kError},
      {"POST", "/api/users/activate", R"({"email": "alice@example.com", "code": "123456"})", Who::kNobody, 400, kError},
      {"POST", "/api/users/resend-activation-otp", R"({"email": "alice@example.com"})", Who::kNobody, 400, kError},
      {"POST",
       "/api/users/request-password-reset",
       R"({"email": "nobody@example.com"})",
       Who::kNobody,
       200,
       {"message"}},
      {"POST", "/api/users/reset-password",
       R"({"email": "alice@example.com", "code": "000000", "password": "new pass 1"})", Who::kNobody, 400, kError},
      {"GET",
       "/api/versions/latest",
       R"({"UserAgent": "windows"})",
       Who::kNobody,
       200,
       {"app_version", "updater_version"}},
      // deletions
      {"DELETE", "/api/users/images/{image}", "null", Who::kAlice, 204, {}},
      {"DELETE", "/api/users/images/{image}", "null", Who::kAlice, 404, kError},
      {"DELETE", "/api/emulator/devices/{device}", "null", Who::kAlice, 200, kDevice},
      {"DELETE", "/api/emulator/groups/{group}", "null", Who::kAlice, 200, kGroup},
      {"PUT", "/api/macros/{macro}", R"({"blocks": {"nodes": [], "edges": []}, "name": "Daily", "description": ""})",
       Who::kAlice, 200, kMacro},
      {"DELETE", "/api/macros/subroutines/{sub}", "null", Who::kAlice, 204, {}},
      {"DELETE", "/api/macros/{macro}", "null", Who::kAlice, 200, {"message"}},
      {"GET", "/api/macros/{macro}", "null", Who::kAlice, 404, kError},
      // paths
      {"GET", "/api/nothing-here", "null", Who::kAlice, 404, kError},
      {"DELETE", "/api/users/me", "null", Who::kAlice, 405, kError},
      {"GET", "/api/macros/99999999999", "null", Who::kAlice, 404, kError},
  };
}

std::string Fill(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    std::string mark = "{" + name + "}";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
      text.replace(at, mark.size(), value);
  }
  return text;
}

TEST(StandinEndpointsTest, EveryEndpointAnswersWithItsStatusAndKeys) {
  Harness h;
  Account alice = h.SignUp("alice@example.com");
  Account bob = h.SignUp("bob@example.com");
  std::map<std::string, std::string> ids;
  Answer image = h.UploadImage(alice.access_token, testing::TinyPng(), "button.png", "Button");
  ASSERT_EQ(image.status, 200) << image.body;
  ids["image"] = fmt::format("{}", image.json["id"].get<int64_t>());

  for (const Row& row : Rows()) {
    const std::string path = Fill(row.path, ids);
    SCOPED_TRACE(row.method + " " + path + " as " + std::to_string(static_cast<int>(row.who)));
    auto body = ParseJson(Fill(row.body, ids));
    ASSERT_TRUE(body) << body.error().What();
    const std::string token = row.who == Who::kAlice ? alice.access_token
                              : row.who == Who::kBob ? bob.access_token
                                                     : "";
    Answer a = h.Api(row.method, path, *body, token);
    EXPECT_EQ(a.status, row.status) << a.body;
    for (const std::string& key : row.keys) EXPECT_TRUE(a.json.contains(key)) << key << " missing in " << a.body;
    if (row.status == 204) {
      EXPECT_EQ(a.body, "");
    }
    if (!row.capture.empty() && a.status == row.status) {
      Json::json_pointer pointer(row.capture_pointer);
      ASSERT_TRUE(a.json.contains(pointer)) << a.body;
      ids[row.capture] = fmt::format("{}", a.json[pointer].get<int64_t>());
    }
  }
}

TEST(StandinEndpointsTest, ListsFilterSortAndPage) {
  Harness h;
  Account a = h.SignUp("pat@example.com");
  for (const char* name : {"Beta", "alpha", "Gamma"}) {
    ASSERT_EQ(h.Api("POST", "/api/macros/", Json{{"name", name}, {"description", ""}, {"target_device", "mobile"}},
                    a.access_token)
                  .status,
              201);
  }
  struct Case {
    std::string query;
    std::vector<std::string> names;
    int total_pages;
    int total_rows = 3;
  };
  for (const Case& c : {Case{"sort=name&page=1&page_size=9&name=&description=", {"alpha", "Beta", "Gamma"}, 1},
                        Case{"sort=-name&page=1&page_size=2&name=&description=", {"Gamma", "Beta"}, 2},
                        Case{"sort=-created_at&page=2&page_size=2&name=&description=", {"Beta"}, 2},
                        Case{"sort=created_at&page=1&page_size=9&name=A&description=", {"Beta", "alpha", "Gamma"}, 1},
                        Case{"sort=name&page=1&page_size=9&name=mm&description=", {"Gamma"}, 1, 1}}) {
    SCOPED_TRACE(c.query);
    Answer page = h.Api("GET", "/api/macros/?" + c.query, nullptr, a.access_token);
    ASSERT_EQ(page.status, 200) << page.body;
    std::vector<std::string> names;
    for (const Json& row : page.json["rows"]) names.push_back(row["name"].get<std::string>());
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(page.json["total_pages"], c.total_pages);
    EXPECT_EQ(page.json["total_rows"], c.total_rows);
  }
}

TEST(StandinEndpointsTest, AnUploadedImageIsServedAtItsUrl) {
  Harness h;
  Account a = h.SignUp("ivy@example.com");
  Answer up = h.UploadImage(a.access_token, testing::TinyPng(), "my button.png", "");
  ASSERT_EQ(up.status, 200) << up.body;
  EXPECT_EQ(up.json["name"], "my button.png");  // an empty name takes the file's
  const std::string url = up.json["url"].get<std::string>();
  EXPECT_EQ(url.rfind(h.server().Url("/files/"), 0), 0u) << url;
  base::HttpRequest get;
  get.url = url;
  get.ca_file = h.server().CaFile();
  Answer file = Harness::Send(get);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, testing::TinyPng());
  EXPECT_EQ(file.Header("Content-Type"), "image/png");

  Answer bad = h.UploadImage(a.access_token, "not an image", "x.png", "x");
  EXPECT_EQ(bad.status, 400);
  Answer unsigned_in = h.UploadImage("", testing::TinyPng(), "x.png", "x");
  EXPECT_EQ(unsigned_in.status, 401);
}

TEST(StandinEndpointsTest, ClientsThatDoNotTrustTheCaAreRefused) {
  Harness h;
  base::HttpRequest r;
  r.url = h.server().Url("/api/versions/latest");
  auto response = base::HttpDo(r);  // the system's trust store only
  EXPECT_FALSE(response);
}

TEST(StandinEndpointsTest, UpdateDownloadsAreServedWithRanges) {
  Harness h;
  std::string bytes(5000, 'x');
  bytes[4999] = 'y';
  ASSERT_TRUE(h.server().PublishDownload("brindlework_1.2.4.exe", bytes));
  ASSERT_TRUE(h.server().SetLatestVersions(Json{{"id", 7},
                                                {"version", "1.2.4"},
                                                {"download_url", h.server().Url("/downloads/brindlework_1.2.4.exe")},
                                                {"status", "released"},
                                                {"release_notes", "- faster"}},
                                           nullptr));
  Answer latest = h.Api("GET", "/api/versions/latest");
  EXPECT_EQ(latest.json["app_version"]["version"], "1.2.4");
  EXPECT_TRUE(latest.json["updater_version"].is_null());
  base::HttpRequest head = h.Request("HEAD", "/downloads/brindlework_1.2.4.exe");
  Answer probe = Harness::Send(head);
  EXPECT_EQ(probe.status, 200);
  EXPECT_EQ(probe.Header("Content-Length"), "5000");
  base::HttpRequest part = h.Request("GET", "/downloads/brindlework_1.2.4.exe");
  part.range = base::ByteRange{4990, 4999};
  Answer piece = Harness::Send(part);
  EXPECT_EQ(piece.status, 206);
  EXPECT_EQ(piece.body, "xxxxxxxxxy");
  EXPECT_EQ(Harness::Send(h.Request("GET", "/downloads/..%2Frecords.json")).status, 404);
}

}  // namespace
}  // namespace standin
