// brindlework-server: the local stand-in of the maker's server.
//
//   brindlework-server [--port N] [--data-dir DIR] [--host ADDR]
//                      [--client-id ID] [--redirect-uri URI]... [--print-ca]
//
// Prints "listening on https://HOST:PORT" as its first line once it serves,
// then the workbench settings that point at it, and serves until SIGINT or
// SIGTERM. --print-ca makes the TLS files when missing, prints the CA
// file's path and ends.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "base/format.h"
#include "internal/utils/build_info.h"
#include "standin/server.h"

namespace {

int Usage(const std::string& message) {
  std::cerr << "brindlework-server: " << message << "\n"
            << "usage: brindlework-server [--port N] [--data-dir DIR] [--host ADDR] [--client-id ID]\n"
            << "                          [--redirect-uri URI]... [--print-ca]\n";
  return 2;
}

std::string DefaultDataDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::string(xdg) + "/brindlework-server";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/share/brindlework-server";
  }
  return "brindlework-server-data";
}

}  // namespace

int main(int argc, char** argv) {
  standin::ServerOptions options;
  options.data_dir = DefaultDataDir();
  options.port = 8443;
  options.app_version = std::string(internal::utils::ProgramVersion());
  // Recording is for tests: a long-running server keeps no request bodies.
  options.record_requests = false;
  bool print_ca = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= args.size()) return false;
      *out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--port") {
      if (!value(&v)) return Usage("--port needs a number");
      auto port = base::ParseInt(v);
      if (!port || *port < 0 || *port > 65535) return Usage("--port needs a number from 0 to 65535");
      options.port = static_cast<int>(*port);
    } else if (a == "--data-dir") {
      if (!value(&options.data_dir)) return Usage("--data-dir needs a folder");
    } else if (a == "--host") {
      if (!value(&options.listen_host)) return Usage("--host needs an address");
    } else if (a == "--client-id") {
      if (!value(&options.client_id)) return Usage("--client-id needs a value");
    } else if (a == "--redirect-uri") {
      if (!value(&v)) return Usage("--redirect-uri needs an address");
      options.redirect_uris.push_back(v);
    } else if (a == "--print-ca") {
      print_ca = true;
    } else if (a == "--help" || a == "-h") {
      Usage("the local stand-in of the maker's server");
      return 0;
    } else {
      return Usage("unknown argument " + a);
    }
  }

  if (print_ca) {
    auto tls = standin::EnsureTlsFiles(options.data_dir + "/tls", {options.listen_host});
    if (!tls) {
      std::cerr << "brindlework-server: " << tls.error().What() << "\n";
      return 1;
    }
    std::cout << tls->ca_file << std::endl;
    return 0;
  }

  // The signals are taken by sigwait below, on this thread only.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  auto server = standin::Server::Start(options);
  if (!server) {
    std::cerr << "brindlework-server: " << server.error().What() << "\n";
    return 1;
  }
  standin::Server& s = **server;
  std::cout << "listening on " << s.Url() << std::endl;
  std::cout << "ca file: " << s.CaFile() << "\n"
            << "data folder: " << s.DataDir() << "\n"
            << "settings: BaseUrl=" << s.Host() << " AuthUrl=" << s.IdentityHost() << " Domain=" << s.IdentityHost()
            << " ClientId=" << s.ClientId() << " RedirectSignIn=" << s.ForwardUrl() << std::endl;
  int sig = 0;
  sigwait(&signals, &sig);
  std::cout << "stopping" << std::endl;
  return 0;
}
