// Many clients at once: sign-ups, writes, lists, faults being switched and
// tokens expiring while requests are in flight (also run under TSan).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "standin/testing/harness.h"

// httplib is a shared library built without TSan: the copies and compares
// it makes itself (memcpy, memcmp, called from inside it) reach TSan without
// the library's own synchronisation, so they are left out; our code that
// httplib calls stays checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

namespace standin {
namespace {

using testing::Answer;
using testing::Harness;

TEST(StandinConcurrencyTest, ParallelClientsKeepRecordsConsistent) {
  Harness h;
  constexpr int kThreads = 6;
  constexpr int kMacros = 5;
  std::vector<testing::Account> accounts(kThreads);
  std::vector<std::vector<int64_t>> ids(kThreads);
  std::atomic<bool> done{false};
  std::thread meddler([&] {
    // Switches faults on other routes and reads the record while the others work.
    while (!done) {
      Fault f;
      f.path = "/api/marketplace/.*";
      f.status = 500;
      h.server().AddFault(f);
      (void)h.server().Requests().size();
      h.server().ClearFaults();
    }
  });
  std::vector<std::thread> clients;
  for (int t = 0; t < kThreads; ++t) {
    clients.emplace_back([&, t] {
      accounts[t] = h.SignUp(fmt::format("user{}@example.com", t), "parallel pass");
      for (int i = 0; i < kMacros; ++i) {
        Answer a = h.Api("POST", "/api/macros/",
                         Json{{"name", fmt::format("m{}-{}", t, i)}, {"description", ""}, {"target_device", "mobile"}},
                         accounts[t].access_token);
        EXPECT_EQ(a.status, 201) << a.body;
        if (a.status == 201) ids[t].push_back(a.json["id"].get<int64_t>());
        Answer list = h.Api("GET", "/api/macros/?page=1&page_size=100", nullptr, accounts[t].access_token);
        EXPECT_EQ(list.json["total_rows"], i + 1);
      }
    });
  }
  for (auto& c : clients) c.join();
  done = true;
  meddler.join();

  std::set<int64_t> all;
  for (const auto& list : ids) all.insert(list.begin(), list.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kMacros));

  // Tokens expiring under running requests give 401s, never a crash.
  std::vector<std::thread> late;
  for (int t = 0; t < kThreads; ++t) {
    late.emplace_back([&, t] {
      Answer a = h.Api("GET", "/api/users/me", nullptr, accounts[t].access_token);
      EXPECT_TRUE(a.status == 200 || a.status == 401) << a.status;
    });
  }
  h.server().ExpireAccessTokens();
  for (auto& t : late) t.join();
  EXPECT_EQ(h.Api("GET", "/api/users/me", nullptr, accounts[0].access_token).status, 401);
}

}  // namespace
}  // namespace standin
