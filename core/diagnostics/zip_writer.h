#pragma once
// A small ZIP writer over zlib: every entry deflated at one level, entries compressed in parallel
// piece by piece (each into a part file of its own, so memory does not grow with the entries'
// sizes) and written in the order given. Names that are not plain ASCII are stored in UTF-8 with the
// UTF-8 flag (general-purpose bit 11); ASCII names are stored without it. Entry times are DOS
// local times. Archives beyond 4 GiB or 65535 entries are refused (the support report is bounded
// far below that).

#include <QDateTime>
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

namespace vorlenta {

class ZipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ZipEntry {
    QString name;             // with forward slashes
    QString source_path;      // file to read, or empty to use `bytes`
    std::string bytes;
    QDateTime modified;       // local time of the entry
};

// Writes the archive to `path` (created or truncated), compressing `threads` entries at a time
// (<= 0: one per core).
// Throws ZipError (and FileOpError-like messages for unreadable sources).
void write_zip(const QString& path, const std::vector<ZipEntry>& entries, int level = 3, int threads = 0);

}  // namespace vorlenta
