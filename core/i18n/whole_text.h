#pragma once
// A text looked up whole: for a text that may carry the user's own words (a video's title) or be
// shown already, which a lookup of known fragments (i18n::tr) would change.

#include <QString>

namespace vorlenta::i18n {

// The text as it reads in the current interface language when its table holds the text whole, else
// as it is.
QString tr_whole(const QString& text);

}  // namespace vorlenta::i18n
