// The bound operations the pages call, typed with the records of ./models.
// App and UpdaterService come from the client generated from the program's
// own list; the objects below the marked line call through the runtime
// adapter's generic call by their qualified names until the program binds
// them, then move to the generated client alike.
import * as Generated from "@generated/bridge";
import { call } from "@/bridge/runtime";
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

const op =
  <A extends unknown[], R>(name: string) =>
  (...args: A): Promise<R> =>
    call<R>(name, args);

export const App = {
  GetCurrentVersion: (): Promise<string> => Generated.App.GetCurrentVersion(),
};


export const UpdaterService = {
  IsUpdating: (): Promise<boolean> => Generated.UpdaterService.IsUpdating(),
  GetStatus: (): Promise<string> => Generated.UpdaterService.GetStatus(),
  CheckIfUpdaterRedownloadRequired: (latest: string): Promise<UpdaterInfo> =>
    Generated.UpdaterService.CheckIfUpdaterRedownloadRequired(latest),
  DownloadUpdater: (url: string): Promise<DownloadUpdaterStatus> => Generated.UpdaterService.DownloadUpdater(url),
  DownloadApp: (url: string, version: string): Promise<DownloadUpdaterStatus> =>
    Generated.UpdaterService.DownloadApp(url, version),
  StartUpdater: (path: string): Promise<UpdaterStartResult> => Generated.UpdaterService.StartUpdater(path),
};

// Not yet in the program's list of bound operations: called by qualified
// name through the runtime adapter's generic call.
export const VersionManagementService = {
  CheckForUpdates: op<[], GetLatestVersionResponseBody>("VersionManagementService.CheckForUpdates"),
};

export const AuthService = {
  LoginWithEmailAndPassword: op<[email: string, password: string], void>("AuthService.LoginWithEmailAndPassword"),
  InitiateGoogleSignIn: op<[], string>("AuthService.InitiateGoogleSignIn"),
  SignupWithEmailAndPassword: op<[dto: SignupDto], unknown>("AuthService.SignupWithEmailAndPassword"),
  Logout: op<[], void>("AuthService.Logout"),
};

export const UserService = {
  GetCurrentUser: op<[], UserDto>("UserService.GetCurrentUser"),
  ActivateUser: op<[dto: ActivateUserDto], unknown>("UserService.ActivateUser"),
  ResendActivationOtp: op<[email: string], unknown>("UserService.ResendActivationOtp"),
  RequestPasswordReset: op<[email: string], unknown>("UserService.RequestPasswordReset"),
  ResetPassword: op<[dto: ResetPasswordDto], unknown>("UserService.ResetPassword"),
};

export const MacroService = {
  ListMacros: op<[dto: GetMacrosDto], PaginatedMacrosDto>("MacroService.ListMacros"),
  CreateMacro: op<[dto: CreateMacroRequest], Macro>("MacroService.CreateMacro"),
  DeleteMacro: op<[id: number], unknown>("MacroService.DeleteMacro"),
  ListMacroCategories: op<[], MacroCategoryDto[] | null>("MacroService.ListMacroCategories"),
  GetMacro: op<[id: number], Macro>("MacroService.GetMacro"),
};

export const MarketplaceService = {
  ListMarketplaceItems: op<[dto: GetMarketplaceItemsDto], PaginatedMarketplaceItems>(
    "MarketplaceService.ListMarketplaceItems",
  ),
  GetMarketplaceItem: op<[id: number], DetailedMarketplaceItemInformation | null>("MarketplaceService.GetMarketplaceItem"),
  DownloadMacro: op<[dto: DownloadMacroDTO], MarketplaceDownloadOperationBody>("MarketplaceService.DownloadMacro"),
  PublishMacro: op<[dto: PublishMacroDTO], MarketplaceItem>("MarketplaceService.PublishMacro"),
  UpdatePublishedMacro: op<[dto: UpdatePublishedMacroDTO], MarketplaceItem>("MarketplaceService.UpdatePublishedMacro"),
};

// The failure text of a rejected call.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === "string") return error;
  return String(error);
}
