// Answers handed to the page as script values, checked in a real script engine.
#include <gtest/gtest.h>

#include <jsc/jsc.h>

#include <string>

#include "shell/gtk/json_to_jsc.hpp"

namespace tvr::gtk {
namespace {

class JsonToScriptValue : public ::testing::Test {
protected:
    void TearDown() override { g_object_unref(context_); }

    // What a script sees: the value's JSON text read back, or what `probe`
    // (a function of the value) returns.
    Json seen(const Json& value, const char* probe = "v => v") {
        JSCValue* converted = jsonToScriptValue(context_, value);
        JSCValue* function = jsc_context_evaluate(context_, (std::string("(") + probe + ")").c_str(), -1);
        JSCValue* result = jsc_value_function_call(function, JSC_TYPE_VALUE, converted, G_TYPE_NONE);
        char* text = jsc_value_to_json(result, 0);
        Json parsed = Json::parse(text ? text : "null");
        g_free(text);
        for (JSCValue* v : {converted, function, result}) g_object_unref(v);
        return parsed;
    }

    JSCContext* context_ = jsc_context_new();
};

TEST_F(JsonToScriptValue, HoldsWhatTheJsonHolds) {
    const Json cases[] = {
        Json(nullptr),
        Json(true),
        Json(-12),
        Json(4294967295u),
        Json(0.5),
        Json("plain"),
        Json("naïve → 漢字 🙂"),
        Json::array(),
        Json::object(),
        Json{{"ok", true}, {"value", {{"output", "line 1\r\nline 2\r\n"}, {"running", true}, {"statusMessage", nullptr}}}},
        Json{{"list", {1, "two", {{"three", 3}}, Json::array({false})}}},
        Json{{"key with \"quotes\" and ünïcode", "v"}},
    };
    for (const auto& value : cases) EXPECT_EQ(seen(value), value) << value.dump();
}

TEST_F(JsonToScriptValue, KeepsNulCharactersAndRepairsInvalidBytes) {
    EXPECT_EQ(seen(Json(std::string("a\0b", 3)), "v => [v.length, v.charCodeAt(1)]"), Json({3, 0}));
    // A lone continuation byte and a cut-off sequence each become one U+FFFD.
    EXPECT_EQ(seen(Json(std::string("x\x80y\xE2\x82"))), Json("x\xEF\xBF\xBDy\xEF\xBF\xBD"));
}

TEST_F(JsonToScriptValue, ObjectsAreOrdinaryObjects) {
    EXPECT_EQ(seen(Json{{"a", 1}}, "v => [Object.getPrototypeOf(v) === Object.prototype, Array.isArray(v)]"),
              Json({true, false}));
    EXPECT_EQ(seen(Json::array({1, 2}), "v => [Array.isArray(v), v.length]"), Json({true, 2}));
}

}  // namespace
}  // namespace tvr::gtk
