// The bound operations the pages call: the client generated from the
// program's own list of bound operations (@generated/bridge), typed here with
// the records of ./models (the program's list gives records as plain JSON).
import * as G from "@generated/bridge";
import type {
  ActivateUserDto,
  CreateMacroRequest,
  DetailedMarketplaceItemInformation,
  DownloadMacroDTO,
  DownloadUpdaterStatus,
  GetLatestVersionResponseBody,
  GetMacrosDto,
  GetMarketplaceItemsDto,
  Macro,
  MacroCategoryDto,
  MarketplaceDownloadOperationBody,
  MarketplaceItem,
  PaginatedMacrosDto,
  PaginatedMarketplaceItems,
  PublishMacroDTO,
  ResetPasswordDto,
  SignupDto,
  UpdatePublishedMacroDTO,
  UpdaterInfo,
  UpdaterStartResult,
  UserDto,
} from "./models";

export const App = {
  GetCurrentVersion: (): Promise<string> => G.App.GetCurrentVersion(),
};

export const VersionManagementService = {
  CheckForUpdates: (): Promise<GetLatestVersionResponseBody> => G.VersionManagementService.CheckForUpdates(),
};

export const UpdaterService = {
  IsUpdating: (): Promise<boolean> => G.UpdaterService.IsUpdating(),
  GetStatus: (): Promise<string> => G.UpdaterService.GetStatus(),
  CheckIfUpdaterRedownloadRequired: (latest: string): Promise<UpdaterInfo> =>
    G.UpdaterService.CheckIfUpdaterRedownloadRequired(latest),
  DownloadUpdater: (url: string): Promise<DownloadUpdaterStatus> => G.UpdaterService.DownloadUpdater(url),
  DownloadApp: (url: string, version: string): Promise<DownloadUpdaterStatus> => G.UpdaterService.DownloadApp(url, version),
  StartUpdater: (path: string): Promise<UpdaterStartResult> => G.UpdaterService.StartUpdater(path),
};

export const AuthService = {
  LoginWithEmailAndPassword: (email: string, password: string): Promise<void> =>
    G.AuthService.LoginWithEmailAndPassword(email, password),
  InitiateGoogleSignIn: (): Promise<string> => G.AuthService.InitiateGoogleSignIn(),
  SignupWithEmailAndPassword: (dto: SignupDto): Promise<void> => G.AuthService.SignupWithEmailAndPassword(dto),
  Logout: (): Promise<void> => G.AuthService.Logout(),
};

export const UserService = {
  GetCurrentUser: (): Promise<UserDto> => G.UserService.GetCurrentUser(),
  ActivateUser: (dto: ActivateUserDto): Promise<void> => G.UserService.ActivateUser(dto),
  ResendActivationOtp: (email: string): Promise<void> => G.UserService.ResendActivationOtp(email),
  RequestPasswordReset: (email: string): Promise<void> => G.UserService.RequestPasswordReset(email),
  ResetPassword: (dto: ResetPasswordDto): Promise<void> => G.UserService.ResetPassword(dto),
};

export const MacroService = {
  ListMacros: (dto: GetMacrosDto): Promise<PaginatedMacrosDto> => G.MacroService.ListMacros(dto),
  CreateMacro: (dto: CreateMacroRequest): Promise<Macro> => G.MacroService.CreateMacro(dto),
  DeleteMacro: (id: number): Promise<void> => G.MacroService.DeleteMacro(id),
  ListMacroCategories: (): Promise<MacroCategoryDto[] | null> => G.MacroService.ListMacroCategories(),
  GetMacro: (id: number): Promise<Macro> => G.MacroService.GetMacro(id),
};

export const MarketplaceService = {
  ListMarketplaceItems: (dto: GetMarketplaceItemsDto): Promise<PaginatedMarketplaceItems> =>
    G.MarketplaceService.ListMarketplaceItems(dto),
  GetMarketplaceItem: (id: number): Promise<DetailedMarketplaceItemInformation | null> =>
    G.MarketplaceService.GetMarketplaceItem(id),
  DownloadMacro: (dto: DownloadMacroDTO): Promise<MarketplaceDownloadOperationBody> => G.MarketplaceService.DownloadMacro(dto),
  PublishMacro: (dto: PublishMacroDTO): Promise<MarketplaceItem> => G.MarketplaceService.PublishMacro(dto),
  UpdatePublishedMacro: (dto: UpdatePublishedMacroDTO): Promise<MarketplaceItem> =>
    G.MarketplaceService.UpdatePublishedMacro(dto),
};

// The failure text of a rejected call.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}
