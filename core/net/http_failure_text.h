#pragma once
// A failed transfer in the user's words.

#include <QString>

#include "core/net/http_client.h"

namespace vorlenta {

// The failure of a transfer as the user is told it, without the transfer library's own words (they
// belong in the log): "сервер не ответил вовремя", "соединение прервалось или не установилось", ...
QString http_failure_text(const HttpError& error);

}  // namespace vorlenta
