// The module constants of the worker: the two URL patterns of the Studio readers.

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"

namespace vorlenta::browser {

const QRegularExpression& CHANNEL_RE() {
    static const QRegularExpression pattern = make_regex(QStringLiteral("/channel/(UC[0-9A-Za-z_-]+)"));
    return pattern;
}

const QRegularExpression& VIDEO_RE() {
    static const QRegularExpression pattern =
        make_regex(QStringLiteral("^/video/([0-9A-Za-z_-]{6,})/edit(?:[?#].*)?$"));
    return pattern;
}

}  // namespace vorlenta::browser
