// One request builder per endpoint of the server's API: method, path,
// query, body, the answer record, and which statuses count as success.
// A refusal is an error whose text is the answer body as it came (or the
// builder's fixed text); the answer is decoded before the status is judged.
#include <fmt/format.h>

#include <initializer_list>
#include <string>

#include "sdk/client.h"
#include "sdk/log_safety.h"

namespace sdk {

namespace {

using base::json::Node;
using internal::utils::Err;

base::Status Judge(int status, std::initializer_list<int> success, const std::string& refusal) {
  for (int s : success) {
    if (s == status) return base::Ok();
  }
  return base::Fail(refusal);
}

// Identifiers that callers pass as text go into the path only when they are
// decimal numbers: "1/../users/me" must not reach another endpoint.
base::Status CheckDecimal(const std::string& id) {
  bool decimal = !id.empty() && id.find_first_not_of("0123456789") == std::string::npos;
  if (decimal) return base::Ok();
  return base::Fail(base::Errorf("invalid identifier {:?}: not a decimal number", id));
}

std::string Decimal(int64_t n) { return fmt::format("{}", n); }

// Answers that only these builders read.
struct CategoriesAnswer {
  std::vector<dto::MacroCategoryDto> Categories;
};
base::Status ReadJson(const Node& node, CategoriesAnswer* out) {
  base::json::RecordReader r("CategoriesAnswer");
  r.Custom("categories", [out](const Node& n) {
    return base::json::ReadList(n, "CategoriesAnswer.categories", &out->Categories,
                                [](const Node& item, dto::MacroCategoryDto* c) { return dto::ReadJson(item, c); });
  });
  return r.Read(node);
}

struct TimesSentAnswer {
  int64_t TimesSent = 0;
};
base::Status ReadJson(const Node& node, TimesSentAnswer* out) {
  base::json::RecordReader r("TimesSentAnswer");
  r.Custom("timesSent", [out](const Node& n) -> base::Status {
    if (n.IsNull()) return base::Ok();
    return dto::ReadInt(n, "TimesSentAnswer.timesSent", &out->TimesSent);
  });
  return r.Read(node);
}

struct MessageAnswer {
  std::string Message;
};
base::Status ReadJson(const Node& node, MessageAnswer* out) {
  base::json::RecordReader r("MessageAnswer");
  r.Text("message", &out->Message);
  return r.Read(node);
}

Json EmailBody(const std::string& email) { return Json{{"email", email}}; }

}  // namespace

// Generic call shapes.
#define SDK_SEND(T, ...)                      \
  auto response = Send<T>(Call{__VA_ARGS__}); \
  if (!response) return base::Fail(std::move(response.error()))

#define SDK_JUDGE(...)                                                                      \
  if (auto judged = Judge(response->StatusCode, {__VA_ARGS__}, response->RawBody); !judged) \
  return base::Fail(std::move(judged.error()))

// ---- Device groups and devices.

base::Result<dto::EmulatorDevice> Client::MakeCreateEmulatorDeviceReq(const dto::CreateEmulatorDeviceRequest& request) {
  SDK_SEND(dto::EmulatorDevice, "POST", "/api/emulator/devices/", std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200, 201);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeDeleteEmulatorDeviceReq(const std::string& id) {
  if (auto ok = CheckDecimal(id); !ok) return ok;
  SDK_SEND(dto::EmulatorDevice, "DELETE", "/api/emulator/devices/" + id);
  SDK_JUDGE(200);
  return base::Ok();
}

base::Result<dto::EmulatorDevice> Client::MakeUpdateEmulatorDeviceReq(const std::string& id,
                                                                      const dto::UpdateEmulatorDeviceRequest& request) {
  if (auto ok = CheckDecimal(id); !ok) return base::Fail(std::move(ok.error()));
  SDK_SEND(dto::EmulatorDevice, "PUT", "/api/emulator/devices/" + id, std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::EmulatorGroup> Client::MakeCreateEmulatorGroupReq(const dto::CreateEmulatorGroupRequest& request) {
  SDK_SEND(dto::EmulatorGroup, "POST", "/api/emulator/groups/", std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200, 201);
  return std::move(response->ParsedBody);
}

base::Result<dto::PaginatedEmulatorGroupsDto> Client::MakeListEmulatorGroupsReq(
    const dto::GetEmulatorGroupsDto& filter) {
  Query query{{"page", {Decimal(filter.Page)}},
              {"page_size", {Decimal(filter.PageSize)}},
              {"name", {filter.Name}},
              {"description", {filter.Description}},
              {"sort", {filter.Sort}}};
  SDK_SEND(dto::PaginatedEmulatorGroupsDto, "GET", "/api/emulator/groups/", std::move(query));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::EmulatorGroup> Client::MakeGetEmulatorGroupReq(const std::string& id) {
  if (auto ok = CheckDecimal(id); !ok) return base::Fail(std::move(ok.error()));
  SDK_SEND(dto::EmulatorGroup, "GET", "/api/emulator/groups/" + id);
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeDeleteEmulatorGroupReq(const std::string& id) {
  if (auto ok = CheckDecimal(id); !ok) return ok;
  SDK_SEND(dto::EmulatorGroup, "DELETE", "/api/emulator/groups/" + id);
  SDK_JUDGE(200);
  return base::Ok();
}

base::Result<dto::EmulatorGroup> Client::MakeUpdateEmulatorGroupReq(const std::string& id,
                                                                    const dto::UpdateEmulatorGroupRequest& request) {
  if (auto ok = CheckDecimal(id); !ok) return base::Fail(std::move(ok.error()));
  SDK_SEND(dto::EmulatorGroup, "PUT", "/api/emulator/groups/" + id, std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

// ---- Macros and subroutines.

base::Result<dto::Macro> Client::MakeCreateMacroReq(const dto::CreateMacroRequest& request) {
  SDK_SEND(dto::Macro, "POST", "/api/macros/", std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200, 201);
  return std::move(response->ParsedBody);
}

base::Result<dto::ChatWithMacroResponse> Client::MakeChatRequest(const dto::ChatWithMacroRequest& request) {
  SDK_SEND(dto::ChatWithMacroResponse, "POST", "/api/macros/chat", std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::Macro> Client::MakeGetMacroReq(uint32_t id) {
  SDK_SEND(dto::Macro, "GET", "/api/macros/" + Decimal(id));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::Macro> Client::MakeUpdateMacroReq(uint32_t id, const std::string& name,
                                                    const std::string& description, const Json& blocks) {
  dto::UpdateMacroRequest request{blocks, name, description};
  SDK_SEND(dto::Macro, "PUT", "/api/macros/" + Decimal(id), std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeDeleteMacroReq(uint32_t id) {
  SDK_SEND(NoBody, "DELETE", "/api/macros/" + Decimal(id));
  SDK_JUDGE(200);
  return base::Ok();
}

base::Result<dto::PaginatedMacrosDto> Client::MakeListMacrosReq(const dto::GetMacrosDto& filter) {
  Query query{{"page", {Decimal(filter.Page)}},
              {"page_size", {Decimal(filter.PageSize)}},
              {"name", {filter.Name}},
              {"description", {filter.Description}},
              {"sort", {filter.Sort}}};
  SDK_SEND(dto::PaginatedMacrosDto, "GET", "/api/macros/", std::move(query));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MacroExecution> Client::MakeGetMacroExecutionReq(uint32_t id) {
  SDK_SEND(dto::MacroExecution, "GET", "/api/macros/" + Decimal(id) + "/execute");
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<std::vector<dto::MacroCategoryDto>> Client::MakeListMacroCategoriesReq() {
  SDK_SEND(CategoriesAnswer, "GET", "/api/macros/categories");
  SDK_JUDGE(200);
  return std::move(response->ParsedBody.Categories);
}

base::Result<dto::SubRoutine> Client::MakeCreateSubroutineReq(const dto::CreateSubroutineRequest& request) {
  Json body{{"name", request.Name}, {"description", request.Description}, {"ai_instructions", nullptr}};
  if (request.AIInstructions) body["ai_instructions"] = *request.AIInstructions;
  SDK_SEND(dto::SubRoutine, "POST", "/api/macros/" + Decimal(request.MacroID) + "/subroutines", std::nullopt,
           std::move(body));
  SDK_JUDGE(200, 201);
  return std::move(response->ParsedBody);
}

base::Result<dto::SubRoutine> Client::MakeRenameSubroutineReq(uint64_t id, const std::string& name) {
  SDK_SEND(dto::SubRoutine, "PATCH", "/api/macros/subroutines/" + fmt::format("{}", id) + "/rename", std::nullopt,
           dto::ToJson(dto::RenameSubroutineRequest{name}));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeDeleteSubroutineReq(uint64_t id) {
  SDK_SEND(NoBody, "DELETE", "/api/macros/subroutines/" + fmt::format("{}", id));
  SDK_JUDGE(200, 204);
  return base::Ok();
}

// ---- Marketplace.

base::Result<dto::PaginatedMarketplaceItems> Client::MakeListMarketplaceItemsReq(
    const dto::GetMarketplaceItemsDto& filter) {
  Query query{{"page", {Decimal(filter.Page)}}, {"page_size", {Decimal(filter.PageSize)}}};
  if (!filter.Name.empty()) query["name"] = {filter.Name};
  if (!filter.Sort.empty()) query["sort"] = {filter.Sort};
  if (!filter.CategoryIDStr.empty()) query["category_id_str"] = {filter.CategoryIDStr};
  if (!filter.PublishedBy.empty()) query["published_by"] = {filter.PublishedBy};
  SDK_SEND(dto::PaginatedMarketplaceItems, "GET", "/api/marketplace/", std::move(query));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::DetailedMarketplaceItemInformation> Client::MakeGetMarketplaceItemReq(uint32_t id) {
  SDK_SEND(dto::DetailedMarketplaceItemInformation, "GET", "/api/marketplace/" + Decimal(id));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceItem> Client::MakePublishMacroReq(const dto::PublishMacroDTO& request) {
  SDK_SEND(dto::MarketplaceItem, "POST", "/api/marketplace/publish", std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200, 201);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceItem> Client::MakeUpdatePublishedMacroReq(const dto::UpdatePublishedMacroDTO& request) {
  SDK_SEND(dto::MarketplaceItem, "PUT", "/api/marketplace/" + Decimal(request.ListingID), std::nullopt,
           dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceDownloadOperationBody> Client::MakeDownloadMacroReq(const dto::DownloadMacroDTO& request) {
  SDK_SEND(dto::MarketplaceDownloadOperationBody, "POST", "/api/marketplace/download/", std::nullopt,
           dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceDownloadOperationBody> Client::MakeUpdateMacroVersionReq(
    const dto::UpdateMacroVersionDTO& request) {
  SDK_SEND(dto::MarketplaceDownloadOperationBody, "POST", "/api/marketplace/update/" + Decimal(request.MacroID),
           std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeUnpublishMacroReq(uint32_t id) {
  SDK_SEND(NoBody, "DELETE", "/api/marketplace/" + Decimal(id));
  SDK_JUDGE(200);
  return base::Ok();
}

base::Result<dto::PaginatedMarketplaceItems> Client::MakeListVersionsReq(uint32_t listing_id,
                                                                         const dto::VersionFilter& filter) {
  Query query{{"page", {Decimal(filter.Page)}}, {"page_size", {Decimal(filter.PageSize)}}};
  if (!filter.Sort.empty()) query["sort"] = {filter.Sort};
  SDK_SEND(dto::PaginatedMarketplaceItems, "GET", "/api/marketplace/" + Decimal(listing_id) + "/versions",
           std::move(query));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceVersion> Client::MakeGetVersionReq(uint32_t id) {
  SDK_SEND(dto::MarketplaceVersion, "GET", "/api/marketplace/versions/" + Decimal(id));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::MarketplaceVersion> Client::MakeDeprecateVersionReq(const dto::DeprecateVersionDTO& request) {
  SDK_SEND(dto::MarketplaceVersion, "POST", "/api/marketplace/versions/" + Decimal(request.VersionID) + "/deprecate",
           std::nullopt, dto::ToJson(request));
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

// ---- Image library (the upload lives in upload.cpp).

base::Result<dto::PaginatedUserImagesDto> Client::MakeGetUserImagesRequest(const dto::GetUserImagesDto& filter) {
  Logger log = logger_.With("method", "MakeGetUserImagesRequest");
  Query query{{"page", {Decimal(filter.Page)}}, {"page_size", {Decimal(filter.PageSize)}}, {"name", {filter.Name}}};
  auto response = Send<dto::PaginatedUserImagesDto>(Call{"GET", "/api/users/images", std::move(query)});
  if (!response) {
    log.Error("Error making request", {Err(response.error())});
    return base::Fail(std::move(response.error()));
  }
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Result<dto::UserImageDto> Client::MakeGetUserImageByIdRequest(uint64_t id) {
  Logger log = logger_.With("method", "MakeGetUserImageByIdRequest");
  auto response = Send<dto::UserImageDto>(Call{"GET", "/api/users/images/" + fmt::format("{}", id)});
  if (!response) {
    log.Error("Error making request", {Err(response.error())});
    return base::Fail(std::move(response.error()));
  }
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeDeleteUserImageByIdRequest(uint64_t id) {
  Logger log = logger_.With("method", "MakeDeleteUserImageByIdRequest");
  auto response = Send<NoBody>(Call{"DELETE", "/api/users/images/" + fmt::format("{}", id)});
  if (!response) {
    log.Error("Error making request", {Err(response.error())});
    return base::Fail(std::move(response.error()));
  }
  SDK_JUDGE(204);
  return base::Ok();
}

// ---- Users and versions.

base::Result<dto::UserDto> Client::MakeGetCurrentUserReq() {
  SDK_SEND(dto::UserDto, "GET", "/api/users/me");
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

base::Status Client::MakeActivateUserReq(const dto::ActivateUserDto& request) {
  SDK_SEND(dto::UserDto, "POST", "/api/users/activate", std::nullopt, dto::ToJson(request), true);
  if (response->StatusCode != 200) return base::Fail("failed to activate user");
  return base::Ok();
}

base::Status Client::MakeSignupReq(const dto::SignupDto& request) {
  SDK_SEND(dto::UserDto, "POST", "/api/users/signup", std::nullopt, dto::ToJson(request), true);
  if (response->StatusCode != 200) return base::Fail("failed to signup");
  return base::Ok();
}

base::Status Client::MakeResendActivationOtpReq(const std::string& email) {
  SDK_SEND(TimesSentAnswer, "POST", "/api/users/resend-activation-otp", std::nullopt, EmailBody(email));
  if (response->StatusCode != 200) return base::Fail("failed to resend activation otp");
  return base::Ok();
}

base::Status Client::MakeRequestPasswordResetReq(const std::string& email) {
  SDK_SEND(MessageAnswer, "POST", "/api/users/request-password-reset", std::nullopt, EmailBody(email));
  if (response->StatusCode != 200) return base::Fail("failed to request password reset");
  return base::Ok();
}

base::Status Client::MakeResetPasswordReq(const dto::ResetPasswordDto& request) {
  // No answer record: a refusal that is not JSON still gets this builder's
  // own text rather than a decoding error.
  SDK_SEND(NoBody, "POST", "/api/users/reset-password", std::nullopt, dto::ToJson(request), true);
  if (response->StatusCode == 200) return base::Ok();
  logger_.Info("Reset password refused", {{"response_body", SafeBodyForLog(response->RawBody)}});
  auto parsed = dto::DecodeJson<dto::ErrorDto>(response->RawBody);
  if (!parsed) return base::Fail("failed to reset password");
  logger_.Info("Parsed error", {{"parsedError", SafeBodyForLog(dto::EncodeJson(*parsed))}});
  return base::Fail(parsed->Message);
}

base::Result<dto::GetLatestVersionResponseBody> Client::MakeGetCurrentAppVersionRequest() {
  SDK_SEND(dto::GetLatestVersionResponseBody, "GET", "/api/versions/latest", std::nullopt,
           Json{{"UserAgent", "windows"}});
  SDK_JUDGE(200);
  return std::move(response->ParsedBody);
}

}  // namespace sdk
