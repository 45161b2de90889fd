// The workbench's service singletons, their construction at start-up and
// the window's start and before-close hooks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/platform/webview/ui_context.h"
#include "services/app.h"
#include "services/auth_service.h"
#include "services/emulator_group_service.h"
#include "services/emulator_port_scanner_service.h"
#include "services/helpers.h"
#include "services/macro_execution_service.h"
#include "services/macro_service.h"
#include "services/marketplace_service.h"
#include "services/updater_service.h"
#include "services/user_image_service.h"
#include "services/user_service.h"
#include "services/version_management_service.h"

namespace services {

// One process-wide instance of each service, made by Init before the window
// exists and never destroyed (tasks may outlive main). Null before Init.
struct Services {
  UserService* user = nullptr;
  UserImageService* user_images = nullptr;
  AuthService* auth = nullptr;
  Helpers* helpers = nullptr;
  MacroService* macros = nullptr;
  EmulatorGroupService* groups = nullptr;
  MacroExecutionService* execution = nullptr;
  EmulatorPortScannerService* port_scanner = nullptr;
  VersionManagementService* versions = nullptr;
  UpdaterService* updater = nullptr;
  MarketplaceService* marketplace = nullptr;
};

// The process's services.
Services& Shared();

// One named step of start-up.
struct Step {
  std::string_view name;
  std::function<void()> run;
};

// Init's steps, in order, each making one service into `into`: user, user
// images, auth (whose construction first calls the workbench logger and so
// creates it), helpers, macro editor, device groups, execution (on the
// engine's device-run manager), port scanner (empty results), version
// management, updater (InitUpdater), marketplace. No service has a UI
// context afterwards.
std::vector<Step> ConstructionSteps(Services& into);

// Init of the services: runs the construction steps into Shared(), once per
// process (later calls do nothing). The settings must be stored first.
void Init();

// Creates the one API client from the settings' host and the UI context and
// stores it where the services find it.
using ApiClientFactory = std::function<void(const std::string& base_url, webview::UiContext& ctx)>;

// One step of the start hook.
struct StartStep {
  std::string_view name;
  std::function<void(webview::UiContext& ctx)> run;
};

// The start hook's steps, in order: the App's context; the API client
// (`create_client`; skipped when it is empty); then the context to auth,
// helpers, macro editor, user, user images, device groups, execution, port
// scanner, version management, updater and marketplace.
std::vector<StartStep> StartupSteps(App& app, const Services& services, ApiClientFactory create_client);

// The API client the workbench makes in its start hook: the settings' host,
// Debug, version and identity provider, the workbench logger; stored for
// every service (sdk::GetClient).
ApiClientFactory DefaultClientFactory();

// The start hook: runs StartupSteps once the window exists.
void onStartup(App& app, const Services& services, const ApiClientFactory& create_client, webview::UiContext& ctx);

// The before-close hook: asks "Are you sure you want to quit?" ("Quit?",
// "Yes"/"No"). True keeps the window open: the dialog was shown and the
// answer was not "Yes". "Yes", or a dialog that cannot be shown, closes it.
bool onBeforeClose(webview::UiContext& ctx);

}  // namespace services
