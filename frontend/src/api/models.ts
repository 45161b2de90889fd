// The records the pages exchange with the program, as they cross the bridge
// (JSON keys of the server's records; the updater's results under their
// field names).

export interface UserDto {
  id: number;
  email: string;
  first_name: string;
  last_name: string;
  belongs_to: number | null;
}
export interface SignupDto {
  email: string;
  password: string;
  first_name: string;
  last_name: string;
}
export interface ActivateUserDto {
  email: string;
  code: string;
}
export interface ResetPasswordDto {
  email: string;
  code: string;
  password: string;
}

export interface Macro {
  id: number;
  name: string;
  description: string;
  target_device: string;
  category_id: number | null;
  category_name?: string | null;
  macro_type?: string;
  marketplace_id?: number | null;
  is_owned: boolean;
  blocks?: unknown;
}
export interface GetMacrosDto {
  name: string;
  description: string;
  sort: string;
  page: number;
  page_size: number;
}
export interface Paginated<T> {
  rows: T[] | null;
  page: number;
  page_size: number;
  total_pages: number;
  total_rows: number;
}
export type PaginatedMacrosDto = Paginated<Macro>;
export interface MacroCategoryDto {
  id: number;
  name: string;
  description: string;
}
export interface CreateMacroRequest {
  name: string;
  description: string;
  target_device: string;
  ai_instructions: string | null;
  category_id: number | null;
}

export interface TagsWrapper {
  tags: string[] | null;
}
export interface MarketplaceVersion {
  id: number;
  listing_id: number;
  version_number: number;
  change_log: string;
  description: string;
  release_date: string;
  is_deprecated: boolean;
  deprecation_reason?: string;
}
export interface MarketplaceItem {
  id: number;
  name: string;
  description: string;
  owner_id: number;
  owner_name: string;
  category_id: number | null;
  category_name?: string | null;
  current_version: number;
  thumbnail?: string;
  download_count: number;
  tags: TagsWrapper | null;
  target_device: string;
  current_version_data?: MarketplaceVersion | null;
  user_owns_this: boolean;
  user_downloaded_this: boolean;
  update_available: boolean;
  user_version_number?: number;
}
export interface DetailedMarketplaceItemInformation extends MarketplaceItem {
  owner_email: string;
  owner_avatar?: string;
  versions?: MarketplaceVersion[] | null;
  created_at?: string;
  updated_at?: string;
}
export type PaginatedMarketplaceItems = Paginated<MarketplaceItem>;
export interface GetMarketplaceItemsDto {
  name: string;
  CategoryIDStr: string;
  published_by: string;
  sort: string;
  page: number;
  page_size: number;
}
export interface PublishMacroDTO {
  macro_id: number;
  name: string;
  description: string;
  change_log: string;
  tags: string[];
}
export interface UpdatePublishedMacroDTO {
  listing_id: number;
  macro_id: number;
  name: string;
  description: string;
  category_id: number | null;
  tags: string[];
  published: boolean | null;
  change_log: string;
}
export interface DownloadMacroDTO {
  listing_id: number;
}
export interface MarketplaceDownloadOperationBody {
  status: boolean;
  message: string;
}

export interface VersionBodyDTO {
  id: number;
  version: string;
  download_url: string;
  status: string;
  release_notes: string;
}
export interface GetLatestVersionResponseBody {
  app_version: VersionBodyDTO | null;
  updater_version: VersionBodyDTO | null;
}

// The updater's results: `Error` is null on success, an empty object on failure.
export interface UpdaterInfo {
  CurrentVersion: string;
  LatestVersion: string;
  Error: unknown;
  UpdateRequired: boolean;
}
export interface DownloadUpdaterStatus {
  Error: unknown;
  Downloaded: boolean;
  FilePath: string;
  FileHash: string;
}
export interface UpdaterStartResult {
  Error: unknown;
  RequiresManualRestart: boolean;
}
export type UpdateStatus = "idle" | "checking" | "downloading" | "installing" | "complete" | "error";

export interface DownloadProgress {
  percentage: number;
  type: "updater" | "App";
  downloadedSize: string;
  totalSize: string;
}
