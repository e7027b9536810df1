#include "installer/settings_seed.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <system_error>

#include "installer/kit/file_tree.h"
#include "installer/kit/windows_path.h"
#include "platform/file_replace.h"

namespace vorlenta::installer {
namespace {

class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    kit::Status parse_document(JsonValue& value) {
        skip_space();
        if (!parse_value(value, 0)) return kit::Error{error_};
        skip_space();
        if (at_ < text_.size())
            return kit::Error{"invalid character after top-level value at offset " + std::to_string(at_)};
        return std::nullopt;
    }

private:
    bool fail(const std::string& what) {
        error_ = what + " at offset " + std::to_string(at_);
        return false;
    }
    void skip_space() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }
    bool literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) return fail("invalid literal");
        at_ += word.size();
        return true;
    }

    bool parse_value(JsonValue& out, int depth) {
        if (depth > 512) return fail("nesting too deep");
        if (at_ >= text_.size()) return fail("unexpected end of JSON input");
        const char c = text_[at_];
        if (c == '{') return parse_object(out, depth);
        if (c == '[') return parse_array(out, depth);
        if (c == '"') {
            std::string text;
            if (!parse_string(text)) return false;
            out.value = std::move(text);
            return true;
        }
        if (c == 't') return literal("true") && (out.value = true, true);
        if (c == 'f') return literal("false") && (out.value = false, true);
        if (c == 'n') return literal("null") && (out.value = nullptr, true);
        return parse_number(out);
    }

    bool parse_object(JsonValue& out, int depth) {
        JsonObject object;
        ++at_;
        skip_space();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            out.value = std::move(object);
            return true;
        }
        for (;;) {
            skip_space();
            if (at_ >= text_.size() || text_[at_] != '"') return fail("expected a member name");
            std::string name;
            if (!parse_string(name)) return false;
            skip_space();
            if (at_ >= text_.size() || text_[at_] != ':') return fail("expected ':'");
            ++at_;
            skip_space();
            JsonValue member;
            if (!parse_value(member, depth + 1)) return false;
            object[name] = std::move(member);
            skip_space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == '}') {
                ++at_;
                out.value = std::move(object);
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool parse_array(JsonValue& out, int depth) {
        JsonArray array;
        ++at_;
        skip_space();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            out.value = std::move(array);
            return true;
        }
        for (;;) {
            skip_space();
            JsonValue item;
            if (!parse_value(item, depth + 1)) return false;
            array.push_back(std::move(item));
            skip_space();
            if (at_ < text_.size() && text_[at_] == ',') {
                ++at_;
                continue;
            }
            if (at_ < text_.size() && text_[at_] == ']') {
                ++at_;
                out.value = std::move(array);
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    bool parse_number(JsonValue& out) {
        const std::size_t begin = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const auto digits = [&] {
            const std::size_t first = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ - first;
        };
        const std::size_t int_begin = at_;
        const std::size_t int_digits = digits();
        if (int_digits == 0) return fail("invalid character");
        if (int_digits > 1 && text_[int_begin] == '0') return fail("invalid number");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (digits() == 0) return fail("invalid number");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            if (digits() == 0) return fail("invalid number");
        }
        double number = 0;
        const auto result = std::from_chars(text_.data() + begin, text_.data() + at_, number);
        if (result.ec != std::errc() || !std::isfinite(number)) return fail("number out of range");
        out.value = number;
        return true;
    }

    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool hex4(unsigned& code) {
        if (at_ + 4 > text_.size()) return fail("invalid escape");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9') code |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') code |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') code |= static_cast<unsigned>(c - 'A' + 10);
            else return fail("invalid escape");
        }
        return true;
    }

    // One UTF-8 sequence starting at at_, checked; false for invalid UTF-8.
    bool copy_utf8(std::string& out) {
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[i]); };
        const unsigned char lead = byte(at_);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                                              : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                                                             : 0;
        if (length == 0 || at_ + length > text_.size()) return fail("invalid UTF-8");
        for (std::size_t i = 1; i < length; ++i)
            if ((byte(at_ + i) & 0xC0) != 0x80) return fail("invalid UTF-8");
        if (length == 3) {
            const unsigned second = byte(at_ + 1);
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0)) return fail("invalid UTF-8");
        }
        if (length == 4) {
            const unsigned second = byte(at_ + 1);
            if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) return fail("invalid UTF-8");
        }
        out.append(text_.substr(at_, length));
        at_ += length;
        return true;
    }

    bool parse_string(std::string& out) {
        ++at_;
        for (;;) {
            if (at_ >= text_.size()) return fail("unexpected end of string");
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) return fail("invalid character in string");
            if (c != '\\') {
                if (!copy_utf8(out)) return false;
                continue;
            }
            if (++at_ >= text_.size()) return fail("unexpected end of string");
            const char e = text_[at_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xD800 && code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        const std::size_t saved = at_;
                        at_ += 2;
                        unsigned low = 0;
                        if (!hex4(low)) return false;
                        if (low >= 0xDC00 && low < 0xE000) code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        else at_ = saved, code = 0xFFFD;
                    } else if (code >= 0xD800 && code < 0xE000) {
                        code = 0xFFFD;
                    }
                    append_utf8(out, code);
                    break;
                }
                default: return fail("invalid escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string error_;
};

