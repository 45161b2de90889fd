#include "internal/engine/processor.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/context.h"
#include "internal/engine/testing/fake_command.h"
#include "internal/engine/testing/recording_device.h"
#include "internal/engine/testing/recording_logger.h"
#include "internal/utils/logger.h"
#include "internal/utils/testing/recording_writer.h"
#include "pkg/types/types.h"

namespace engine {
namespace {

using testing::Call;
using testing::Failing;
using testing::FakeCommand;
using testing::JumpTo;
using testing::Plain;
using testing::RecordingDevice;
using testing::RecordingLogger;
using internal::utils::testing::RecordingWriter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class NullAsset : public types::Asset {
 public:
  std::string GetAssetPath(const std::string& id) override { return id; }
  base::Result<cv::Mat> GetImage(const std::string&) override { return base::Fail("no images"); }
};

struct Fixture {
  std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
  std::shared_ptr<NullAsset> asset = std::make_shared<NullAsset>();
  std::shared_ptr<RecordingLogger> log = std::make_shared<RecordingLogger>();
  std::shared_ptr<RecordingWriter> writer = std::make_shared<RecordingWriter>();
  std::shared_ptr<Processor> processor =
      Processor::NewProcessor(device, log, asset, internal::utils::Logger({writer}, internal::utils::Level::kTrace));
  base::Context ctx = base::Context::Background().WithCancel();

