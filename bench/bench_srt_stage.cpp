// The provider stage of a caption run over 20 languages of a 600-cue track, the translation memory
// holding 70 % of the cues for half of them, the OpenAI client talking to the fake model over
// loopback HTTPS. First run: the requests and cues sent beside the structural minimum (one call per
// distinct set of missing cues, split into the client's chunks of at most 40 lines and 9000 characters, each
// missing cue once per set). Second run (every file reused): the stage's time beside parsing the 20
// files and reading the 20 sidecars directly, in interleaved blocks; limit 1.3x. Beside it, the same
// run over sidecars of the earlier form, without the files' size and time, where every file is hashed
// again (the earlier figure).

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include "bench/bench_interleaved.h"
#include "core/base/json_text.h"
#include "core/memory/memory_keys.h"
#include "core/memory/translation_memory.h"
#include "core/providers/openai/openai_translation.h"
#include "core/providers/openai/openai_translation_governor.h"
#include "core/runs/captions/srt_stage.h"
#include "core/runs/captions/translated_srt.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "tests/support/fake_model_server.h"

using namespace vorlenta;

namespace {

constexpr int kCues = 600;
constexpr int kLanguages = 20;
constexpr int kChunkChars = 9000;
// The client's chunks: at most 40 lines, and 9000 characters counting each line's overhead.
constexpr int kChunkLines = 40;
constexpr int kLineOverhead = 32;

QString cue_text(int index) {
    return QStringLiteral("Line %1 of the story, where the column moves on at dawn").arg(index);
}

QByteArray source_file() {
    QString text;
    for (int i = 0; i < kCues; ++i) {
        text += QString::number(i + 1) + QStringLiteral("\n") + format_timestamp(i * 2500LL) + QStringLiteral(" --> ") +
                format_timestamp(i * 2500LL + 2000) + QStringLiteral("\n") + cue_text(i) + QStringLiteral("\n\n");
    }
    return text.toUtf8();
}

// Requests of one call over these cues: whole cues packed into the client's chunks.
int chunks_for(const std::vector<int>& cues) {
    int chunks = 0;
    int used = 0;
    int lines = kChunkLines;
    for (const int cue : cues) {
        const int size = static_cast<int>(cue_text(cue).size()) + kLineOverhead;
        if (lines >= kChunkLines || used + size > kChunkChars) {
            ++chunks;
            used = 0;
            lines = 0;
        }
        used += size;
        ++lines;
    }
    return chunks;
}

}  // namespace

int main() {
    QTemporaryDir root;
    const QString source_path = QDir(root.path()).filePath(QStringLiteral("source.srt"));
    {
        QFile file(source_path);
        file.open(QIODevice::WriteOnly);
        file.write(source_file());
    }
    testing::FakeModelServer model;
    memory::TranslationMemory tm(root.path());
    const SrtDocument source = parse_srt_file(source_path);
    QStringList texts;
    for (const SrtCue& cue : source.cues) texts << cue.text;
    const QString dictionary = metadata::_dictionary_signature(Json::array());
    QStringList codes;
    for (int i = 0; i < kLanguages; ++i) codes << QStringLiteral("l%1").arg(i, 2, 10, QLatin1Char('0'));
    // Half of the languages: the memory knows the first 70 % of the cues.
    const int known = kCues * 7 / 10;
    for (int l = 0; l < kLanguages / 2; ++l)
        for (int place = 0; place < known; ++place)
            tm.remember(texts[place], codes[l] + QLatin1Char(':') + texts[place],
                        {QStringLiteral("en"), codes[l], QStringLiteral("p"), memory::SURFACE_SUBTITLE, dictionary, QString(),
                         memory::subtitle_context_signature(texts, place)},
                        {QStringLiteral("openai"), QStringLiteral("gpt-5.4-nano"), QStringLiteral("benchvid01")});

    captions::SrtStageInput input;
    input.video_id = QStringLiteral("benchvid01");
    input.translation_provider = QStringLiteral("openai");
    input.source_language = QStringLiteral("en");
    input.source_srt_path = source_path;
    input.srt_model = QStringLiteral("gpt-5.4-nano");
    input.dictionary_signature = dictionary;
    input.root_dir = root.path();
    for (const QString& code : codes) input.languages.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8(code)}});
    captions::SrtStageServices services;
    services.provider_key = [] { return QStringLiteral("sk-bench-0123456789"); };
    services.new_client = [&](const QString& key) {
        openai::OpenAIClientOptions o;
        o.api_host = model.api_host();
        o.http_client = model.http_client();
        o.background_mode = false;
        return std::make_unique<openai::OpenAITranslationClient>(key, std::move(o));
    };
    services.memory = &tm;
    services.tm_scope_id = QStringLiteral("p");

    const captions::SrtStageResult first = captions::run_srt_stage(input, services);
    std::size_t cues_sent = 0;
    for (const testing::ModelRequest& request : model.creations()) {
        const Json body = request.input();
        if (body.is_object() && body.contains("segments")) cues_sent += body["segments"].size();
    }
    std::vector<int> all(kCues);
    std::vector<int> rest;
    for (int i = 0; i < kCues; ++i) {
        all[static_cast<std::size_t>(i)] = i;
        if (i >= known) rest.push_back(i);
    }
    const int minimum_requests = chunks_for(all) + chunks_for(rest);
    const std::size_t minimum_cues = all.size() + rest.size();
    std::printf("first run: %zu files, %zu failed\n", first.srt_files.size(), first.prep_failures.size());
    std::printf("%-44s %10zu        %-34s %10d\n", "requests sent", model.creations().size(), "structural minimum", minimum_requests);
    std::printf("%-44s %10zu        %-34s %10zu\n", "cues sent", cues_sent, "structural minimum", minimum_cues);

    // Second run: everything reused.
    const std::size_t before = model.creations().size();
    const QString target_dir = captions::translated_srt_folder(root.path(), input.video_id);
    const auto direct = [&] {
        for (const QString& code : codes) {
            parse_srt_file(captions::translated_srt_path(target_dir, code));
            QFile sidecar(captions::translated_sidecar_path(target_dir, code));
            sidecar.open(QIODevice::ReadOnly);
            const QByteArray bytes = sidecar.readAll();
            parse_json_utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        }
    };
    const auto [stage_us, direct_us] = bench::interleaved(
        7, 3, [&] { captions::run_srt_stage(input, services); },
        direct);
    std::printf("second run requests: %zu\n", model.creations().size() - before);
    bench::report("stage with every file reused", stage_us, "parse 20 files + read 20 sidecars", direct_us, 1.3);

    // The earlier sidecars: the same members without the file's size and time.
    for (const QString& code : codes) {
        const QString path = captions::translated_sidecar_path(target_dir, code);
        QFile sidecar(path);
        sidecar.open(QIODevice::ReadOnly);
        const QByteArray bytes = sidecar.readAll();
        sidecar.close();
        Json meta = parse_json_utf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        meta.erase("srt_size");
        meta.erase("srt_modified_ns");
        const std::string text = dump_json(meta, JsonStyle::Indented);
        sidecar.open(QIODevice::WriteOnly | QIODevice::Truncate);
        sidecar.write(text.data(), static_cast<qint64>(text.size()));
    }
    const auto [old_stage_us, old_direct_us] = bench::interleaved(
        7, 3, [&] { captions::run_srt_stage(input, services); },
        direct);
    std::printf("second run requests over the earlier sidecars: %zu\n", model.creations().size() - before);
    bench::report("earlier: every file hashed again", old_stage_us, "parse 20 files + read 20 sidecars", old_direct_us, 1.3);
    return 0;
}
