// Requests on several threads at once: two that meet a 401 together cause
// one refresh, and token changes on one thread while others send are safe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "sdk/test_util.h"

// The loopback peers run on Debian's prebuilt cpp-httplib, which TSan
// cannot see into: its workers' shared regex state shows up as races
// between two server threads. Only reports inside that library are
// dropped; everything of ours stays checked.
extern "C" const char* __tsan_default_suppressions() { return "race:libcpp-httplib.so\n"; }

namespace sdk {
namespace {

using testing::Script;
using testing::TokenAnswer;

constexpr const char* kUser = R"({"email":"a@b.c","id":1})";
constexpr const char* kExpired = R"({"details":{"code":"token_expired"},"message":"expired"})";

class ConcurrencyTest : public testing::ClientRig {};

TEST_F(ConcurrencyTest, TwoRequestsMeetingA401RefreshOnce) {
  // Both requests with the old token are held until both have arrived, so
  // their 401s come back together.
  std::mutex mu;
  std::condition_variable arrived;
  int waiting = 0;
  api_->Route("GET", "/api/users/me", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer access-old") {
      std::unique_lock lock(mu);
      ++waiting;
      arrived.notify_all();
      arrived.wait_for(lock, std::chrono::seconds(10), [&] { return waiting >= 2; });
      res.status = 401;
      res.set_content(kExpired, "application/json");
      return;
    }
    res.set_content(kUser, "application/json");
  });
  // A second refresh would be refused and sign the user out.
  idp_->Route("POST", "/oauth2/token",
              Script({{200, TokenAnswer("access-new")}, {400, R"({"error":"invalid_grant"})"}}));
  SignIn("access-old", "refresh-1");

  std::vector<base::Result<dto::UserDto>> results(2, base::Fail("not run"));
  std::vector<std::thread> threads;
  for (int i = 0; i < 2; ++i) {
    threads.emplace_back([&, i] { results[i] = client_->MakeGetCurrentUserReq(); });
  }
  for (auto& t : threads) t.join();

  for (const auto& r : results) EXPECT_TRUE(r) << r.error().What();
  EXPECT_EQ(idp_->RequestCount(), 1u);
  EXPECT_THAT(ui_.EventNames(), ::testing::IsEmpty());
  EXPECT_EQ(client_->AccessToken(), "access-new");
  size_t repeats = 0;
  for (const auto& r : api_->Requests()) repeats += r.Header("Authorization") == "Bearer access-new";
  EXPECT_EQ(repeats, 2u);
}

TEST_F(ConcurrencyTest, TokensChangeWhileRequestsAreOut) {
  api_->Route("GET", "/api/users/me", Script({{200, kUser}}));
  std::atomic<bool> stop = false;
  std::thread changer([&] {
    for (int i = 0; !stop; ++i) {
      client_->SetAccessToken("a" + std::to_string(i));
      client_->SetRefreshToken("r" + std::to_string(i));
      if (i % 5 == 0) client_->Logout();
    }
  });
  std::vector<std::thread> senders;
  std::atomic<int> ok = 0;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 10; ++i) ok += client_->MakeGetCurrentUserReq().has_value();
    });
  }
  for (auto& t : senders) t.join();
  stop = true;
  changer.join();
  EXPECT_EQ(ok, 40);
}

}  // namespace
}  // namespace sdk