void write_string(std::string& out, const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '<':
            case '>':
            case '&':
                out += "\\u00";
                out += kHex[byte >> 4];
                out += kHex[byte & 0xF];
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void write_value(std::string& out, const JsonValue& value, int depth) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    const std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::nullptr_t>) {
                out += "null";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, double>) {
                out += json_number(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                write_string(out, v);
            } else if constexpr (std::is_same_v<T, JsonArray>) {
                if (v.empty()) {
                    out += "[]";
                    return;
                }
                out += "[\n";
                for (std::size_t i = 0; i < v.size(); ++i) {
                    out += inner;
                    write_value(out, v[i], depth + 1);
                    out += i + 1 < v.size() ? ",\n" : "\n";
                }
                out += indent + "]";
            } else {
                if (v.empty()) {
                    out += "{}";
                    return;
                }
                out += "{\n";
                std::size_t i = 0;
                for (const auto& [name, member] : v) {
                    out += inner;
                    write_string(out, name);
                    out += ": ";
                    write_value(out, member, depth + 1);
                    out += ++i < v.size() ? ",\n" : "\n";
                }
                out += indent + "}";
            }
        },
        value.value);
}

}  // namespace

kit::Status parse_json(std::string_view text, JsonValue& value) { return Parser(text).parse_document(value); }

std::string json_number(double number) {
    const double magnitude = std::fabs(number);
    const bool exponent = magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21);
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, number,
                                      exponent ? std::chars_format::scientific : std::chars_format::fixed);
    std::string out(text, result.ptr);
    // e-07 becomes e-7.
    const std::size_t n = out.size();
    if (exponent && n >= 4 && out[n - 4] == 'e' && out[n - 3] == '-' && out[n - 2] == '0') out.erase(n - 2, 1);
    return out;
}

std::string write_settings_json(const JsonValue& value) {
    std::string out;
    write_value(out, value, 0);
    out += '\n';
    return out;
}

kit::Status seed_app_language(const std::string& settings_path, const std::string& language) {
    const std::string folder = kit::parent_folder(settings_path);
    (void)kit::make_folders(folder);
    JsonObject settings;
    if (kit::path_exists(settings_path)) {
        std::ifstream in(kit::fs_path(settings_path), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in.good() && !in.eof())
            return kit::Error{"cannot read " + settings_path + "; the file is left unchanged"};
        if (!in.is_open()) return kit::Error{"cannot open " + settings_path + "; the file is left unchanged"};
        JsonValue parsed;
        if (kit::Status failed = parse_json(bytes.str(), parsed))
            return kit::Error{settings_path + " is not valid JSON (" + failed->text + "); the file is left unchanged"};
        if (auto* object = std::get_if<JsonObject>(&parsed.value)) settings = std::move(*object);
    }
    settings["ui_language"] = JsonValue{language};
    const std::string text = write_settings_json(JsonValue{std::move(settings)});
    const std::string temporary = kit::join_path(folder, "settings.tmp");
    if (const std::error_code code = platform::write_file_synced(kit::fs_path(temporary), text))
        return kit::file_error("write", temporary, code);
    if (const std::error_code code = platform::replace_file(kit::fs_path(temporary), kit::fs_path(settings_path))) {
        (void)kit::remove_tree(temporary);
        return kit::file_error("replace", settings_path, code);
    }
    return std::nullopt;
}

}  // namespace vorlenta::installer
