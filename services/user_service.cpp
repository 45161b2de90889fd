#include "services/user_service.h"

#include <cstdint>
#include <mutex>
#include <utility>

#include "utils/logger.h"

namespace services {
namespace {

// The process's one current user. `generation` moves on every drop, so a
// load that was out while the user signed out does not bring the old
// record back.
struct CurrentUser {
  std::mutex mu;
  std::optional<dto::UserDto> user;
  uint64_t generation = 0;
};

CurrentUser& Current() {
  static CurrentUser* current = new CurrentUser();
  return *current;
}

}  // namespace

UserService::UserService(UserServiceOptions options) : options_(std::move(options)) {}

std::shared_ptr<sdk::Client> UserService::client() const {
  return options_.client ? options_.client() : sdk::GetClient();
}

const internal::utils::Logger& UserService::logger() const {
  return options_.logger ? *options_.logger : utils::DefaultLogger();
}

void UserService::DropCurrentUser() {
  auto& c = Current();
  std::lock_guard lock(c.mu);
  c.user.reset();
  ++c.generation;
}

std::optional<dto::UserDto> UserService::HeldUser() {
  auto& c = Current();
  std::lock_guard lock(c.mu);
  return c.user;
}

base::Status UserService::ensureCurrentUser() {
  auto& c = Current();
  uint64_t generation;
  {
    std::lock_guard lock(c.mu);
    if (c.user) return base::Ok();
    generation = c.generation;
  }
  auto api = client();
  if (!api) {
    base::Error err("the API client is not set up");
    logger().Error("Failed to retrieve current user", {utils::Err(err)});
    return base::Fail(std::move(err));
  }
  auto user = api->MakeGetCurrentUserReq();
  if (!user) {
    logger().Error("Failed to retrieve current user", {utils::Err(user.error())});
    return base::Fail(std::move(user.error()));
  }
  logger().Debug("Current user", {{"currentUser", dto::EncodeJson(*user)}});
  std::lock_guard lock(c.mu);
  if (c.generation == generation && !c.user) c.user = std::move(*user);
  return base::Ok();
}

std::optional<dto::UserDto> UserService::GetCurrentUser() {
  if (auto st = ensureCurrentUser(); !st) {
    logger().Error("Failed to ensure current user", {utils::Err(st.error())});
    return std::nullopt;
  }
  auto user = HeldUser();
  // Signed out between the load and here.
  if (!user) return std::nullopt;
  logger().Info("Returning current user", {{"id", user->ID}, {"email", user->Email}});
  return user;
}

namespace {
base::Status NoClient() { return base::Fail("the API client is not set up"); }
}  // namespace

base::Status UserService::ActivateUser(const dto::ActivateUserDto& request) {
  auto api = client();
  return api ? api->MakeActivateUserReq(request) : NoClient();
}

base::Status UserService::ResendActivationOtp(const std::string& email) {
  auto api = client();
  return api ? api->MakeResendActivationOtpReq(email) : NoClient();
}

base::Status UserService::RequestPasswordReset(const std::string& email) {
  auto api = client();
  return api ? api->MakeRequestPasswordResetReq(email) : NoClient();
}

base::Status UserService::ResetPassword(const dto::ResetPasswordDto& request) {
  auto api = client();
  return api ? api->MakeResetPasswordReq(request) : NoClient();
}

}  // namespace services