  base::Status Run(const types::CommandList& main, const types::SubroutineMap& subroutines = {}) {
    processor->AddSubroutines(subroutines);
    return processor->Execute(ctx, main);
  }
};

types::Property Reference(std::string name, std::string block, std::string key) {
  types::Property p;
  p.Name = std::move(name);
  p.Type = std::string(types::kPropertyNumber);
  p.Source.Type = std::string(types::kSourceReference);
  p.Source.CommandID = std::move(block);
  p.Source.PropertyPath = std::move(key);
  return p;
}

// Innermost cause of an error chain.
std::string Innermost(const base::Error& error) {
  const base::Error* e = &error;
  while (e->Cause() != nullptr) e = e->Cause();
  return e->What();
}

struct Programs {
  types::CommandList main;
  types::SubroutineMap subroutines;
  // Commands that must not have been executed when the run ends.
  std::vector<std::shared_ptr<FakeCommand>> never_run;
};

struct ErrorCase {
  std::string name;
  std::function<void(Programs&)> build;
  std::string want;
  std::string innermost;
};

TEST(ProcessorTest, ErrorChains) {
  const std::vector<ErrorCase> cases = {
      {"plain failure", [](Programs& s) { s.main = {Plain("c1"), Failing("c7", "boom")}; },
       "command execution failed: command execution failed for c7: boom", "boom"},
      {"validation failure",
       [](Programs& s) {
         auto c = Plain("c1");
         c->validate = [](const types::ExecutionContext&) { return base::Status(base::Fail("bad input")); };
         s.main = {c};
         s.never_run = {c};
       },
       "command execution failed: command validation failed for c1: bad input", "bad input"},
      {"property resolution failure",
       [](Programs& s) {
         auto c = Plain("c1");
         c->properties = {{"x", Reference("x", "nope", "count")}};
         s.main = {c};
         s.never_run = {c};
       },
       "command execution failed: failed to resolve command properties for c1: failed to resolve property x: "
       "reference not found: nope.count",
       "reference not found: nope.count"},
      {"missing label", [](Programs& s) { s.main = {JumpTo("c1", "nowhere")}; },
       "command execution failed: failed to jump to command: label not found: nowhere", "label not found: nowhere"},
      {"jump from a subroutine to a main-program label",
       [](Programs& s) {
         s.main = {Plain("m1"), Call("c2", "sub")};
         s.subroutines = {{"sub", {JumpTo("s1", "m1")}}};
       },
       "command execution failed: subroutine execution failed: command execution failed: failed to jump to "
       "command: label not found: m1",
       "label not found: m1"},
      {"failure inside a subroutine",
       [](Programs& s) {
         auto after = Plain("c2");
         s.main = {Call("c1", "sub"), after};
         s.subroutines = {{"sub", {Failing("c7", "boom")}}};
         s.never_run = {after};
       },
       "command execution failed: subroutine execution failed: command execution failed: command execution "
       "failed for c7: boom",
       "boom"},
      {"subroutine not found", [](Programs& s) { s.main = {Call("c1", "ghost")}; },
       "command execution failed: subroutine 'ghost' not found", "subroutine 'ghost' not found"},
      {"arguments cannot be resolved",
       [](Programs& s) {
         auto call = Call("c1", "sub");
         call->arguments = [](const types::ExecutionContext&) {
           return base::Result<types::InputArgumentMap>(base::Fail("reference not found: c0.out"));
         };
         auto inner = Plain("s1");
         s.main = {call};
         s.subroutines = {{"sub", {inner}}};
         s.never_run = {inner};
       },
       "command execution failed: reference not found: c0.out", "reference not found: c0.out"},
      {"std::exception thrown by Execute",
       [](Programs& s) {
         auto c = Plain("c1");
         c->execute = [](const types::ExecutionContext&) -> types::ExecutionResult {
           throw std::runtime_error("kaboom");
         };
         s.main = {c};
       },
       "command execution failed: panic: kaboom", "panic: kaboom"},
      {"non-standard throw",
       [](Programs& s) {
         auto c = Plain("c1");
         c->execute = [](const types::ExecutionContext&) -> types::ExecutionResult { throw 42; };
         s.main = {c};
       },
       "command execution failed: panic: unknown exception", "panic: unknown exception"},
      {"exception thrown by Validate",
       [](Programs& s) {
         auto c = Plain("c1");
         c->validate = [](const types::ExecutionContext&) -> base::Status { throw std::logic_error("bad state"); };
         s.main = {c};
         s.never_run = {c};
       },
       "command execution failed: panic: bad state", "panic: bad state"},
      {"exception thrown while giving arguments",
       [](Programs& s) {
         auto call = Call("c1", "sub");
         call->arguments = [](const types::ExecutionContext&) -> base::Result<types::InputArgumentMap> {
           throw std::out_of_range("no such argument");
         };
         s.main = {call};
         s.subroutines = {{"sub", {}}};
       },
       "command execution failed: panic: no such argument", "panic: no such argument"},
      {"failure after cancellation",
       [](Programs& s) {
         auto c = Plain("c1");
         c->execute = [](const types::ExecutionContext& ctx) {
           ctx.Cancel();
           return types::NewExecutionResult(types::WithError(base::Error("wait interrupted")));
         };
         s.main = {c};
       },
       "execution cancelled during command execution: context canceled", "context canceled"},
  };

  for (const ErrorCase& tc : cases) {
    SCOPED_TRACE(tc.name);
    Fixture f;
    Programs s;
    tc.build(s);
    auto st = f.Run(s.main, s.subroutines);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().What(), tc.want);
    EXPECT_EQ(Innermost(st.error()), tc.innermost);
    for (const auto& c : s.never_run) EXPECT_EQ(c->executes, 0) << c->ID();
  }
}

TEST(ProcessorTest, FailureWritesTheseUserLogLines) {
  Fixture f;
  ASSERT_FALSE(f.Run({Plain("c1"), Failing("c2", "boom")}));
  EXPECT_THAT(
      f.log->Texts(),
      ElementsAre(
          "INFO [Processor] Initializing macro processor", "DEBUG [Processor] Creating new storage store",
          "INFO [Processor] Starting execution of 2 commands", "DEBUG [Processor] Loading commands into program memory",
          "DEBUG [Processor] Executing command 1/2: [fake] c1", "INFO [Processor] Executing command: [fake] c1 (PC: 0)",
          "DEBUG [Processor] Creating execution context", "DEBUG [Processor] Resolving command properties",
          "DEBUG [Processor] Validating command [fake] c1", "DEBUG [Processor] Command validation successful",
          "INFO [Processor] Command [fake] c1 executed successfully", "DEBUG [Processor] Cleaning up command [fake] c1",
          "DEBUG [Processor] Advancing to next command", "DEBUG [Processor] Executing command 2/2: [fake] c2",
          "INFO [Processor] Executing command: [fake] c2 (PC: 1)", "DEBUG [Processor] Creating execution context",
          "DEBUG [Processor] Resolving command properties", "DEBUG [Processor] Validating command [fake] c2",
          "DEBUG [Processor] Command validation successful", "ERROR [Processor] Command execution failed: boom",
          "ERROR [Processor] Command execution failed: command execution failed for c2: boom"));
}

TEST(ProcessorTest, PanicIsLoggedAndTheCommandRunsOnce) {
  Fixture f;
  auto c = Plain("c1");
  c->execute = [](const types::ExecutionContext&) -> types::ExecutionResult { throw std::runtime_error("kaboom"); };
  ASSERT_FALSE(f.Run({c}));
  EXPECT_EQ(c->executes, 1);
  auto texts = f.log->Texts();
  EXPECT_EQ(texts.at(texts.size() - 2),
            "ERROR [Processor] Recovered from panic during command execution: panic: kaboom");
}

TEST(ProcessorTest, ResolverRecordsCarryTheResolverComponent) {
  Fixture f;
  auto c = Plain("c1");
  c->properties = {{"x", Reference("x", "nope", "count")}};
  ASSERT_FALSE(f.Run({c}));
  EXPECT_THAT(f.writer->Lines(), ::testing::Contains(HasSubstr("component=resolver")));
  EXPECT_EQ(f.log->Texts().back(),
            "ERROR [Processor] Command execution failed: failed to resolve command properties for c1: failed to "
            "resolve property x: reference not found: nope.count");
}

TEST(ProcessorTest, EmptyListSucceeds) {
  Fixture f;
  ASSERT_TRUE(f.Run({}));
  EXPECT_THAT(
      f.log->Texts(),
      ElementsAre("INFO [Processor] Initializing macro processor", "DEBUG [Processor] Creating new storage store",
                  "INFO [Processor] Starting execution of 0 commands",
                  "DEBUG [Processor] Loading commands into program memory",
                  "INFO [Processor] Execution completed successfully. Total commands executed: 0"));
}

TEST(ProcessorTest, EndedContextStopsBeforeTheFirstCommand) {
  Fixture f;
  auto c = Plain("c1");
  f.ctx.Cancel();
  auto st = f.Run({c});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().What(), "execution cancelled: context canceled");
  EXPECT_EQ(c->executes, 0);
  EXPECT_EQ(f.log->Texts().back(), "ERROR [Processor] Execution cancelled by context: context canceled");
}

