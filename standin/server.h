// The local stand-in of the maker's server: HTTPS on a loopback address with
// the REST API under "/api/", the identity provider's password sign-in,
// hosted authorize page and token endpoint under "/idp", the sign-in
// forwarding page, the image files of the users' libraries and update
// downloads. Records live in "records.json" under the data folder (written
// whole to a temporary file and renamed over the old one after every
// change), images under "images", the TLS files under "tls".
//
// Tests start it on a free port, point their clients at CaFile(), and may
// record what it was asked and make it misbehave per route (Fault).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "standin/crypto.h"
#include "standin/json_util.h"
#include "standin/tls.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace standin {

struct ServerOptions {
  // Created when missing; holds records.json, images/, downloads/ and tls/.
  std::string data_dir;
  // The address to listen on and port (0: a free one).
  std::string listen_host = "127.0.0.1";
  int port = 0;
  // Further names the certificate covers (it always covers 127.0.0.1 and
  // localhost).
  std::vector<std::string> extra_hosts;
  // The identity provider's client identifier that sign-ins must name.
  std::string client_id = "brindlework-workbench";
  // Redirect addresses the hosted sign-in may send a browser to, besides
  // the stand-in's own forwarding page ("/signin/forward").
  std::vector<std::string> redirect_uris;
  std::chrono::seconds access_token_lifetime{3600};
  int password_iterations = kDefaultPasswordIterations;
  // The version the update check reports until SetLatestVersions.
  std::string app_version = "0.0.0";
  // Whether exchanges are kept for Requests() (the newest 10000).
  bool record_requests = true;
  // Where sign-up and reset codes are shown (they stand for the e-mail the
  // maker's server sends); standard output when not set.
  std::function<void(const std::string& line)> console;
};

// A misbehaviour for requests whose method and path match.
struct Fault {
  std::string method = "*";  // "*" or an exact method
  std::string path;          // a regular expression over the whole path (no query)
  int status = 0;            // when not 0: answer this status instead of serving the request
  std::string body;          // the body of that answer ("{}" when empty)
  std::chrono::milliseconds delay{0};  // wait before serving
  bool drop = false;       // send the head, then close the connection without a body
  bool malformed = false;  // serve, then cut the answer's body to half of it (invalid JSON)
  int times = -1;          // how many matching requests it takes; -1: all
};

struct Exchange {
  std::string method;
  std::string path;
  std::string query;  // raw, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;   // empty for multipart requests
  int status = 0;
  std::string response_body;
  std::string Header(std::string_view name) const;
};

class Server {
 public:
  static base::Result<std::unique_ptr<Server>> Start(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:PORT": the workbench's BaseUrl setting.
  std::string Host() const;
  // "https://127.0.0.1:PORT" + path.
  std::string Url(std::string_view path = "") const;
  // The identity provider's settings: AuthUrl and Domain ("127.0.0.1:PORT/idp").
  std::string IdentityHost() const { return Host() + "/idp"; }
  // The hosted sign-in's forwarding page (the RedirectSignIn setting).
  std::string ForwardUrl() const { return Url("/signin/forward"); }
  const std::string& ClientId() const { return options_.client_id; }
  const std::string& CaFile() const { return tls_.ca_file; }
  const std::string& DataDir() const { return options_.data_dir; }

  // ---- for tests ----
  void AddFault(Fault fault);
  void ClearFaults();
  std::vector<Exchange> Requests() const;
  void ClearRequests();
  // The last activation or reset code sent to `email`.
  std::optional<std::string> LastCode(const std::string& email) const;
  // Every access token issued so far stops working (a 401 follows).
  void ExpireAccessTokens();
  // What GET /api/versions/latest answers (VersionBodyDTO objects or null).
  base::Status SetLatestVersions(Json app_version, Json updater_version);
  // A file served at Url("/downloads/" + name) (GET and HEAD, with ranges).
  base::Status PublishDownload(const std::string& name, const std::string& bytes);

  struct Call;
  // A signed-in session and a pending authorization code.
  struct Session {
    uint64_t user = 0;
    std::chrono::system_clock::time_point expires;
  };
  // Wrong passwords in a row for one address.
  struct Failures {
    int count = 0;
    std::chrono::steady_clock::time_point locked_until;
  };
  struct Grant {
    uint64_t user = 0;
    std::string redirect_uri;
    // PKCE: the authorize request's S256 challenge; empty when it sent none.
    std::string code_challenge;
    std::chrono::system_clock::time_point expires;
  };

 private:
  explicit Server(ServerOptions options);
  base::Status Load();
  base::Status Save();
  void Dispatch(const httplib::Request& req, httplib::Response& res);
  void Serve(Call& call);
  void AddRoutes();
  void Print(const std::string& line);

  ServerOptions options_;
  TlsFiles tls_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  int port_ = 0;
  base::Context stop_ = base::Context::Background().WithCancel();

  struct Route {
    std::string method;
    std::regex path;
    bool auth;
    std::function<void(Call&)> handler;
  };
  std::vector<Route> routes_;

  mutable std::mutex faults_mu_;
  std::vector<Fault> faults_;
  std::vector<std::regex> fault_paths_;
  std::vector<Exchange> exchanges_;

  // Records and sessions, under mu_.
  mutable std::mutex mu_;
  Json db_;
  std::map<std::string, Session> access_;  // by digest of the token
  std::map<std::string, Grant> codes_;  // authorization codes, by digest
  std::map<std::string, std::string> mailbox_;
  std::map<std::string, Failures> failed_sign_ins_;  // by e-mail

  friend struct Handlers;
};

}  // namespace standin
