#include "shell/bridge_ops.h"

#include <gtest/gtest.h>

namespace gw::shell {
namespace {

using host::Json;

struct Lamp {
  int switched = 0;
  bool lit = false;
  std::vector<double> sizes;
};

const BridgeOp<Lamp> kLampOps[] = {
    {"toggle",
     {},
     "",
     [](Lamp& lamp, const Json&) -> Result<Json> {
       ++lamp.switched;
       return Json(nullptr);
     }},
    {"isLit", {}, "", [](Lamp& lamp, const Json&) -> Result<Json> { return Json(lamp.lit); }},
    {"setLit",
     {{"value", host::ArgType::Boolean}},
     "The lamp needs true or false.",
     [](Lamp& lamp, const Json& args) -> Result<Json> {
       lamp.lit = args["value"].get<bool>();
       return Json(nullptr);
     }},
    {"setSize",
     {{"width", host::ArgType::Number}, {"height", host::ArgType::Number}},
     "The lamp size must be two numbers.",
     [](Lamp& lamp, const Json& args) -> Result<Json> {
       if (args["width"].get<double>() <= 0) return fail("The lamp is too small.");
       lamp.sizes = {args["width"].get<double>(), args["height"].get<double>()};
       return Json(nullptr);
     }},
};

TEST(BridgeOps, RefusesWhatTheTableDoesNotDeclareBeforeAnythingRuns) {
  struct Case {
    const char* op;
    Json args;
    const char* refusal;
  };
  const Case cases[] = {
      {"explode", Json::object(), "The lamp operation explode is not allowed."},
      {"Toggle", Json::object(), "The lamp operation Toggle is not allowed."},
      {"", Json::object(), "The lamp operation  is not allowed."},
      {"setLit", Json::object(), "The lamp needs true or false."},
      {"setLit", {{"value", "yes"}}, "The lamp needs true or false."},
      {"setLit", Json::array({true}), "The lamp needs true or false."},
      {"setSize", {{"width", 10}}, "The lamp size must be two numbers."},
      {"setSize", {{"width", 10}, {"height", "20"}}, "The lamp size must be two numbers."},
      {"setSize", {{"width", -1}, {"height", 20}}, "The lamp is too small."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.args.dump());
    Lamp lamp;
    auto done = run_bridge_op<Lamp>(kLampOps, "lamp", c.op, c.args, lamp);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.message(), c.refusal);
    EXPECT_FALSE(lamp.lit);
    EXPECT_TRUE(lamp.sizes.empty());
    EXPECT_EQ(lamp.switched, 0);
  }
}

TEST(BridgeOps, RunsADeclaredOperationWithItsArguments) {
  Lamp lamp;
  // An operation without arguments ignores whatever came with the call.
  ASSERT_TRUE(run_bridge_op<Lamp>(kLampOps, "lamp", "toggle", Json("stray"), lamp).ok());
  EXPECT_EQ(lamp.switched, 1);
  ASSERT_TRUE(run_bridge_op<Lamp>(kLampOps, "lamp", "setLit", {{"value", true}, {"extra", 1}}, lamp).ok());
  auto lit = run_bridge_op<Lamp>(kLampOps, "lamp", "isLit", Json::object(), lamp);
  ASSERT_TRUE(lit.ok());
  EXPECT_EQ(*lit, Json(true));
  ASSERT_TRUE(run_bridge_op<Lamp>(kLampOps, "lamp", "setSize", {{"width", 960}, {"height", 640.5}}, lamp).ok());
  EXPECT_EQ(lamp.sizes, (std::vector<double>{960, 640.5}));
}

}  // namespace
}  // namespace gw::shell
