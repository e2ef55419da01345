#include "shell/gtk/json_to_jsc.hpp"

#include <string>
#include <string_view>

#include "bridge/utf8.hpp"

namespace tvr::gtk {

JSCValue* jsonToScriptValue(JSCContext* context, const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: {
            JSCValue* object = jsc_value_new_object(context, nullptr, nullptr);
            for (const auto& [key, member] : value.items()) {
                JSCValue* converted = jsonToScriptValue(context, member);
                jsc_value_object_set_property(object, key.c_str(), converted);
                g_object_unref(converted);
            }
            return object;
        }
        case Json::value_t::array: {
            GPtrArray* items = g_ptr_array_new_full(static_cast<guint>(value.size()), g_object_unref);
            for (const auto& item : value) g_ptr_array_add(items, jsonToScriptValue(context, item));
            JSCValue* array = jsc_value_new_array_from_garray(context, items);
            g_ptr_array_unref(items);
            return array;
        }
        case Json::value_t::string: {
            // From bytes with their length, as a string may hold U+0000. The
            // engine takes only valid UTF-8; invalid bytes become U+FFFD, as
            // in the JSON text of events.
            const auto& text = value.get_ref<const std::string&>();
            std::string repaired;
            std::string_view valid = text;
            if (validUtf8Prefix(text) != text.size()) valid = repaired = toValidUtf8(std::string_view(text));
            GBytes* bytes = g_bytes_new_static(valid.data(), valid.size());
            JSCValue* string = jsc_value_new_string_from_bytes(context, bytes);
            g_bytes_unref(bytes);
            return string;
        }
        case Json::value_t::boolean:
            return jsc_value_new_boolean(context, value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return jsc_value_new_number(context, value.get<double>());
        default:  // null, and the binary and discarded kinds no answer holds
            return jsc_value_new_null(context);
    }
}

}  // namespace tvr::gtk
