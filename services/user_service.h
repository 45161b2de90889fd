// The signed-in user's record and the account flows (bound as "UserService").
//
// The current user is one record for the whole process, loaded once after a
// sign-in (or by the first GetCurrentUser) and dropped by a sign-out. Its
// log lines go to the process's default logger, not the workbench logger.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "dto/user.h"
#include "internal/utils/logger.h"
#include "sdk/client.h"
#include "services/ui_context_slot.h"

namespace services {

struct UserServiceOptions {
  // Where "Current user" and the like go; default: utils::DefaultLogger().
  std::optional<internal::utils::Logger> logger;
  // The API client; default: sdk::GetClient() at each call.
  std::function<std::shared_ptr<sdk::Client>()> client;
};

class UserService {
 public:
  explicit UserService(UserServiceOptions options = {});

  // Stores the UI context.
  void SetContext(webview::UiContext& ctx) { ctx_.Set(ctx); }
  webview::UiContext* Context() const { return ctx_.Get(); }

  // The current user, loaded when none is held; none when it cannot be
  // loaded (the failure is logged, never returned).
  std::optional<dto::UserDto> GetCurrentUser();
  base::Status ActivateUser(const dto::ActivateUserDto& request);
  base::Status ResendActivationOtp(const std::string& email);
  base::Status RequestPasswordReset(const std::string& email);
  base::Status ResetPassword(const dto::ResetPasswordDto& request);

  // Loads the current user from the server unless one is held.
  base::Status ensureCurrentUser();

  // Forgets the current user (sign-out).
  static void DropCurrentUser();
  // The record held now, without asking the server.
  static std::optional<dto::UserDto> HeldUser();

 private:
  std::shared_ptr<sdk::Client> client() const;
  const internal::utils::Logger& logger() const;

  UserServiceOptions options_;
  UiContextSlot ctx_;
};

}  // namespace services
