#pragma once
// What kind of page the service browser shows (Google's sign-in, YouTube Studio, anything else), and
// the English-interface hint on the Studio addresses the worker builds. Pure; any thread.

#include <QString>
#include <QStringList>

#include <stdexcept>
#include <utility>

namespace vorlenta {

inline constexpr const char* GOOGLE_LOGIN_HOST = "accounts.google.com";
inline constexpr const char* YOUTUBE_STUDIO_HOST = "studio.youtube.com";

// Page kinds.
inline constexpr const char* PAGE_KIND_LOGIN = "login";
inline constexpr const char* PAGE_KIND_STUDIO = "studio";
inline constexpr const char* PAGE_KIND_OTHER = "other";
inline constexpr const char* PAGE_KIND_CLOSED = "closed";

// An address whose authority cannot be split (an unmatched square bracket).
class InvalidUrlError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The host, case-folded and without trailing dots; empty without an authority or when it cannot be
// split.
QString url_hostname(const QString& url);
bool is_google_login_url(const QString& url);
bool is_youtube_studio_url(const QString& url);
// "login", "studio" or "other".
QString classify_browser_url(const QString& url);
// Over the page list of the remote-debugging endpoint: ("studio", last Studio page), else ("login",
// last sign-in page), else ("closed", "") for no page, else ("other", last page).
std::pair<QString, QString> classify_remote_debug_targets(const QStringList& urls);
// The address with hl=en and persist_hl=1 in its query when its host is exactly the Studio host,
// else unchanged. Throws InvalidUrlError for an address that cannot be split.
QString with_studio_english_hint(const QString& url);

}  // namespace vorlenta