TEST(ProcessorTest, JumpGoesToTheLaterOfTwoEqualIdentifiers) {
  Fixture f;
  auto first = Plain("dup");
  auto second = Plain("dup");
  ASSERT_TRUE(f.Run({JumpTo("c1", "dup"), first, second}));
  EXPECT_EQ(first->executes, 0);
  EXPECT_EQ(second->executes, 1);
}

TEST(ProcessorTest, StepCountExceedsTheListAfterABackwardJump) {
  Fixture f;
  auto back = std::make_shared<FakeCommand>("c2", "jump_to");
  back->execute = [&back](const types::ExecutionContext&) {
    if (back->executes == 1) return types::NewExecutionResult(types::WithJumpToLabel("c1"));
    return types::NewExecutionResult();
  };
  auto first = Plain("c1");
  ASSERT_TRUE(f.Run({first, back, Plain("c3")}));
  EXPECT_EQ(first->executes, 2);
  auto texts = f.log->Texts();
  EXPECT_EQ(texts.back(), "INFO [Processor] Execution completed successfully. Total commands executed: 5");
  EXPECT_THAT(texts, ::testing::Contains("DEBUG [Processor] Executing command 5/3: [fake] c3"));
  EXPECT_THAT(texts, ::testing::Contains("INFO [Processor] Jumping to label: 'c1'"));
  EXPECT_THAT(texts, ::testing::Contains("DEBUG [Processor] Successfully jumped to label 'c1'"));
}

TEST(ProcessorTest, CleanupRunsOnlyAfterAPlainAdvance) {
  Fixture f;
  auto plain = Plain("c1");
  plain->cleanup = [](const types::ExecutionContext&) { return base::Status(base::Fail("oops")); };
  auto jump = JumpTo("c2", "c3");
  auto call = Call("c3", "sub");
  auto inner = Plain("s1");
  ASSERT_TRUE(f.Run({plain, jump, call}, {{"sub", {inner}}}));
  EXPECT_EQ(plain->cleanups, 1);
  EXPECT_EQ(jump->cleanups, 0);
  EXPECT_EQ(call->cleanups, 0);
  EXPECT_EQ(inner->cleanups, 1);
  // A failed cleanup only warns; the run went on.
  EXPECT_THAT(f.log->Texts(), ::testing::Contains("WARN [Processor] Command cleanup failed for [fake] c1: oops"));
}

