#pragma once
// Readable GoogleTest output for lists of texts and JSON records (QString's own printer comes with
// the locale fixture).

#include <QString>
#include <QStringList>

#include <ostream>

#include "core/base/json_text.h"
#include "support/locale_fixture.h"

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace nlohmann {
inline void PrintTo(const ordered_json& value, std::ostream* os) { *os << value.dump(); }
}  // namespace nlohmann
