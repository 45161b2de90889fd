#include "services/app_services.h"

#include <mutex>
#include <utility>

#include "sdk/client.h"
#include "utils/builtin_settings.h"
#include "utils/config.h"
#include "utils/logger.h"

namespace services {

Services& Shared() {
  static Services* services = new Services();  // never destroyed
  return *services;
}

std::vector<Step> ConstructionSteps(Services& into) {
  Services* s = &into;
  return {
      {"UserService", [s] { s->user = new UserService(); }},
      {"UserImageService",
       [s] {
         // The picker is made after this service: both are looked up at
         // call time.
         UserImageServiceOptions options;
         options.was_selected = [s](const std::string& path) {
           return s->helpers != nullptr && s->helpers->WasSelected(path);
         };
         options.select_image = [s]() -> base::Result<std::string> {
           if (s->helpers == nullptr) return base::Fail("the image picker is not available");
           auto picked = s->helpers->SelectImage();
           if (!picked) return base::Fail(picked.error());
           return picked->Filename;
         };
         s->user_images = new UserImageService(std::move(options));
       }},
      {"AuthService", [s] { s->auth = NewAuthService(); }},
      {"Helpers",
       [s] {
         HelpersOptions options;
         options.logger = utils::GetLogger().With("service", "Helpers");
         options.cognito_domain = utils::Config().Cognito.Domain;
         options.cognito_client_id = utils::Config().Cognito.ClientId;
         options.client = []() -> std::optional<ClientSnapshot> {
           std::shared_ptr<sdk::Client> c = sdk::GetClient();
           if (!c) return std::nullopt;
           return ClientSnapshot{c->Scheme(), c->BaseUrl(), c->AccessToken(), c->RefreshToken()};
         };
         s->helpers = new Helpers(std::move(options));
       }},
      {"MacroService", [s] { s->macros = new MacroService(); }},
      {"EmulatorGroupService", [s] { s->groups = new EmulatorGroupService(utils::DefaultLogger()); }},
      {"MacroExecutionService",
       [s] {
         ExecutionDependencies deps;
         EmulatorGroupService* groups = s->groups;
         deps.get_group = [groups](const std::string& id) -> base::Result<GroupForRun> {
           if (groups == nullptr) return base::Fail("device groups are not available");
           auto group = groups->GetEmulatorGroup(id);
           if (!group) return base::Fail(group.error());
           GroupForRun out;
           for (const dto::EmulatorDevice& d : group->Devices) {
             out.Devices.push_back({d.ID, d.Name, d.Port, d.MacroID, d.RunCount});
           }
           return out;
         };
         // The macro editor's GetTranslatedMacro: the server's translation.
         MacroService* macros = s->macros;
         deps.get_translated_macro = [macros](uint32_t macro_id) -> base::Result<webview::Json> {
           if (macros == nullptr) return base::Fail("the macro editor is not available");
           auto translated = macros->GetTranslatedMacro(macro_id);
           if (!translated) return base::Fail(translated.error());
           return dto::ToJson(*translated);
         };
         s->execution = new MacroExecutionService(utils::GetLogger(), std::move(deps));
       }},
      {"EmulatorPortScannerService", [s] { s->port_scanner = new EmulatorPortScannerService(utils::DefaultLogger()); }},
      {"VersionManagementService", [s] { s->versions = new VersionManagementService(); }},
      {"UpdaterService",
       [s] {
         UpdaterOptions options;
         options.logger = utils::GetLogger();
         s->updater = &InitUpdater(std::move(options));
       }},
      {"MarketplaceService", [s] { s->marketplace = new MarketplaceService(); }},
  };
}

void Init() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const Step& step : ConstructionSteps(Shared())) step.run();
  });
}

std::vector<StartStep> StartupSteps(App& app, const Services& services, ApiClientFactory create_client) {
  const Services s = services;
  return {
      {"App", [&app](webview::UiContext& ctx) { app.Startup(ctx); }},
      {"ApiClient",
       [create = std::move(create_client)](webview::UiContext& ctx) {
         if (create) create(utils::Config().BaseUrl, ctx);
       }},
      {"AuthService", [s](webview::UiContext& ctx) { s.auth->SetContext(ctx); }},
      {"Helpers", [s](webview::UiContext& ctx) { s.helpers->SetContext(&ctx); }},
      {"MacroService", [s](webview::UiContext& ctx) { s.macros->SetContext(ctx); }},
      {"UserService", [s](webview::UiContext& ctx) { s.user->SetContext(ctx); }},
      {"UserImageService", [s](webview::UiContext& ctx) { s.user_images->SetContext(ctx); }},
      {"EmulatorGroupService", [s](webview::UiContext& ctx) { s.groups->SetContext(ctx); }},
      {"MacroExecutionService", [s](webview::UiContext& ctx) { s.execution->SetContext(&ctx); }},
      {"EmulatorPortScannerService", [s](webview::UiContext& ctx) { s.port_scanner->SetContext(&ctx); }},
      {"VersionManagementService", [s](webview::UiContext& ctx) { s.versions->SetContext(ctx); }},
      {"UpdaterService", [s](webview::UiContext& ctx) { s.updater->SetContext(&ctx); }},
      {"MarketplaceService", [s](webview::UiContext& ctx) { s.marketplace->SetContext(ctx); }},
  };
}

void onStartup(App& app, const Services& services, const ApiClientFactory& create_client, webview::UiContext& ctx) {
  for (const StartStep& step : StartupSteps(app, services, create_client)) step.run(ctx);
}

ApiClientFactory DefaultClientFactory() {
  return [](const std::string& base_url, webview::UiContext& ctx) {
    const utils::AppConfig& config = utils::Config();
    sdk::ClientOptions options;
    options.Debug = config.Debug;
    options.Version = std::string(utils::ProgramVersion());
    options.CognitoDomain = config.Cognito.Domain;
    options.CognitoClientId = config.Cognito.ClientId;
    options.WorkbenchLogger = utils::GetLogger();
    options.DefaultLogger = utils::DefaultLogger();
    sdk::SetClient(sdk::NewClient(base_url, &ctx, std::move(options)));
  };
}

bool onBeforeClose(webview::UiContext& ctx) {
  webview::MessageDialogOptions options;
  options.type = "question";
  options.title = "Quit?";
  options.message = "Are you sure you want to quit?";
  options.buttons = {"Yes", "No"};
  options.default_button = "Yes";
  options.cancel_button = "No";
  auto answer = ctx.MessageDialog(options);
  if (!answer) return false;
  return *answer != "Yes";
}

}  // namespace services