TEST(ProcessorTest, EmptySubroutineSucceedsAndAdvances) {
  Fixture f;
  auto after = Plain("c2");
  ASSERT_TRUE(f.Run({Call("c1", "empty"), after}, {{"empty", {}}}));
  EXPECT_EQ(after->executes, 1);
  auto texts = f.log->Texts();
  auto from = std::find(texts.begin(), texts.end(), "INFO [Processor] Calling subroutine: 'empty'");
  ASSERT_NE(from, texts.end());
  EXPECT_THAT(
      std::vector<std::string>(from, from + 16),
      ElementsAre("INFO [Processor] Calling subroutine: 'empty'",
                  "DEBUG [Processor] Successfully found subroutine 'empty'",
                  "DEBUG [Processor] Loading subroutine 'empty' into program memory",
                  "INFO [Processor] Initializing macro processor", "DEBUG [Processor] Creating new storage store",
                  "DEBUG [Processor] Successfully loaded subroutine 'empty' into program memory",
                  "DEBUG [Processor] Executing subroutine 'empty'", "INFO [Processor] Starting execution of 0 commands",
                  "DEBUG [Processor] Loading commands into program memory",
                  "INFO [Processor] Execution completed successfully. Total commands executed: 0",
                  "DEBUG [Processor] Successfully executed subroutine 'empty'",
                  "DEBUG [Processor] Cleaning up subroutine 'empty'",
                  "DEBUG [Processor] Successfully cleaned up subroutine 'empty'",
                  "DEBUG [Processor] Advancing to next command", "DEBUG [Processor] Executing command 2/2: [fake] c2",
                  "INFO [Processor] Executing command: [fake] c2 (PC: 1)"));
}

TEST(ProcessorTest, VariablesStayInTheirOwnProgram) {
  Fixture f;
  auto set_outer = Plain("c1");
  set_outer->execute = [](const types::ExecutionContext& ctx) {
    EXPECT_TRUE(ctx.Storage->SetVariable("outer", int64_t{1}, types::kStorageInt));
    return types::NewExecutionResult();
  };
  bool outer_seen_inside = true;
  auto inside = Plain("s1");
  inside->execute = [&](const types::ExecutionContext& ctx) {
    outer_seen_inside = ctx.Storage->GetVariable("outer").has_value();
    EXPECT_TRUE(ctx.Storage->SetVariable("inner", int64_t{2}, types::kStorageInt));
    return types::NewExecutionResult();
  };
  bool inner_seen_after = true;
  bool outer_seen_after = false;
  auto after = Plain("c3");
  after->execute = [&](const types::ExecutionContext& ctx) {
    inner_seen_after = ctx.Storage->GetVariable("inner").has_value();
    outer_seen_after = ctx.Storage->GetVariable("outer").has_value();
    return types::NewExecutionResult();
  };
  ASSERT_TRUE(f.Run({set_outer, Call("c2", "sub"), after}, {{"sub", {inside}}}));
  EXPECT_FALSE(outer_seen_inside);
  EXPECT_FALSE(inner_seen_after);
  EXPECT_TRUE(outer_seen_after);
}

TEST(ProcessorTest, ArgumentsAreStoredUnderTheirIdentifierWithCodeZero) {
  Fixture f;
  auto produce = Plain("c1");
  produce->execute = [](const types::ExecutionContext& ctx) {
    EXPECT_TRUE(ctx.Storage->Set("c1", "out", int64_t{5}, types::kStorageInt));
    return types::NewExecutionResult();
  };
  auto call = Call("c2", "sub");
  // Read from the caller's store, as an argument source would be.
  call->arguments = [](const types::ExecutionContext& ctx) -> base::Result<types::InputArgumentMap> {
    auto out = ctx.Storage->Get("c1", "out");
    if (!out) return base::Fail("caller's output not visible");
    types::ResolvedInputArgument arg{"arg-7", "target", {}};
    arg.Properties["count"] = types::ResolvedProperty{"", "count", "number", out->Value};
    arg.Properties["label"] = types::ResolvedProperty{"", "label", "string", "start"};
    return types::InputArgumentMap{{"target", arg}};
  };
  std::optional<types::TypedValue> count, label, by_key;
  base::Result<types::TypedValue> resolved = base::Fail("not run");
  auto inside = Plain("s1");
  inside->execute = [&](const types::ExecutionContext& ctx) {
    count = ctx.Storage->Get("arg-7", "count");
    label = ctx.Storage->Get("arg-7", "label");
    by_key = ctx.Storage->Get("target", "count");
    types::Property p = Reference("n", "arg-7", "count");
    p.Source.Type = std::string(types::kSourceArgument);
    resolved = ctx.Resolver->Resolve(ctx, p);
    return types::NewExecutionResult();
  };
  ASSERT_TRUE(f.Run({produce, call}, {{"sub", {inside}}}));
  EXPECT_EQ(call->argument_calls, 1);
  EXPECT_EQ(count, (types::TypedValue{types::kStorageAny, int64_t{5}}));
  EXPECT_EQ(label, (types::TypedValue{types::kStorageAny, "start"}));
  EXPECT_FALSE(by_key.has_value());
  ASSERT_TRUE(resolved);
  EXPECT_EQ(*resolved, (types::TypedValue{types::kStorageAny, int64_t{5}}));
}

