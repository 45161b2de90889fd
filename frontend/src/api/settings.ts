// The bound operations of the block settings forms: settings validation, the
// user's image library and the open-file dialog for an image, typed over the
// generated client.
import * as G from "@generated/bridge";

// The program's answer to a settings check: `hasError` and, when it is true,
// either one message per failing field (nested maps for nested records) or
// the decoder's text under `error`.
export interface BlockValidationResult {
  hasError: boolean;
  error?: string;
  [field: string]: unknown;
}

export interface UserImageDto {
  id: number;
  name: string;
  url: string;
}

export interface GetUserImagesDto {
  page: number;
  page_size: number;
  name: string;
}

export interface PaginatedUserImagesDto {
  rows: UserImageDto[] | null;
  page: number;
  page_size: number;
  total_pages: number;
  total_rows: number;
}

export interface CreateUserImageDto {
  name: string;
  image_path: string;
}

// The chosen file's full path and its bytes in standard base64.
export interface SelectImageResponse {
  Filename: string;
  Base64Image: string;
}

export const SettingsService = {
  ValidateMacroBlock: (blockType: string, settings: Record<string, unknown>): Promise<BlockValidationResult> =>
    G.MacroService.ValidateMacroBlock(blockType, settings) as Promise<BlockValidationResult>,
};

export const UserImageService = {
  ListUserImages: (dto: GetUserImagesDto): Promise<PaginatedUserImagesDto> =>
    G.UserImageService.ListUserImages(dto) as Promise<PaginatedUserImagesDto>,
  GetUserImageById: (id: number): Promise<UserImageDto> => G.UserImageService.GetUserImageById(id) as Promise<UserImageDto>,
  UploadImageToLibrary: (dto: CreateUserImageDto): Promise<UserImageDto> =>
    G.UserImageService.UploadImageToLibrary(dto) as Promise<UserImageDto>,
};

export const Helpers = {
  SelectImage: (): Promise<SelectImageResponse> => G.Helpers.SelectImage() as Promise<SelectImageResponse>,
};
