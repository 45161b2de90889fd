// Accounts, the image library and the update check.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>

#include "standin/server_internal.h"

namespace standin {

namespace {

using Call = Server::Call;
using std::chrono::system_clock;

constexpr int kCodeDigits = 6;
constexpr int kMaxCodeAttempts = 5;
constexpr int kMaxCodesSent = 10;
constexpr auto kActivationLifetime = std::chrono::hours(24);
constexpr auto kResetLifetime = std::chrono::hours(1);
constexpr size_t kMaxImageBytes = 16u << 20;
constexpr size_t kMinPasswordLength = 8;

int64_t Seconds(system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

std::string NormalEmail(std::string email) {
  auto first = email.find_first_not_of(" \t");
  auto last = email.find_last_not_of(" \t");
  email = first == std::string::npos ? "" : email.substr(first, last - first + 1);
  std::transform(email.begin(), email.end(), email.begin(), [](unsigned char c) { return std::tolower(c); });
  return email;
}

bool PlausibleEmail(const std::string& email) {
  static const std::regex kEmail(R"([^@\s]+@[^@\s]+\.[^@\s]+)");
  return email.size() <= 254 && std::regex_match(email, kEmail);
}

Json* UserByEmail(Server& s, const std::string& email) {
  for (auto& [key, user] : Handlers::Collection(s, "users").items()) {
    if (user.value("email", "") == email) return &user;
  }
  return nullptr;
}

// A fresh one-time code for `purpose` ("activation" or "reset"), kept as a
// digest, shown on the console and in the test mailbox.
bool SendCode(Call& call, Json& user, const std::string& purpose, std::chrono::seconds lifetime) {
  auto code = RandomDigits(kCodeDigits);
  if (!code) {
    call.Refuse(500, code.error().What());
    return false;
  }
  const std::string email = user.value("email", "");
  Json& slot = user[purpose];
  int64_t sent = slot.is_object() ? slot.value("times_sent", 0) : 0;
  slot = Json{{"code", Sha256Hex(email + ":" + *code)},
              {"expires", Seconds(system_clock::now() + lifetime)},
              {"attempts", 0},
              {"times_sent", sent + 1}};
  Handlers::Mailbox(call.server)[email] = *code;
  Handlers::Print(call.server, fmt::format("{} code for {}: {}", purpose, email, *code));
  return true;
}

// Checks `code` against the user's pending code of `purpose`; refuses and
// returns false when it does not match (counting the attempt).
bool CheckCode(Call& call, Json& user, const std::string& purpose, const std::string& code) {
  Json* slot = user.contains(purpose) && user[purpose].is_object() ? &user[purpose] : nullptr;
  const std::string noun = purpose == "activation" ? "activation code" : "reset code";
  if (slot == nullptr || slot->value("expires", int64_t{0}) <= Seconds(system_clock::now())) {
    call.Refuse(400, fmt::format("the {} has expired or was never sent; ask for a new one", noun));
    return false;
  }
  if (slot->value("attempts", 0) >= kMaxCodeAttempts) {
    call.Refuse(400, fmt::format("too many wrong codes; ask for a new {}", noun));
    return false;
  }
  if (!ConstantTimeEquals(Sha256Hex(user.value("email", "") + ":" + code), slot->value("code", ""))) {
    (*slot)["attempts"] = slot->value("attempts", 0) + 1;
    Handlers::Commit(call);
    call.Refuse(400, fmt::format("the {} is wrong", noun));
    return false;
  }
  return true;
}

bool CheckPassword(Call& call, const std::string& password) {
  if (password.size() < kMinPasswordLength) {
    call.Refuse(400, fmt::format("the password must have at least {} characters", kMinPasswordLength),
                Json{{"field", "password"}});
    return false;
  }
  return true;
}

bool IsImage(const std::string& bytes) {
  static const std::string kPng("\x89PNG\r\n\x1a\n", 8);
  if (bytes.compare(0, kPng.size(), kPng) == 0) return true;
  if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xff &&
      static_cast<unsigned char>(bytes[1]) == 0xd8 && static_cast<unsigned char>(bytes[2]) == 0xff) {
    return true;
  }
  return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

std::string PercentEncode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

void Signup(Call& call) {
  std::string email, password, first, last;
  base::json::RecordReader r("SignupDto");
  r.Text("email", &email).Text("password", &password).Text("first_name", &first).Text("last_name", &last);
  if (!call.ReadBody(r)) return;
  email = NormalEmail(email);
  if (!PlausibleEmail(email)) return call.Refuse(400, "a valid e-mail address is required", Json{{"field", "email"}});
  if (!CheckPassword(call, password)) return;
  Server& s = call.server;
  if (UserByEmail(s, email) != nullptr) return call.Refuse(409, "an account with this e-mail address exists");
  auto hash = HashPassword(password, Handlers::Options(s).password_iterations);
  if (!hash) return call.Refuse(500, hash.error().What());
  const uint64_t id = Handlers::NextId(s, "users");
  Json user{{"id", id},          {"email", email},         {"first_name", first},
            {"last_name", last}, {"belongs_to", nullptr},  {"password", *hash},
            {"active", false},   {"created_at", NowText()}};
  if (!SendCode(call, user, "activation", kActivationLifetime)) return;
  Json& stored = Handlers::Collection(s, "users")[fmt::format("{}", id)] = std::move(user);
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Handlers::UserDto(stored));
}

void Activate(Call& call) {
  std::string email, code;
  base::json::RecordReader r("ActivateUserDto");
  r.Text("email", &email).Text("code", &code);
  if (!call.ReadBody(r)) return;
  Json* user = UserByEmail(call.server, NormalEmail(email));
  if (user == nullptr) return call.Refuse(404, "no account has this e-mail address");
  if (user->value("active", false)) return call.Refuse(400, "the account is already activated");
  if (!CheckCode(call, *user, "activation", code)) return;
  (*user)["active"] = true;
  user->erase("activation");
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Handlers::UserDto(*user));
}

void ResendActivation(Call& call) {
  std::string email;
  base::json::RecordReader r("ResendActivationOtp");
  r.Text("email", &email);
  if (!call.ReadBody(r)) return;
  Json* user = UserByEmail(call.server, NormalEmail(email));
  if (user == nullptr) return call.Refuse(404, "no account has this e-mail address");
  if (user->value("active", false)) return call.Refuse(400, "the account is already activated");
  int64_t sent = (*user)["activation"].is_object() ? (*user)["activation"].value("times_sent", 0) : 0;
  if (sent >= kMaxCodesSent) return call.Refuse(429, "too many codes were sent to this address");
  if (!SendCode(call, *user, "activation", kActivationLifetime)) return;
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Json{{"timesSent", (*user)["activation"]["times_sent"]}});
}

