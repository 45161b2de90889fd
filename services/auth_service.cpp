#include "services/auth_service.h"

namespace services {

AuthService::AuthService() : logger_(utils::GetLogger().With("service", "AuthService")) {}

AuthService* NewAuthService() { return new AuthService(); }

}  // namespace services
