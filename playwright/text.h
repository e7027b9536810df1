#pragma once
// Texts of the driver's messages as QString. The decoder keeps a leading U+FEFF: inside a message it
// is a character of the page's text, not a byte order mark (QString::fromUtf8 would drop it).

#include <QString>
#include <QStringDecoder>

#include <string_view>

namespace vorlenta::playwright {

inline QString from_utf8(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace vorlenta::playwright
