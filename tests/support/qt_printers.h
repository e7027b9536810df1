#pragma once
// Readable GoogleTest output for Qt texts and JSON records.

#include <QString>
#include <QStringList>

#include <ostream>

#include "core/base/json_text.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) *os << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *os << '}';
}

namespace nlohmann {
inline void PrintTo(const ordered_json& value, std::ostream* os) { *os << value.dump(); }
}  // namespace nlohmann
