/*
 * Splits an address by hand into scheme, authority, path, query and fragment, and answers from
 * those parts which Google service a page belongs to. The classifying functions go through the
 * host alone, so a service name inside a path or query does not count. An address that cannot be
 * split gives them an empty host, which matches no service, while the function that adds the
 * language hint throws for it. That function decodes the query into pairs, sets its own two and
 * encodes the result again.
 */
#include "core/studio/browser_urls.h"

#include <QByteArray>

#include <optional>
#include <vector>

#include "core/base/text_utils.h"

namespace vorlenta {

namespace {

struct SplitUrl {
    QString scheme;  // without the colon; empty when there is none
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    QString fragment;
    QString host;  // case-folded, trailing dots removed
    bool splittable = true;
};

bool is_scheme_char(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
           c == u'-' || c == u'.';
}

SplitUrl split_url(const QString& url) {
    SplitUrl parts;
    qsizetype pos = 0;
    // A scheme counts only when a colon ends it; otherwise the text is read again from its start
    // as a path. An address without "//" therefore has no host: in "studio.youtube.com:443/x" the
    // part before the colon becomes the scheme.
    if (!url.isEmpty() && ((url.at(0) >= u'a' && url.at(0) <= u'z') || (url.at(0) >= u'A' && url.at(0) <= u'Z'))) {
        qsizetype i = 1;
        while (i < url.size() && is_scheme_char(url.at(i))) ++i;
        if (i < url.size() && url.at(i) == u':') {
            parts.scheme = url.left(i);
            pos = i + 1;
        }
    }
    if (QStringView(url).mid(pos).startsWith(QLatin1String("//"))) {
        pos += 2;
        qsizetype end = pos;
        while (end < url.size() && url.at(end) != u'/' && url.at(end) != u'?' && url.at(end) != u'#') ++end;
        parts.authority = url.mid(pos, end - pos);
        pos = end;

        const QString& authority = *parts.authority;
        // Compares only whether each kind of bracket occurs: "[::1]" passes, "[::1" does not.
        parts.splittable = authority.contains(u'[') == authority.contains(u']');
        // The last "@" ends the user part, so "a@b@host:443" leaves "host:443". Without one,
        // lastIndexOf gives -1 and the whole authority is taken.
        const QString host_port = authority.mid(authority.lastIndexOf(u'@') + 1);
        QString host;
        // Colons inside brackets belong to the address, not to a port: "[::1]:9222" gives "::1".
        if (const qsizetype open = host_port.indexOf(u'['); open >= 0) {
            const qsizetype closing = host_port.indexOf(u']', open + 1);
            host = host_port.mid(open + 1, closing < 0 ? -1 : closing - open - 1);
        } else {
            const qsizetype colon = host_port.indexOf(u':');
            host = colon < 0 ? host_port : host_port.left(colon);
        }
        if (parts.splittable) {
            host = casefold(host);
            while (host.endsWith(u'.')) host.chop(1);
            parts.host = host;
        }
    }
    qsizetype end = pos;
    while (end < url.size() && url.at(end) != u'?' && url.at(end) != u'#') ++end;
    parts.path = url.mid(pos, end - pos);
    pos = end;
    if (pos < url.size() && url.at(pos) == u'?') {
        // Only "#" ends the query; a further "?" stays part of it.
        end = url.indexOf(u'#', pos);
        if (end < 0) end = url.size();
        parts.query = url.mid(pos + 1, end - pos - 1);
        pos = end;
    }
    if (pos < url.size() && url.at(pos) == u'#') parts.fragment = url.mid(pos + 1);
    return parts;
}

// Accepts the service host itself or a name below it. The character before the suffix must be a
// dot, so "a.studio.youtube.com" matches and "notstudio.youtube.com" does not. The size check
// keeps that index in range and demands something before the dot.
bool host_matches(const QString& host, const char* service_host) {
    const QLatin1String service(service_host);
    if (host.isEmpty()) return false;
    if (host == service) return true;
    return host.size() > service.size() + 1 && host.endsWith(service) &&
           host.at(host.size() - service.size() - 1) == u'.';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" as a blank, %XX escapes as bytes, the bytes read as UTF-8 (invalid sequences as U+FFFD).
QString decode_query_part(const QString& part) {
    // Works on bytes because one character may span several escapes: "%D1%8F" is a single letter.
    // A broken escape such as "%zz" stays as literal text.
    const QByteArray bytes = part.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '+') {
            decoded.append(' ');
        } else if (c == '%' && i + 2 < bytes.size() && hex_value(bytes.at(i + 1)) >= 0 &&
                   hex_value(bytes.at(i + 2)) >= 0) {
            decoded.append(static_cast<char>(hex_value(bytes.at(i + 1)) * 16 + hex_value(bytes.at(i + 2))));
            i += 2;
        } else {
            decoded.append(c);
        }
    }
    return QString::fromUtf8(decoded);
}

QString encode_query_part(const QString& part) {
    static const char* kHex = "0123456789ABCDEF";
    const QByteArray bytes = part.toUtf8();
    QString encoded;
    encoded.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // Plain char may be signed; without the cast a byte above 0x7F could give a negative index
        // into kHex. 0xD1 yields the digits at 13 and 1, "D1".
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
            c == '-' || c == '~') {
            encoded.append(QLatin1Char(static_cast<char>(c)));
        } else if (c == ' ') {
            encoded.append(u'+');
        } else {
            encoded.append(u'%');
            encoded.append(QLatin1Char(kHex[c >> 4]));
            encoded.append(QLatin1Char(kHex[c & 0x0F]));
        }
    }
    return encoded;
}

}  // namespace

