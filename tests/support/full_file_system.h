#pragma once
// A small file system of its own, mounted over a folder for one test (tests run as root) and then
// filled up; not mounted where the machine does not let a test mount one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace vorlenta::testing {

class FullFileSystem {
public:
    explicit FullFileSystem(const QString& folder) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                               QStringLiteral("size=8m"), QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~FullFileSystem() {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    // Writes a filler file until no byte more fits (an earlier filler is written over).
    void fill() const {
        QFile filler(QDir(folder_).filePath(QStringLiteral("filler.bin")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        for (const qsizetype piece : {qsizetype(64 * 1024), qsizetype(4096), qsizetype(1)}) {
            const QByteArray bytes(piece, '\0');
            while (filler.write(bytes) == piece && filler.flush()) {
            }
        }
    }

private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace vorlenta::testing