TEST(ProcessorTest, CommandsGetTheRunsParts) {
  Fixture f;
  f.processor->SetSharedStack({"a"});
  std::vector<types::ExecutionContext> seen;
  auto record = [&seen](const types::ExecutionContext& ctx) {
    seen.push_back(ctx);
    return types::NewExecutionResult();
  };
  auto main_cmd = Plain("c1");
  main_cmd->execute = record;
  auto inner = Plain("s1");
  inner->execute = record;
  ASSERT_TRUE(f.Run({main_cmd, Call("c2", "sub")}, {{"sub", {inner}}}));
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& ctx : seen) {
    EXPECT_EQ(ctx.Device, f.device);
    EXPECT_EQ(ctx.Logger, f.log);
    EXPECT_EQ(ctx.AssetDownloader, f.asset);
    EXPECT_TRUE(ctx.IsSubroutineExists("sub"));
    // The run's own context, not the limited one of the up-front resolution.
    EXPECT_FALSE(ctx.Deadline().has_value());
    ASSERT_NE(ctx.sharedStack, nullptr);
    EXPECT_EQ(*ctx.sharedStack, std::vector<std::string>{"a"});
  }
  EXPECT_EQ(seen[0].Storage, f.processor->Storage());
  EXPECT_NE(seen[1].Storage, seen[0].Storage);
  EXPECT_NE(seen[1].Resolver, seen[0].Resolver);
  EXPECT_EQ(seen[1].sharedStack, seen[0].sharedStack);
}

TEST(ProcessorTest, AddSubroutinesReplacesByNameAndClearStorageEmptiesTheStore) {
  Fixture f;
  auto old_body = Plain("old");
  auto new_body = Plain("new");
  auto other = Plain("other");
  f.processor->AddSubroutines({{"s", {old_body}}, {"t", {other}}});
  f.processor->AddSubroutines({{"s", {new_body}}});
  ASSERT_TRUE(f.processor->Execute(f.ctx, {Call("c1", "s"), Call("c2", "t")}));
  EXPECT_EQ(old_body->executes, 0);
  EXPECT_EQ(new_body->executes, 1);
  EXPECT_EQ(other->executes, 1);

  ASSERT_TRUE(f.processor->Storage()->SetVariable("n", int64_t{1}, types::kStorageInt));
  f.processor->ClearStorage();
  EXPECT_FALSE(f.processor->Storage()->GetVariable("n").has_value());
  EXPECT_EQ(f.log->Texts().back(), "INFO [Processor] Clearing storage");
}

// Subroutines s1 ... s<depth>, each calling the next; the last is plain.
types::SubroutineMap Chain(int depth) {
  types::SubroutineMap subs;
  for (int i = 1; i < depth; ++i) {
    subs["s" + std::to_string(i)] = {Call("call" + std::to_string(i), "s" + std::to_string(i + 1))};
  }
  subs["s" + std::to_string(depth)] = {Plain("leaf")};
  return subs;
}

TEST(ProcessorTest, NestingIsBoundedAt64Levels) {
  {
    Fixture f;
    EXPECT_TRUE(f.Run({Call("c0", "s1")}, Chain(kMaxSubroutineDepth)));
  }
  Fixture f;
  auto st = f.Run({Call("c0", "s1")}, Chain(kMaxSubroutineDepth + 1));
  ASSERT_FALSE(st);
  EXPECT_EQ(Innermost(st.error()), "subroutine call depth exceeds 64");
}

TEST(ProcessorTest, SelfRecursionEndsWithTheDepthError) {
  Fixture f;
  auto self = Call("r1", "r");
  auto st = f.Run({Call("c0", "r")}, {{"r", {self}}});
  ASSERT_FALSE(st);
  std::string want;
  for (int i = 0; i < kMaxSubroutineDepth; ++i) want += "command execution failed: subroutine execution failed: ";
  want += "command execution failed: subroutine call depth exceeds 64";
  EXPECT_EQ(st.error().What(), want);
  EXPECT_EQ(self->executes, kMaxSubroutineDepth);
  EXPECT_THAT(f.log->Texts(),
              ::testing::Contains("ERROR [Processor] Subroutine 'r' not started: calls nested too deeply: subroutine "
                                  "call depth exceeds 64"));
}

}  // namespace
}  // namespace engine
