// Enums written by name in scene files: every name reads and writes back as itself, and an
// unknown one is an error that lists the names the field takes.
#include "platform/enum_names.h"

#include <gtest/gtest.h>

#include <string>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/particles.h"
#include "platform/ui.h"

namespace hs {
namespace {

template <class E>
std::string round_trip(const json& j, const ReadContext& ctx) {
    E v{};
    read_field(j, v, ctx);
    return write_field(v).template get<std::string>();
}

template <class E>
std::string error_for(const json& j, const ReadContext& ctx) {
    E v{};
    try {
        read_field(j, v, ctx);
    } catch (const FieldError& e) {
        return e.what();
    }
    return "no error";
}

TEST(EnumNames, EveryNameReadsBackAsItselfAndOthersAreRefusedByName) {
    auto engine = headless::make_engine();
    ReadContext ctx{*engine};
    for (const char* name : {"left", "center", "right"}) EXPECT_EQ(round_trip<TextAlign>(name, ctx), name);
    for (const char* name : {"none", "hide", "recycle"}) EXPECT_EQ(round_trip<StopAction>(name, ctx), name);

    EXPECT_EQ(error_for<TextAlign>("middle", ctx), R"(expected "left", "center" or "right")");
    EXPECT_EQ(error_for<StopAction>(1, ctx), R"(expected "none", "hide" or "recycle")");  // not by number
    EXPECT_EQ(error_for<StopAction>("Hide", ctx), R"(expected "none", "hide" or "recycle")");
}

}  // namespace
}  // namespace hs
