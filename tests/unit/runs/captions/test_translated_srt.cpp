// A language's translated SRT file and its cache sidecar on real files: the sidecar names the file it
// was written for, and a file is reused only beside the sidecar of that very file, also when a write
// was cut short between the two files.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/base/json_text.h"
#include "core/base/state_files.h"
#include "core/runs/captions/translated_srt.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::testing {
namespace {

using Op = FaultyFileOps::Op;

const char kSource[] =
    "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nLast words\n";

class TranslatedSrtTest : public ::testing::Test {
protected:
    QString dir() const { return state.data(QStringLiteral("subtitle_sources/translated/vid")); }
    QString srt() const { return captions::translated_srt_path(dir(), QStringLiteral("de")); }
    QString sidecar() const { return captions::translated_sidecar_path(dir(), QStringLiteral("de")); }
    Json sidecar_json() const { return parse_json_utf8(read_bytes(sidecar()).toStdString()); }

    // The German track of the source, made with `model`: its signature and the written file.
    QString signature(const QString& model) const {
        return captions::srt_cache_signature(
            captions::srt_cache_base(captions::OPENAI_SRT_NAMESPACE, QStringLiteral("digest"), QStringLiteral("en"), model,
                                     QStringLiteral("dictionary:none")),
            QStringLiteral("de"));
    }
    void write(const QString& model, const QString& text) const {
        const QHash<int, QString> translations{{1, text + QStringLiteral(" 1")}, {2, text + QStringLiteral(" 2")}};
        captions::write_prepared_srt(dir(), QStringLiteral("de"), source, translations, signature(model),
                                     {QStringLiteral("openai"), model, QStringLiteral("digest"), QStringLiteral("dictionary:none")});
    }
    bool reusable(const QString& model) const {
        return captions::translated_srt_reusable(dir(), QStringLiteral("de"), source, signature(model));
    }

    TempStateRoot state;
    const SrtDocument source = parse_srt_text(QString::fromUtf8(kSource));
};

TEST_F(TranslatedSrtTest, TheSidecarNamesTheFileItWasWrittenFor) {
    write(QStringLiteral("model-a"), QStringLiteral("Hallo"));
    const Json meta = sidecar_json();
    std::vector<std::string> keys;
    for (const auto& item : meta.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "signature", "provider", "model", "source_sha256",
                                              "dictionary_signature", "cue_count", "srt_sha256", "srt_size",
                                              "srt_modified_ns"}));
    EXPECT_EQ(meta["srt_sha256"], captions::file_sha256(srt()).toStdString());
    EXPECT_TRUE(reusable(QStringLiteral("model-a")));
    EXPECT_FALSE(reusable(QStringLiteral("model-b")));

    // The same cues with another text: the sidecar describes another file.
    write_bytes(srt(), read_bytes(srt()).replace("Hallo", "Ciao!"));
    EXPECT_FALSE(reusable(QStringLiteral("model-a")));
}

// The sidecar keeps the file's size and modification time beside its digest: while both still hold,
// the file is taken without hashing it again; when either differs, or when the file's time is not
// older than the sidecar (a rewrite in that same instant could keep both), the digest decides.
TEST_F(TranslatedSrtTest, TheDigestIsTakenAgainOnlyWhenTheFilesSizeOrTimeChanged) {
    write(QStringLiteral("model-a"), QStringLiteral("Hallo"));
    const Json meta = sidecar_json();
    ASSERT_EQ(meta.value("srt_size", qint64{-1}), QFileInfo(srt()).size());
    using FileTime = std::filesystem::file_time_type;
    const FileTime srt_time = std::filesystem::last_write_time(std::filesystem::path(srt().toStdU16String()));
    ASSERT_EQ(meta.value("srt_modified_ns", -1LL),
              std::chrono::duration_cast<std::chrono::nanoseconds>(srt_time.time_since_epoch()).count());
    const auto set_time_ns = [](const QString& path, long long ns) {
        std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()),
                                         FileTime(std::chrono::duration_cast<FileTime::duration>(std::chrono::nanoseconds(ns))));
    };
    const long long written_ns = meta.value("srt_modified_ns", -1LL);
    const QByteArray original = read_bytes(srt());
    // Other bytes of the same size, with the file's recorded time put back: only the digest would see it.
    const auto rewrite_keeping_stamp = [&](long long sidecar_ns) {
        write_bytes(srt(), QByteArray(original).replace("Hallo", "Ciao!"));
        set_time_ns(srt(), written_ns);
        set_time_ns(sidecar(), sidecar_ns);
    };
    struct Case {
        const char* name;
        long long srt_shift_ns;
        long long sidecar_shift_ns;
        bool reused;
    };
    const Case cases[] = {
        {"size and time hold: not hashed again", 0, 1000000, true},
        {"time moved by a nanosecond: hashed", 1, 1000000, false},
        {"file as new as its sidecar: hashed", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rewrite_keeping_stamp(written_ns + c.sidecar_shift_ns);
        set_time_ns(srt(), written_ns + c.srt_shift_ns);
        EXPECT_EQ(reusable(QStringLiteral("model-a")), c.reused);
    }
    // A sidecar written before it kept the stamp still works: the digest decides.
    Json older = meta;
    older.erase("srt_size");
    older.erase("srt_modified_ns");
    write_bytes(sidecar(), QByteArray::fromStdString(dump_json(older, JsonStyle::Indented)));
    rewrite_keeping_stamp(written_ns + 1000000);
    EXPECT_FALSE(reusable(QStringLiteral("model-a")));
    write_bytes(srt(), original);
    EXPECT_TRUE(reusable(QStringLiteral("model-a")));
    // A stamp that is no number counts as none.
    older["srt_size"] = "big";
    older["srt_modified_ns"] = written_ns;
    write_bytes(sidecar(), QByteArray::fromStdString(dump_json(older, JsonStyle::Indented)));
    rewrite_keeping_stamp(written_ns + 1000000);
    EXPECT_FALSE(reusable(QStringLiteral("model-a")));
}

