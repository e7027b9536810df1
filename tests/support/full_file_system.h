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
    // `size` as mount(8) takes it: "8m", "4m", ...
    explicit FullFileSystem(const QString& folder, const QString& size = QStringLiteral("8m")) : folder_(folder) {
        QDir().mkpath(folder);
        mounted_ = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                               QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~FullFileSystem() {
        if (mounted_) QProcess::execute(QStringLiteral("umount"), {folder_});
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;
    bool mounted() const { return mounted_; }
    // Gives the file system another size, its files kept: room again after a full disk.
    bool resize(const QString& size) const {
        return mounted_ && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,size=") + size,
                                                                       folder_}) == 0;
    }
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