QString url_hostname(const QString& url) {
    const SplitUrl parts = split_url(url);
    return parts.splittable ? parts.host : QString();
}

bool is_google_login_url(const QString& url) { return host_matches(url_hostname(url), GOOGLE_LOGIN_HOST); }

bool is_youtube_studio_url(const QString& url) { return host_matches(url_hostname(url), YOUTUBE_STUDIO_HOST); }

QString classify_browser_url(const QString& url) {
    if (is_google_login_url(url)) return QString::fromLatin1(PAGE_KIND_LOGIN);
    if (is_youtube_studio_url(url)) return QString::fromLatin1(PAGE_KIND_STUDIO);
    return QString::fromLatin1(PAGE_KIND_OTHER);
}

// One Studio page outweighs any number of sign-in pages, wherever it stands in the list.
std::pair<QString, QString> classify_remote_debug_targets(const QStringList& urls) {
    QString last_studio;
    QString last_login;
    bool studio = false;
    bool login = false;
    for (const QString& url : urls) {
        if (is_youtube_studio_url(url)) {
            studio = true;
            last_studio = url;
        } else if (is_google_login_url(url)) {
            login = true;
            last_login = url;
        }
    }
    if (studio) return {QString::fromLatin1(PAGE_KIND_STUDIO), last_studio};
    if (login) return {QString::fromLatin1(PAGE_KIND_LOGIN), last_login};
    // Must come before the last return, since back() needs a non-empty list.
    if (urls.isEmpty()) return {QString::fromLatin1(PAGE_KIND_CLOSED), QString()};
    return {QString::fromLatin1(PAGE_KIND_OTHER), urls.back()};
}

QString with_studio_english_hint(const QString& url) {
    const SplitUrl parts = split_url(url);
    if (!parts.splittable) throw InvalidUrlError("Invalid URL: unmatched square bracket in " + url.toStdString());
    // Stricter than is_youtube_studio_url: a subdomain is returned untouched, with its query not
    // re-encoded.
    if (!parts.authority || parts.host != QLatin1String(YOUTUBE_STUDIO_HOST)) return url;

    // Names in the order of their first occurrence, each with its last value.
    std::vector<std::pair<QString, QString>> pairs;
    // Overwriting keeps the position: "hl=ru&v=1" becomes "hl=en&v=1&persist_hl=1".
    const auto set = [&pairs](const QString& name, const QString& value) {
        for (auto& pair : pairs) {
            if (pair.first == name) {
                pair.second = value;
                return;
            }
        }
        pairs.emplace_back(name, value);
    };
    if (parts.query) {
        for (const QString& piece : parts.query->split(u'&')) {
            if (piece.isEmpty()) continue;
            const qsizetype equals = piece.indexOf(u'=');
            // A name without "=" gets an empty value and is written back as "name=".
            if (equals < 0) {
                set(decode_query_part(piece), QString());
            } else {
                set(decode_query_part(piece.left(equals)), decode_query_part(piece.mid(equals + 1)));
            }
        }
    }
    set(QStringLiteral("hl"), QStringLiteral("en"));
    set(QStringLiteral("persist_hl"), QStringLiteral("1"));

    QStringList encoded;
    encoded.reserve(static_cast<qsizetype>(pairs.size()));
    for (const auto& [name, value] : pairs) encoded.append(encode_query_part(name) + u'=' + encode_query_part(value));

    QString rebuilt;
    if (!parts.scheme.isEmpty()) rebuilt += parts.scheme + u':';
    // Authority and path go back as they were written, so user, port and letter case survive.
    rebuilt += QStringLiteral("//") + *parts.authority + parts.path + u'?' + encoded.join(u'&');
    if (!parts.fragment.isEmpty()) rebuilt += u'#' + parts.fragment;
    return rebuilt;
}

}  // namespace vorlenta