// A run with model B rewrites the file, and the write of its sidecar fails (a kill, a full disk):
// the old sidecar still carries model A's signature, but it names model A's file, so a later run
// with model A translates again instead of taking model B's text as its own.
TEST_F(TranslatedSrtTest, AWriteCutShortBetweenTheTwoFilesLeavesNoReusablePair) {
    write(QStringLiteral("model-a"), QStringLiteral("Hallo"));
    const QByteArray old_sidecar = read_bytes(sidecar());
    for (const Op op : {Op::Write, Op::Replace}) {
        SCOPED_TRACE(op == Op::Write ? "sidecar not written" : "sidecar not replaced");
        {
            auto ops = std::make_shared<FaultyFileOps>();
            const ScopedFileOps scoped(ops);
            ops->fail(op, QStringLiteral(".srt.meta.json"), 1);
            EXPECT_THROW(write(QStringLiteral("model-b"), QStringLiteral("Servus")), FileOpError);
        }
        EXPECT_EQ(read_bytes(sidecar()), old_sidecar);
        EXPECT_TRUE(read_bytes(srt()).contains("Servus"));
        EXPECT_FALSE(reusable(QStringLiteral("model-a")));
        EXPECT_FALSE(reusable(QStringLiteral("model-b")));
        EXPECT_EQ(list_names(dir()), (QStringList{"de.srt", "de.srt.meta.json"}));
    }
    // The next complete write pairs them again.
    write(QStringLiteral("model-b"), QStringLiteral("Servus"));
    EXPECT_TRUE(reusable(QStringLiteral("model-b")));
}

// Sidecars of earlier versions name no file. Their writer, too, wrote the file before the sidecar:
// such a sidecar belongs to the file when it is not older than it.
TEST_F(TranslatedSrtTest, AnEarlierSidecarWithoutTheFilesDigestIsJudgedByItsTime) {
    write(QStringLiteral("model-a"), QStringLiteral("Hallo"));
    Json meta = sidecar_json();
    meta.erase("srt_sha256");
    write_bytes(sidecar(), QByteArray::fromStdString(dump_json(meta, JsonStyle::Indented)));
    const auto set_time = [](const QString& path, const QDateTime& when) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    };
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-3600);
    struct Case {
        const char* name;
        int srt_offset_s;
        int sidecar_offset_s;
        bool reused;
    };
    const Case cases[] = {
        {"sidecar written after the file", 0, 1, true},
        {"both in the same instant", 5, 5, true},
        {"file rewritten after the sidecar", 60, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_time(srt(), earlier.addSecs(c.srt_offset_s));
        set_time(sidecar(), earlier.addSecs(c.sidecar_offset_s));
        EXPECT_EQ(reusable(QStringLiteral("model-a")), c.reused);
    }
    // A digest that is no text counts as naming another file.
    meta["srt_sha256"] = 1;
    write_bytes(sidecar(), QByteArray::fromStdString(dump_json(meta, JsonStyle::Indented)));
    EXPECT_FALSE(reusable(QStringLiteral("model-a")));
}

}  // namespace
}  // namespace vorlenta::testing