void RequestReset(Call& call) {
  std::string email;
  base::json::RecordReader r("RequestPasswordReset");
  r.Text("email", &email);
  if (!call.ReadBody(r)) return;
  email = NormalEmail(email);
  if (!PlausibleEmail(email)) return call.Refuse(400, "a valid e-mail address is required", Json{{"field", "email"}});
  // The same answer whether or not the address has an account, so that
  // nobody learns which addresses do.
  if (Json* user = UserByEmail(call.server, email); user != nullptr) {
    if (!SendCode(call, *user, "reset", kResetLifetime)) return;
    if (!Handlers::Commit(call)) return;
  }
  call.Reply(200, Json{{"message", "If an account has this e-mail address, a reset code was sent to it."}});
}

void ResetPassword(Call& call) {
  std::string email, code, password;
  base::json::RecordReader r("ResetPasswordDto");
  r.Text("email", &email).Text("code", &code).Text("password", &password);
  if (!call.ReadBody(r)) return;
  Json* user = UserByEmail(call.server, NormalEmail(email));
  if (user == nullptr) return call.Refuse(400, "the reset code is wrong");
  if (!CheckCode(call, *user, "reset", code)) return;
  if (!CheckPassword(call, password)) return;
  auto hash = HashPassword(password, Handlers::Options(call.server).password_iterations);
  if (!hash) return call.Refuse(500, hash.error().What());
  (*user)["password"] = *hash;
  user->erase("reset");
  // A new password ends every session of the old one.
  Json& refresh = Handlers::Collection(call.server, "refresh_tokens");
  const uint64_t id = user->value("id", uint64_t{0});
  for (auto it = refresh.begin(); it != refresh.end();) {
    if (it->value("user", uint64_t{0}) == id) {
      it = refresh.erase(it);
    } else {
      ++it;
    }
  }
  if (!Handlers::Commit(call)) return;
  call.Reply(200, Json{{"message", "The password was reset."}});
}

void Me(Call& call) { call.Reply(200, Handlers::UserDto(*Handlers::Find(call.server, "users", call.user))); }

