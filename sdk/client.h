// The workbench's one client of the maker's REST API. It keeps the signed-in
// user's tokens, builds request addresses, sends JSON requests with the
// common headers, decodes JSON answers, and handles an expired sign-in: an
// answer 401 either asks the user to activate the account or refreshes the
// access token once at the identity provider and repeats the request.
//
// Bound operations run on many threads at once, so the tokens sit under one
// lock and each request works on its own copy. Refreshes are serialised:
// a request whose token was replaced while it was out (by another request's
// refresh or a new sign-in) repeats with the new token instead of
// refreshing again, so one failed refresh after another succeeded cannot
// sign the user out.
//
// Every exchange has a connect time-out and a stall time-out (no byte moved
// for a while) but no overall one: a slow answer may take as long as it
// keeps moving, a dead peer cannot hold a caller (and the locks it holds)
// for ever.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "base/http.h"
#include "base/json.h"
#include "dto/dto.h"
#include "internal/platform/webview/ui_context.h"
#include "internal/utils/logger.h"
#include "sdk/form.h"

namespace sdk {

class Client;
struct ClientOptions;
std::shared_ptr<Client> NewClient(std::string base_url, webview::UiContext* ctx, ClientOptions options);

using Json = nlohmann::ordered_json;
using Logger = internal::utils::Logger;
using TimePoint = std::chrono::system_clock::time_point;

inline constexpr std::chrono::milliseconds kConnectTimeout{10'000};
// Long enough for the server's slowest answers (a chat reply is written
// while the request waits), short enough that a dead peer lets go.
inline constexpr std::chrono::milliseconds kStallTimeout{120'000};
// Far above any answer of the API; a runaway peer cannot fill memory.
inline constexpr uint64_t kMaxAnswerBytes = 64ull << 20;

// The events the client sends to the UI, both without payload.
inline constexpr std::string_view kEventLogout = "auth:logout";
inline constexpr std::string_view kEventPromptActivationOtp = "auth:prompt-activation-otp";

struct RequestOptions {
  std::string Path;  // starts with "/"
  std::optional<sdk::Query> Query;
};

// The answer record of a request that has none.
struct NoBody {};

template <typename T = NoBody>
struct RequestResponse {
  int StatusCode = 0;
  T ParsedBody{};
  std::string RawBody;
};

// What the start hook takes from the settings, plus what tests inject.
struct ClientOptions {
  bool Debug = false;            // plain HTTP and request details in the debug log
  std::string Version;           // for the user agent; empty: the build's program version
  std::string CognitoDomain;     // host of the identity provider's token endpoint
  std::string CognitoClientId;   // the app client of every identity-provider call
  Logger WorkbenchLogger;        // the client logs through a sub-logger of it
  Logger DefaultLogger;          // the process's default logger (the upload's last line)
  std::string CaFile;            // PEM certificates to trust as well; empty: the system's
  std::chrono::milliseconds ConnectTimeout = kConnectTimeout;
  std::chrono::milliseconds StallTimeout = kStallTimeout;
  std::function<TimePoint()> Clock;  // expiry times; default: the system clock
};

class Client {
 public:
  Client(std::string base_url, webview::UiContext* ctx, ClientOptions options);
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // "https"; "http" when Debug is set.
  const std::string& Scheme() const { return scheme_; }
  // Host (and port) of the API, without scheme.
  const std::string& BaseUrl() const { return base_url_; }
  std::string AccessToken() const;
  std::string RefreshToken() const;
  std::string IdToken() const;
  TimePoint ExpiresAt() const;
  const std::string& UserAgent() const { return user_agent_; }

  void SetAccessToken(std::string token);
  void SetRefreshToken(std::string token);
  void SetIdToken(std::string token);
  void SetExpiresAt(TimePoint when);

  // Empties every token and the expiry time, then emits "auth:logout".
  void Logout();
  // A new access token from the refresh token; on failure the user is
  // signed out ("auth:logout").
  base::Status RefreshOwnToken();
  // The identity provider's refresh grant (always over HTTPS).
  base::Result<dto::CognitoAuthResult> MakRefreshTokensRequest(const std::string& refresh_token) const;

  // Scheme, "://", host, path and, with a query, "?" and its form encoding.
  std::string GetRequestURL(const RequestOptions& options) const;

  // The client's connect and stall time-outs, trust and size cap on an
  // identity-provider request, which goes out through a client of its own.
  void PrepareOutsideRequest(base::HttpRequest& request) const;

  // ---- Device groups and devices. Identifiers are decimal texts.
  base::Result<dto::EmulatorDevice> MakeCreateEmulatorDeviceReq(const dto::CreateEmulatorDeviceRequest& request);
  base::Status MakeDeleteEmulatorDeviceReq(const std::string& id);
  base::Result<dto::EmulatorDevice> MakeUpdateEmulatorDeviceReq(const std::string& id,
                                                                const dto::UpdateEmulatorDeviceRequest& request);
  base::Result<dto::EmulatorGroup> MakeCreateEmulatorGroupReq(const dto::CreateEmulatorGroupRequest& request);
  base::Result<dto::PaginatedEmulatorGroupsDto> MakeListEmulatorGroupsReq(const dto::GetEmulatorGroupsDto& filter);
  base::Result<dto::EmulatorGroup> MakeGetEmulatorGroupReq(const std::string& id);
  base::Status MakeDeleteEmulatorGroupReq(const std::string& id);
  base::Result<dto::EmulatorGroup> MakeUpdateEmulatorGroupReq(const std::string& id,
                                                              const dto::UpdateEmulatorGroupRequest& request);

  // ---- Macros and subroutines.
  base::Result<dto::Macro> MakeCreateMacroReq(const dto::CreateMacroRequest& request);
  base::Result<dto::ChatWithMacroResponse> MakeChatRequest(const dto::ChatWithMacroRequest& request);
  base::Result<dto::Macro> MakeGetMacroReq(uint32_t id);
  base::Result<dto::Macro> MakeUpdateMacroReq(uint32_t id, const std::string& name, const std::string& description,
                                              const Json& blocks);
  base::Status MakeDeleteMacroReq(uint32_t id);
  base::Result<dto::PaginatedMacrosDto> MakeListMacrosReq(const dto::GetMacrosDto& filter);
  base::Result<dto::MacroExecution> MakeGetMacroExecutionReq(uint32_t id);
  base::Result<std::vector<dto::MacroCategoryDto>> MakeListMacroCategoriesReq();
  base::Result<dto::SubRoutine> MakeCreateSubroutineReq(const dto::CreateSubroutineRequest& request);
  base::Result<dto::SubRoutine> MakeRenameSubroutineReq(uint64_t id, const std::string& name);
  base::Status MakeDeleteSubroutineReq(uint64_t id);

  // ---- Marketplace.
  base::Result<dto::PaginatedMarketplaceItems> MakeListMarketplaceItemsReq(const dto::GetMarketplaceItemsDto& filter);
  base::Result<dto::DetailedMarketplaceItemInformation> MakeGetMarketplaceItemReq(uint32_t id);
  base::Result<dto::MarketplaceItem> MakePublishMacroReq(const dto::PublishMacroDTO& request);
  base::Result<dto::MarketplaceItem> MakeUpdatePublishedMacroReq(const dto::UpdatePublishedMacroDTO& request);
  base::Result<dto::MarketplaceDownloadOperationBody> MakeDownloadMacroReq(const dto::DownloadMacroDTO& request);
  base::Result<dto::MarketplaceDownloadOperationBody> MakeUpdateMacroVersionReq(
      const dto::UpdateMacroVersionDTO& request);
  base::Status MakeUnpublishMacroReq(uint32_t id);
  base::Result<dto::PaginatedMarketplaceItems> MakeListVersionsReq(uint32_t listing_id,
                                                                   const dto::VersionFilter& filter);
  base::Result<dto::MarketplaceVersion> MakeGetVersionReq(uint32_t id);
  base::Result<dto::MarketplaceVersion> MakeDeprecateVersionReq(const dto::DeprecateVersionDTO& request);

  // ---- Image library.
  // A multipart upload: the file part "image" (the file's bytes under its
  // name), then the field "name" (the name in the library).
  base::Result<dto::UserImageDto> MakeUploadImageToLibraryReq(const std::string& file_content,
                                                              const std::string& file_name, const std::string& name);
  base::Result<dto::PaginatedUserImagesDto> MakeGetUserImagesRequest(const dto::GetUserImagesDto& filter);
  base::Result<dto::UserImageDto> MakeGetUserImageByIdRequest(uint64_t id);
  base::Status MakeDeleteUserImageByIdRequest(uint64_t id);

  // ---- Users and versions.
  base::Result<dto::UserDto> MakeGetCurrentUserReq();
  base::Status MakeActivateUserReq(const dto::ActivateUserDto& request);
  base::Status MakeSignupReq(const dto::SignupDto& request);
  base::Status MakeResendActivationOtpReq(const std::string& email);
  base::Status MakeRequestPasswordResetReq(const std::string& email);
  base::Status MakeResetPasswordReq(const dto::ResetPasswordDto& request);
  base::Result<dto::GetLatestVersionResponseBody> MakeGetCurrentAppVersionRequest();

 private:
  friend std::shared_ptr<Client> NewClient(std::string base_url, webview::UiContext* ctx, ClientOptions options);

  // One REST call as the builders describe it.
  struct Call {
    Call(std::string method, std::string path, std::optional<sdk::Query> query = std::nullopt,
         std::optional<Json> body = std::nullopt, bool secret_body = false)
        : Method(std::move(method)),
          Path(std::move(path)),
          Query(std::move(query)),
          Body(std::move(body)),
          SecretBody(secret_body) {}
    std::string Method;
    std::string Path;
    std::optional<sdk::Query> Query;
    std::optional<Json> Body;  // none: the body is the text null
    // The body carries a password or a one-time code: never logged.
    bool SecretBody = false;
  };
  // Reads the answer into the caller's record; empty: no answer record.
  using AnswerReader = std::function<base::Status(const base::json::Node&)>;

  // The token set a request works with, and which version of it that is.
  struct TokenCopy {
    std::string AccessToken;
    uint64_t Generation = 0;
  };

  TokenCopy CopyToken() const;
  void Emit(std::string_view event) const;

  void setHeaders(base::HttpRequest& request, const std::string& access_token) const;
  base::HttpRequest BaseRequest() const;
  // One exchange, no retry. `body_started` tells whether a failure came
  // while the answer's body was being read.
  base::Result<base::HttpResponse> makeHttpRequest(const Call& call, const std::string& request_id,
                                                   const std::string& access_token, bool* body_started);
  base::Result<RequestResponse<NoBody>> makeRequestWithRetry(bool is_repeat, const Call& call,
                                                             const AnswerReader& answer);
  // The 401 algorithm: Ok means "repeat the request once".
  base::Status OnUnauthorized(bool is_repeat, const std::string& body, const std::string& path, int status,
                              uint64_t generation);
  // Refreshes unless the tokens changed since `generation` (then, or when
  // they change while the refresh is out, `*superseded` is set and the
  // outcome is dropped). Called under refresh_mu_.
  base::Status RefreshLocked(uint64_t generation, bool* superseded);
  // Refuses to put a token on plain HTTP to a host that is not loopback.
  base::Status CheckTransport(const std::string& access_token) const;

  template <typename T>
  base::Result<RequestResponse<T>> Send(const Call& call) {
    RequestResponse<T> out;
    AnswerReader reader;
    if constexpr (!std::is_same_v<T, NoBody>) {
      reader = [&out](const base::json::Node& node) { return ReadJson(node, &out.ParsedBody); };
    }
    auto raw = makeRequestWithRetry(false, call, reader);
    if (!raw) return base::Fail(std::move(raw.error()));
    out.StatusCode = raw->StatusCode;
    out.RawBody = std::move(raw->RawBody);
    return out;
  }

  const std::string base_url_;
  const std::string scheme_;
  webview::UiContext* const ctx_;
  const ClientOptions options_;
  const Logger logger_;
  const std::string user_agent_;
  const bool plain_remote_;  // plain HTTP to a host that is not loopback

  mutable std::mutex mu_;  // the token fields
  std::string access_token_;
  std::string refresh_token_;
  std::string id_token_;
  TimePoint expires_at_{};
  uint64_t generation_ = 0;  // bumped by every change of the tokens

  std::mutex refresh_mu_;  // one refresh at a time
};

// Scheme by `Debug`, the sub-logger with "service" = "ApiClient", the user
// agent "Vorsk/<version>/windows"; logs "Initialized API client".
std::shared_ptr<Client> NewClient(std::string base_url, webview::UiContext* ctx, ClientOptions options);

// The one client the start hook creates and every service uses; null before.
std::shared_ptr<Client> GetClient();
void SetClient(std::shared_ptr<Client> client);

// `now` plus a token lifetime the identity provider sent, kept within what
// the clock type holds however large the number.
TimePoint ExpiryAfter(TimePoint now, int64_t seconds);

// "localhost", an address in 127.0.0.0/8 or "::1", with or without a port.
bool IsLoopbackHost(std::string_view host);

}  // namespace sdk
