#include "playwright/serialization.h"

#include <cmath>
#include <limits>
#include <map>

namespace vorlenta::playwright {

Json serialize_value(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
        return Json{{"v", "null"}};
    case Json::value_t::boolean:
        return Json{{"b", value.get<bool>()}};
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return Json{{"n", value}};
    case Json::value_t::number_float: {
        const double number = value.get<double>();
        if (std::isnan(number)) return Json{{"v", "NaN"}};
        if (std::isinf(number)) return Json{{"v", number > 0 ? "Infinity" : "-Infinity"}};
        if (number == 0 && std::signbit(number)) return Json{{"v", "-0"}};
        return Json{{"n", number}};
    }
    case Json::value_t::string:
        return Json{{"s", value}};
    case Json::value_t::array: {
        Json items = Json::array();
        for (const auto& item : value) items.push_back(serialize_value(item));
        return Json{{"a", std::move(items)}};
    }
    case Json::value_t::object: {
        Json members = Json::array();
        for (auto it = value.begin(); it != value.end(); ++it)
            members.push_back(Json{{"k", it.key()}, {"v", serialize_value(it.value())}});
        return Json{{"o", std::move(members)}};
    }
    default:
        return Json{{"v", "undefined"}};
    }
}

Json serialize_argument(const std::optional<Json>& argument) {
    return Json{{"value", argument ? serialize_value(*argument) : Json{{"v", "undefined"}}}, {"handles", Json::array()}};
}

namespace {

Json number_value(double number) {
    constexpr double exact_limit = 9007199254740992.0;  // 2^53
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) <= exact_limit &&
        !(number == 0 && std::signbit(number)))
        return Json(static_cast<std::int64_t>(number));
    return Json(number);
}

// A text member of an object, or the empty text for anything else: the value comes from the driver.
std::string text_member(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json parse(const Json& sv, std::map<int, Json>& seen) {
    if (!sv.is_object()) return nullptr;
    if (auto it = sv.find("n"); it != sv.end()) return it->is_number() ? number_value(it->get<double>()) : Json();
    if (auto it = sv.find("s"); it != sv.end()) return *it;
    if (auto it = sv.find("b"); it != sv.end()) return *it;
    if (auto it = sv.find("v"); it != sv.end()) {
        const std::string special = it->is_string() ? it->get<std::string>() : std::string();
        if (special == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (special == "Infinity") return std::numeric_limits<double>::infinity();
        if (special == "-Infinity") return -std::numeric_limits<double>::infinity();
        if (special == "-0") return -0.0;
        return nullptr;  // null, undefined
    }
    if (auto it = sv.find("d"); it != sv.end()) return *it;
    if (auto it = sv.find("u"); it != sv.end()) return *it;
    if (auto it = sv.find("bi"); it != sv.end()) return *it;
    if (auto it = sv.find("r"); it != sv.end()) return "/" + text_member(*it, "p") + "/" + text_member(*it, "f");
    if (auto it = sv.find("e"); it != sv.end())
        return Json{{"name", text_member(*it, "n")}, {"message", text_member(*it, "m")}, {"stack", text_member(*it, "s")}};
    if (auto it = sv.find("ref"); it != sv.end()) {
        auto found = it->is_number_integer() ? seen.find(it->get<int>()) : seen.end();
        return found == seen.end() ? Json() : found->second;  // a cycle back to an open container: null
    }
    if (auto it = sv.find("a"); it != sv.end() && it->is_array()) {
        Json items = Json::array();
        for (const auto& item : *it) items.push_back(parse(item, seen));
        if (auto id = sv.find("id"); id != sv.end() && id->is_number_integer()) seen[id->get<int>()] = items;
        return items;
    }
    if (auto it = sv.find("o"); it != sv.end() && it->is_array()) {
        Json members = Json::object();
        for (const auto& member : *it)
            if (member.is_object() && member.contains("k") && member["k"].is_string())
                members[member["k"].get<std::string>()] = parse(member.value("v", Json()), seen);
        if (auto id = sv.find("id"); id != sv.end() && id->is_number_integer()) seen[id->get<int>()] = members;
        return members;
    }
    return nullptr;  // handles, typed arrays, functions
}

}  // namespace

Json parse_serialized_value(const Json& serialized) {
    std::map<int, Json> seen;
    return parse(serialized, seen);
}

}  // namespace vorlenta::playwright
