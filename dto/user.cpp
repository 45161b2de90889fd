#include "dto/user.h"

#include "dto/codec.h"

namespace dto {

DTO_VISIT(UserDto) {
  v("belongs_to", x.BelongsTo);
  v("email", x.Email);
  v("first_name", x.FirstName);
  v("last_name", x.LastName);
  v("id", x.ID);
}

DTO_VISIT(SignupDto) {
  v("email", x.Email);
  v("password", x.Password);
  v("first_name", x.FirstName);
  v("last_name", x.LastName);
}

DTO_VISIT(ActivateUserDto) {
  v("email", x.Email);
  v("code", x.Code);
}

DTO_VISIT(ResetPasswordDto) {
  v("email", x.Email);
  v("code", x.Code);
  v("password", x.Password);
}

DTO_VISIT(ErrorDto) {
  v("details", x.Details);
  v("message", x.Message);
}

DTO_VISIT(UserImageDto) {
  v("url", x.URL);
  v("name", x.Name);
  v("id", x.ID);
}

DTO_VISIT(GetUserImagesDto) {
  v("name", x.Name);
  v("page", x.Page);
  v("page_size", x.PageSize);
}

DTO_VISIT(PaginatedUserImagesDto) {
  v("rows", x.Rows);
  v("page", x.Page);
  v("page_size", x.PageSize);
  v("total_pages", x.TotalPages);
  v("total_rows", x.TotalRows);
}

DTO_VISIT(CreateUserImageDto) {
  v("name", x.Name);
  v("image_path", x.ImagePath);
}

DTO_VISIT(VersionBodyDTO) {
  v("id", x.ID);
  v("version", x.Version);
  v("download_url", x.DownloadURL);
  v("status", x.Status);
  v("release_notes", x.ReleaseNotes);
}

DTO_VISIT(GetLatestVersionResponseBody) {
  v("app_version", x.AppVersion);
  v("updater_version", x.UpdaterVersion);
}

DTO_DEFINE_JSON(UserDto)
DTO_DEFINE_JSON(SignupDto)
DTO_DEFINE_JSON(ActivateUserDto)
DTO_DEFINE_JSON(ResetPasswordDto)
DTO_DEFINE_JSON(ErrorDto)
DTO_DEFINE_JSON(UserImageDto)
DTO_DEFINE_JSON(GetUserImagesDto)
DTO_DEFINE_JSON(PaginatedUserImagesDto)
DTO_DEFINE_JSON(CreateUserImageDto)
DTO_DEFINE_JSON(VersionBodyDTO)
DTO_DEFINE_JSON(GetLatestVersionResponseBody)

}  // namespace dto
