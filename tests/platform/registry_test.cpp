// The field registry: fields, properties through their setters, operations, errors.
#include <gtest/gtest.h>

#include "backends/headless/headless.h"
#include "platform/engine.h"
#include "platform/registry.h"

namespace hs {
namespace {

// Gives the registry one component with plain fields, a property and two operations. The count
// member is not registered as a field, so by name it is reached only through the "Count" property
// or changed by an operation.
struct Counter : Component {
    int count = 0;
    int sets = 0;
    float rate = 1.5f;
    std::vector<Vec3> points;
    ObjectRef target;
    int Count() const { return count; }
    void set_Count(int v) {
        count = v;
        // Counts setter calls, which tells a set through the property apart from a direct write to
        // count.
        ++sets;
    }
    void Reset() { count = 0; }
    int Add(int a, int b) { return count += a + b; }
    static void reflect(TypeBuilder<Counter>& t) {
        t.field("rate", &Counter::rate);
        t.field("points", &Counter::points);
        t.field("target", &Counter::target);
        t.property("Count", &Counter::Count, &Counter::set_Count);
        t.operation("Reset", &Counter::Reset);
        t.operation("Add", &Counter::Add);
    }
};

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        register_type<Counter>("TestCounter");
        engine = headless::make_engine();
        obj = &engine->create("Holder");
        c = obj->add<Counter>();
    }
    std::unique_ptr<Engine> engine;
    SceneObject* obj = nullptr;
    Counter* c = nullptr;
};

TEST_F(RegistryTest, FieldsPropertiesAndOperationsByName) {
    ReadContext ctx{*engine};
    set_member(*c, "rate", 2.25, ctx);
    EXPECT_FLOAT_EQ(c->rate, 2.25f);
    set_member(*c, "Count", 7, ctx);
    EXPECT_EQ(c->sets, 1);  // a property set goes through the setter
    EXPECT_EQ(get_member(*c, "Count"), 7);
    // The second point has two numbers, so its z reads as 0.
    set_member(*c, "points", json::parse("[[1,2,3],[4,5]]"), ctx);
    ASSERT_EQ(c->points.size(), 2u);
    EXPECT_EQ(c->points[1], Vec3(4, 5, 0));
    // The reference is written as an object path and looked up in the context's engine; reading it
    // back gives the path again.
    set_member(*c, "target", "Holder", ctx);
    EXPECT_EQ(c->target.get(), obj);
    EXPECT_EQ(get_member(*c, "target"), "Holder");
    // The array fills a and b in order: count is 7 from the property set, so 7 + 2 + 3 = 12 is
    // stored and returned.
    EXPECT_EQ(call_operation(*c, "Add", json::array({2, 3}), ctx), 12);
    call_operation(*c, "Reset", json(), ctx);
    EXPECT_EQ(c->count, 0);
}

TEST_F(RegistryTest, ErrorsNameTheMemberAndTheProblem) {
    ReadContext ctx{*engine};
    struct Case {
        const char* member;
        json value;
        const char* expect;
    };
    // In the "points" case element 1, counted from zero, is a bare 7 instead of an array, hence
    // the "[1]" in the message.
    const Case cases[] = {
        {"nope", 1, "no field or property 'nope'"},
        {"rate", "fast", "TestCounter.rate: expected a number"},
        {"points", json::parse("[[1,2,3],7]"), "TestCounter.points: [1]: expected [x, y, z]"},
        {"target", "Missing/Path", "no object at path 'Missing/Path'"},
    };
    for (const auto& k : cases) {
        try {
            set_member(*c, k.member, k.value, ctx);
            // Reached only when the bad value was accepted without a throw.
            ADD_FAILURE() << k.member << " accepted " << k.value;
        } catch (const FieldError& e) {
            EXPECT_NE(std::string(e.what()).find(k.expect), std::string::npos) << e.what();
        }
    }
    // Add takes two arguments and gets one here; the next call names an operation that reflect
    // does not register.
    EXPECT_THROW(call_operation(*c, "Add", json::array({1}), ctx), FieldError);
    EXPECT_THROW(call_operation(*c, "Launch", json(), ctx), FieldError);
}

}  // namespace
}  // namespace hs
