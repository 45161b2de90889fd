// The identity provider's records: the password sign-in request and answer
// (its keys in upper camel case) and the token endpoint's answer (snake
// case), which both the code exchange and the token refresh receive.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto {

struct CognitoAuthParameters {
  std::string USERNAME;
  std::string PASSWORD;
  friend bool operator==(const CognitoAuthParameters&, const CognitoAuthParameters&) = default;
};

struct CognitoLoginRequest {
  CognitoAuthParameters AuthParameters;
  std::string ClientId;
  std::string AuthFlow;  // "USER_PASSWORD_AUTH"
  friend bool operator==(const CognitoLoginRequest&, const CognitoLoginRequest&) = default;
};

struct CognitoResultPascalCase {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  std::string IdToken;
  int64_t ExpiresIn = 0;  // seconds
  friend bool operator==(const CognitoResultPascalCase&, const CognitoResultPascalCase&) = default;
};

struct CognitoAuthTokenResponse {
  CognitoResultPascalCase AuthenticationResult;
  friend bool operator==(const CognitoAuthTokenResponse&, const CognitoAuthTokenResponse&) = default;
};

struct CognitoAuthResult {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  std::string IdToken;
  int64_t ExpiresIn = 0;  // seconds
  friend bool operator==(const CognitoAuthResult&, const CognitoAuthResult&) = default;
};

DTO_DECLARE_JSON(CognitoAuthParameters)
DTO_DECLARE_JSON(CognitoLoginRequest)
DTO_DECLARE_JSON(CognitoResultPascalCase)
DTO_DECLARE_JSON(CognitoAuthTokenResponse)
DTO_DECLARE_JSON(CognitoAuthResult)

}  // namespace dto
