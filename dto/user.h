// Users and their account flows, the image library, the program versions
// and the server's error answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "dto/json.h"

namespace dto {

struct UserDto {
  std::optional<uint64_t> BelongsTo;
  std::string Email;
  std::string FirstName;
  std::string LastName;
  uint64_t ID = 0;
  friend bool operator==(const UserDto&, const UserDto&) = default;
};

struct SignupDto {
  std::string Email;
  std::string Password;
  std::string FirstName;
  std::string LastName;
  friend bool operator==(const SignupDto&, const SignupDto&) = default;
};

struct ActivateUserDto {
  std::string Email;
  std::string Code;
  friend bool operator==(const ActivateUserDto&, const ActivateUserDto&) = default;
};

struct ResetPasswordDto {
  std::string Email;
  std::string Code;
  std::string Password;
  friend bool operator==(const ResetPasswordDto&, const ResetPasswordDto&) = default;
};

struct ErrorDto {
  Json Details;  // free-form object
  std::string Message;
  friend bool operator==(const ErrorDto&, const ErrorDto&) = default;
};

struct UserImageDto {
  std::string URL;
  std::string Name;
  uint64_t ID = 0;
  friend bool operator==(const UserImageDto&, const UserImageDto&) = default;
};

struct GetUserImagesDto {
  std::string Name;
  int64_t Page = 0;
  int64_t PageSize = 0;
  friend bool operator==(const GetUserImagesDto&, const GetUserImagesDto&) = default;
};

struct PaginatedUserImagesDto {
  std::vector<UserImageDto> Rows;
  int64_t Page = 0;
  int64_t PageSize = 0;
  int64_t TotalPages = 0;
  int64_t TotalRows = 0;
  friend bool operator==(const PaginatedUserImagesDto&, const PaginatedUserImagesDto&) = default;
};

struct CreateUserImageDto {
  std::string Name;       // name in the library
  std::string ImagePath;  // local file
  friend bool operator==(const CreateUserImageDto&, const CreateUserImageDto&) = default;
};

struct VersionBodyDTO {
  uint64_t ID = 0;
  std::string Version;  // dotted numbers, "1.0.9"
  std::string DownloadURL;
  std::string Status;
  std::string ReleaseNotes;  // Markdown
  friend bool operator==(const VersionBodyDTO&, const VersionBodyDTO&) = default;
};

struct GetLatestVersionResponseBody {
  std::optional<VersionBodyDTO> AppVersion;
  std::optional<VersionBodyDTO> UpdaterVersion;
  friend bool operator==(const GetLatestVersionResponseBody&, const GetLatestVersionResponseBody&) = default;
};

DTO_DECLARE_JSON(UserDto)
DTO_DECLARE_JSON(SignupDto)
DTO_DECLARE_JSON(ActivateUserDto)
DTO_DECLARE_JSON(ResetPasswordDto)
DTO_DECLARE_JSON(ErrorDto)
DTO_DECLARE_JSON(UserImageDto)
DTO_DECLARE_JSON(GetUserImagesDto)
DTO_DECLARE_JSON(PaginatedUserImagesDto)
DTO_DECLARE_JSON(CreateUserImageDto)
DTO_DECLARE_JSON(VersionBodyDTO)
DTO_DECLARE_JSON(GetLatestVersionResponseBody)

}  // namespace dto
