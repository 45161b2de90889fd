#include "dto/cognito.h"

#include "dto/codec.h"

namespace dto {

DTO_VISIT(CognitoAuthParameters) {
  v("USERNAME", x.USERNAME);
  v("PASSWORD", x.PASSWORD);
}

DTO_VISIT(CognitoLoginRequest) {
  v("AuthParameters", x.AuthParameters);
  v("ClientId", x.ClientId);
  v("AuthFlow", x.AuthFlow);
}

DTO_VISIT(CognitoResultPascalCase) {
  v("AccessToken", x.AccessToken);
  v("RefreshToken", x.RefreshToken);
  v("TokenType", x.TokenType);
  v("IdToken", x.IdToken);
  v("ExpiresIn", x.ExpiresIn);
}

DTO_VISIT(CognitoAuthTokenResponse) { v("AuthenticationResult", x.AuthenticationResult); }

DTO_VISIT(CognitoAuthResult) {
  v("access_token", x.AccessToken);
  v("refresh_token", x.RefreshToken);
  v("token_type", x.TokenType);
  v("id_token", x.IdToken);
  v("expires_in", x.ExpiresIn);
}

DTO_DEFINE_JSON(CognitoAuthParameters)
DTO_DEFINE_JSON(CognitoLoginRequest)
DTO_DEFINE_JSON(CognitoResultPascalCase)
DTO_DEFINE_JSON(CognitoAuthTokenResponse)
DTO_DEFINE_JSON(CognitoAuthResult)

}  // namespace dto