void UploadImage(Call& call) {
  if (!call.req.is_multipart_form_data() || !call.req.has_file("image")) {
    return call.Refuse(400, "the form needs a file part \"image\"");
  }
  const httplib::MultipartFormData image = call.req.get_file_value("image");
  if (image.content.empty()) return call.Refuse(400, "the image is empty");
  if (image.content.size() > kMaxImageBytes) return call.Refuse(413, "the image is larger than 16 MiB");
  if (!IsImage(image.content)) return call.Refuse(400, "the image is not a PNG, JPEG or BMP file");
  std::string name = call.req.has_file("name") ? call.req.get_file_value("name").content : "";
  std::string file_name = std::filesystem::path(image.filename).filename().string();
  if (file_name.empty() || file_name == "." || file_name == "..") file_name = "image.png";
  if (name.empty()) name = file_name;
  if (name.size() > 255) return call.Refuse(400, "the name is longer than 255 characters");

  Server& s = call.server;
  auto token = RandomHex(16);
  if (!token) return call.Refuse(500, token.error().What());
  const std::string file = *token + ".img";
  const std::string path = s.DataDir() + "/images/" + file;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.content.data(), static_cast<std::streamsize>(image.content.size()));
    if (!out.flush()) return call.Refuse(500, "the image could not be stored");
  }
  const uint64_t id = Handlers::NextId(s, "images");
  Json& record = Handlers::Collection(s, "images")[fmt::format("{}", id)] = Json{{"id", id},
                                                                                 {"owner", call.user},
                                                                                 {"name", name},
                                                                                 {"file", file},
                                                                                 {"file_name", file_name},
                                                                                 {"md5", Md5Hex(image.content)},
                                                                                 {"size", image.content.size()},
                                                                                 {"created_at", NowText()}};
  if (!Handlers::Commit(call)) {
    std::filesystem::remove(path);
    return;
  }
  // Only 200 counts as success for the inspector.
  call.Reply(200, Handlers::ImageDto(s, record));
}

Json* OwnImage(Call& call, size_t group) {
  auto id = call.PathId(group);
  if (!id) return nullptr;
  Json* image = Handlers::Find(call.server, "images", *id);
  if (image == nullptr || image->value("owner", uint64_t{0}) != call.user) {
    call.Refuse(404, fmt::format("image {} not found", *id));
    return nullptr;
  }
  return image;
}

void ListImages(Call& call) {
  const std::string name = call.Query("name");
  std::vector<Json> rows;
  for (const auto& [key, image] : Handlers::Collection(call.server, "images").items()) {
    if (image.value("owner", uint64_t{0}) != call.user) continue;
    if (!ContainsFold(image.value("name", ""), name)) continue;
    rows.push_back(Handlers::ImageDto(call.server, image));
  }
  std::reverse(rows.begin(), rows.end());  // newest first
  if (auto page = Paginate(call, std::move(rows))) call.Reply(200, *page);
}

void GetImage(Call& call) {
  if (Json* image = OwnImage(call, 1)) call.Reply(200, Handlers::ImageDto(call.server, *image));
}

void DeleteImage(Call& call) {
  Json* image = OwnImage(call, 1);
  if (image == nullptr) return;
  const std::string path = call.server.DataDir() + "/images/" + image->value("file", "");
  Handlers::Collection(call.server, "images").erase(fmt::format("{}", image->value("id", 0)));
  if (!Handlers::Commit(call)) return;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  call.res.status = 204;
}

void LatestVersions(Call& call) {
  Json latest = Handlers::Collection(call.server, "latest");
  if (!latest.is_object() ||
      (latest.value("app_version", Json()).is_null() && latest.value("updater_version", Json()).is_null())) {
    latest = Json{{"app_version",
                   {{"id", 1},
                    {"version", Handlers::Options(call.server).app_version},
                    {"download_url", ""},
                    {"status", "released"},
                    {"release_notes", ""}}},
                  {"updater_version", nullptr}};
  }
  call.Reply(200, latest);
}

}  // namespace

Json Handlers::ImageDto(Server& s, const Json& image) {
  const std::string file = image.value("file", "");
  return Json{{"url", s.Url(fmt::format("/files/{}/{}", file.substr(0, file.size() - 4),
                                        PercentEncode(image.value("file_name", "image.png"))))},
              {"name", image.value("name", "")},
              {"id", image.value("id", 0)}};
}

void Handlers::Users(Server& s) {
  Add(s, "POST", "/api/users/signup", false, Signup);
  Add(s, "POST", "/api/users/activate", false, Activate);
  Add(s, "POST", "/api/users/resend-activation-otp", false, ResendActivation);
  Add(s, "POST", "/api/users/request-password-reset", false, RequestReset);
  Add(s, "POST", "/api/users/reset-password", false, ResetPassword);
  Add(s, "GET", "/api/users/me", true, Me);
  Add(s, "POST", "/api/users/images", true, UploadImage);
  Add(s, "GET", "/api/users/images", true, ListImages);
  Add(s, "GET", R"(/api/users/images/([0-9]+))", true, GetImage);
  Add(s, "DELETE", R"(/api/users/images/([0-9]+))", true, DeleteImage);
  Add(s, "GET", "/api/versions/latest", false, LatestVersions);
}

}  // namespace standin
