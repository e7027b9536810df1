// The provider stage of a caption run on real SRT files, sidecars and a translation memory in a
// temporary state root, with the OpenAI client talking to the fake model over loopback HTTPS: files
// from the memory before any request, one call per distinct set of missing cues, reuse through the
// sidecars, the failures that end a group or the provider, the stop, and ids outside Studio's form.

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <filesystem>
#include <utility>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/json_text.h"
#include "core/base/text_utils.h"
#include "core/memory/memory_keys.h"
#include "core/memory/translation_memory.h"
#include "core/providers/openai/openai_translation_governor.h"
#include "core/providers/openai/openai_translation.h"
#include "core/runs/captions/srt_stage.h"
#include "core/runs/captions/translated_srt.h"
#include "core/runs/metadata/access/dictionary_protection.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/faulty_file_ops.h"
#include "tests/support/temp_state_root.h"

namespace vorlenta::testing {
namespace {

using ::testing::ElementsAre;
using Kind = ModelRequest::Kind;

// Runs the subtitle translation stage end to end against real files and checks what it writes,
// what it requests and how it fails. The fixture puts a four-cue source in a temporary root, opens
// a translation memory there and hands the stage an input and a set of callbacks tied to one fake
// clock, one fake model server and one cancel flag. Tests first teach the memory some cues, so the
// gaps left decide which languages need a request and which of them share one. The server keeps
// its request list across runs within a test, so counts of requests add up.
const QByteArray kSource = QByteArrayLiteral(
    "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n"
    "2\n00:00:03,000 --> 00:00:04,000\nSecond line\n\n"
    "3\n00:00:05,000 --> 00:00:06,000\nThird line\n\n"
    "4\n00:00:07,000 --> 00:00:08,000\nLast words\n");

// A file's size and modification time as the sidecar keeps them beside its digest.
std::pair<qint64, long long> file_stamp(const QString& path) {
    // The UTF-16 form keeps non-ASCII characters of the path intact on Windows. The nanoseconds
    // count from the epoch of the file clock, which need not be the Unix epoch, so the value is
    // only good for comparing with another one taken the same way.
    const auto modified = std::filesystem::last_write_time(std::filesystem::path(path.toStdU16String()));
    return {QFileInfo(path).size(), std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()};
}

// A sidecar's members besides the stamp of its file, which names it only.
QByteArray without_stamp(const QByteArray& sidecar) {
    // Both sides of a comparison must go through this function: parsing and dumping again gives
    // them the same layout, so only a real difference in the remaining members shows. The text has
    // to be valid JSON.
    Json meta = parse_json_utf8(sidecar.toStdString());
    meta.erase("srt_size");
    meta.erase("srt_modified_ns");
    return QByteArray::fromStdString(dump_json(meta, JsonStyle::Indented));
}

// Each test gets its own instance, so the root, memory, server and counters start fresh. Only the
// rate limit governor is shared by the whole process, which is why it is reset on both sides of a
// test.
class SrtStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.advance(1000.0);
        // The governor is a singleton and would otherwise carry limits and waiting times from one
        // test into the next. It gets the fake clock, the same one the client and the stage use,
        // so all three agree on the time.
        openai::OpenAIRateLimitGovernor::instance().reset(clock);
        write_bytes(source_path(), kSource);
        memory = std::make_unique<memory::TranslationMemory>(state.path());
    }
    // The clock is a member of the fixture and is destroyed after this call, so the singleton must
    // let go of it here.
    void TearDown() override { openai::OpenAIRateLimitGovernor::instance().reset(); }

    QString source_path() const { return state.file(QStringLiteral("source/source.srt")); }
    // The last folder is the video id that input() sets. Change one without the other and the
    // tests look for files in the wrong place.
    QString target_dir() const { return state.data(QStringLiteral("subtitle_sources/translated/vid_000001")); }

    // The defaults here also decide what the memory can answer: remember() builds its context from
    // the same source language and the same signature of an empty dictionary, so the two must be
    // changed together.
    captions::SrtStageInput input(const QStringList& codes, const QString& model = QStringLiteral("gpt-5.4-nano")) const {
        captions::SrtStageInput in;
        in.video_id = QStringLiteral("vid_000001");
        in.translation_provider = QStringLiteral("openai");
        in.source_language = QStringLiteral("en");
        in.source_srt_path = source_path();
        in.srt_model = model;
        in.dictionary_signature = metadata::_dictionary_signature(Json::array());
        for (const QString& code : codes) in.languages.push_back(Json{{"code", to_utf8(code)}, {"name", to_utf8("Name " + code)}});
        in.root_dir = state.path();
        return in;
    }
    // The callbacks capture the fixture and the memory is passed as a bare pointer, so the
    // returned object must not outlive the test. A test that needs another behaviour replaces
    // single callbacks in its own copy.
    captions::SrtStageServices services() {
        captions::SrtStageServices s;
        s.user_log = [this](const QString& line) { user_lines << line; };
        s.provider_key = [] { return QStringLiteral("sk-test-key-0123456789"); };
        s.new_client = [this](const QString& key) {
            // Host and HTTP client both come from the fake server, which keeps the requests on
            // loopback. The cancel check reads the same flag as the stage's own one below, so a
            // stop reaches the client and the stage together.
            openai::OpenAIClientOptions o;
            o.api_host = model.api_host();
            o.http_client = model.http_client();
            o.clock = &clock;
            o.cancel_check = [this] { return cancelled; };
            return std::make_unique<openai::OpenAITranslationClient>(key, std::move(o));
        };
        s.memory = memory.get();
        s.tm_scope_id = QStringLiteral("profile-1");
        s.cancelled = [this] { return cancelled; };
        s.disable_openai_for_billing = [this](std::exception_ptr) { ++openai_disabled; };
        // A download is an error by default, so a run that reaches for one cannot pass unnoticed.
        s.download_source = [](const QString&, const QString&) -> QString { throw std::runtime_error("no download expected"); };
        s.clock = &clock;
        return s;
    }
    // The memory knows these cues (0-based places) for the language.
    void remember(const QString& code, const std::vector<int>& places) {
        // The texts are read from the source file itself, so they equal what the stage will look
        // up. All of them are collected before the first entry is stored, because the context
        // signature of a cue is made from the whole list and its place in it.
        const SrtDocument source = parse_srt_file(source_path());
        QStringList texts;
        for (const SrtCue& cue : source.cues) texts << cue.text;
        for (const int place : places) {
            const memory::MemoryContext context{QStringLiteral("en"), code, QStringLiteral("profile-1"), memory::SURFACE_SUBTITLE,
                                                metadata::_dictionary_signature(Json::array()), QString(),
                                                memory::subtitle_context_signature(texts, place)};
            // A publication of a video confirms the entry for reuse.
            memory->remember(texts[place], QStringLiteral("TM-") + code + QLatin1Char(':') + texts[place], context,
                             {QStringLiteral("openai"), QStringLiteral("gpt-5.4-nano"), QStringLiteral("vid_000000")});
        }
    }
    // Each request becomes one string, such as "fr,pt/BR", so a single comparison checks the
    // grouping, the order of languages within a group and the order of the requests.
    QStringList request_languages() const {
        QStringList shapes;
        for (const ModelRequest& request : model.creations()) shapes << request.languages().join(u',');
        return shapes;
    }

    // Members are destroyed in reverse order, so the memory goes before the state root in which it
    // was opened.
    TempStateRoot state;
    FakeClock clock;
    FakeModelServer model;
    std::unique_ptr<memory::TranslationMemory> memory;
    QStringList user_lines;
    bool cancelled = false;
    int openai_disabled = 0;
};

TEST_F(SrtStageTest, MemoryFirstThenOneCallPerMissingSetThenReuse) {
    remember(QStringLiteral("de"), {0, 1, 2, 3});  // fully covered: written before any request
    remember(QStringLiteral("fr"), {0, 1});
    remember(QStringLiteral("pt/BR"), {0, 1});  // the same missing cues as fr: one call for both
    const captions::SrtStageResult first = captions::run_srt_stage(input({"de", "fr", "pt/BR", "es"}), services());
    EXPECT_FALSE(first.stopped);
    EXPECT_EQ(first.source_language, QStringLiteral("en"));
    // fr and pt/BR both lack places 2 and 3 and share a request; es lacks all four places and gets
    // its own; de lacks none and is not sent.
    EXPECT_THAT(request_languages(), ElementsAre("fr,pt/BR", "es"));
    // The keys keep the order of the input but are in lower case, so a lookup needs "pt/br" even
    // though the file name keeps the capitals.
    EXPECT_EQ(first.srt_files.keys(), (std::vector<QString>{"de", "fr", "pt/br", "es"}));
    EXPECT_TRUE(first.prep_failures.empty());
    // The memory gives 4 cues for de and 2 each for fr and pt/BR, which is 8. Left to translate
    // are 2 for fr, 2 for pt/BR and 4 for es, also 8, out of 4 languages times 4 cues, 16.
    EXPECT_THAT(user_lines, ::testing::Contains(QStringLiteral(
                                "Память переводов SRT: найдено 8 готовых сегментов; в OpenAI отправлю только 8 новых вместо 16.")));

    // pt/BR is written as pt_BR, its signature made from the code itself.
    const QString pt = QDir(target_dir()).filePath(QStringLiteral("pt_BR.srt"));
    EXPECT_EQ(first.srt_files.at(QStringLiteral("pt/br")), pt);
    const SrtDocument written = parse_srt_file(pt);
    ASSERT_EQ(written.cues.size(), 4);
    // One file mixes both origins: the first cue comes from the memory and the third from the
    // model, while the times are those of the source.
    EXPECT_EQ(written.cues[0].text, QStringLiteral("TM-pt/BR:Hello there"));
    EXPECT_EQ(written.cues[2].text, QStringLiteral("pt/BR:Third line"));
    EXPECT_EQ(written.cues[3].start_ms, 7000);
    EXPECT_EQ(parse_srt_file(first.srt_files.at(QStringLiteral("de"))).cues[3].text, QStringLiteral("TM-de:Last words"));
    const QByteArray sidecar = read_bytes(QDir(target_dir()).filePath(QStringLiteral("pt_BR.srt.meta.json")));
    const QString digest = captions::file_sha256(source_path());
    const QString signature = captions::srt_cache_signature(
        captions::srt_cache_base(QStringLiteral("openai-srt-v2"), digest, QStringLiteral("en"), QStringLiteral("gpt-5.4-nano"),
                                 QStringLiteral("dictionary:none")),
        QStringLiteral("pt/BR"));
    // The whole text is compared, so the order of the members and the indentation count too. The
    // call with three strings fills %1 to %3 in one pass, and the two numbers then take %4 and %5.
    EXPECT_EQ(QString::fromUtf8(sidecar), QStringLiteral("{\n  \"version\": 2,\n  \"signature\": \"%1\",\n  \"provider\": \"openai\",\n"
                                                         "  \"model\": \"gpt-5.4-nano\",\n  \"source_sha256\": \"%2\",\n"
                                                         "  \"dictionary_signature\": \"dictionary:none\",\n  \"cue_count\": 4,\n"
                                                         "  \"srt_sha256\": \"%3\",\n  \"srt_size\": %4,\n"
                                                         "  \"srt_modified_ns\": %5\n}")
                                              .arg(signature, digest, captions::file_sha256(pt))
                                              .arg(file_stamp(pt).first)
                                              .arg(file_stamp(pt).second));

    // A second run with the same inputs sends nothing.
    const captions::SrtStageResult second = captions::run_srt_stage(input({"de", "fr", "pt/BR", "es"}), services());
    // The count still stands at the 2 requests of the first run, yet all four files are reported:
    // a reused file is a result like a new one.
    EXPECT_EQ(model.creations().size(), 2u);
    EXPECT_EQ(second.srt_files.size(), 4u);
    // Another model: every language is translated again, over the old files.
    captions::run_srt_stage(input({"de", "fr", "pt/BR", "es"}, QStringLiteral("gpt-5.4-mini")), services());
    // Two further requests, 2 + 2 = 4. The model name is part of the cache signature, so the old
    // sidecars no longer match.
    EXPECT_EQ(model.creations().size(), 4u);
    EXPECT_THAT(read_bytes(QDir(target_dir()).filePath(QStringLiteral("pt_BR.srt.meta.json"))).toStdString(),
                ::testing::HasSubstr("\"model\": \"gpt-5.4-mini\""));
}

TEST_F(SrtStageTest, EarlierFilesAreTakenOnlyWithAMatchingSidecar) {
    captions::run_srt_stage(input({"fr"}), services());
    ASSERT_EQ(model.creations().size(), 1u);
    const QString srt = QDir(target_dir()).filePath(QStringLiteral("fr.srt"));
    const QString meta = QDir(target_dir()).filePath(QStringLiteral("fr.srt.meta.json"));
    const QByteArray good_srt = read_bytes(srt);
    const QByteArray good_meta = read_bytes(meta);
    struct Case {
        const char* what;
        std::function<void()> damage;
    };
    // The cases cover a sidecar that is absent, unparsable, valid JSON but not an object, or
    // signed for something else, and a subtitle file that no longer fits its sidecar. The lambdas
    // hold references to the paths and good bytes above and run only inside the loop.
    const std::vector<Case> cases{
        {"sidecar missing", [&] { QFile::remove(meta); }},
        {"sidecar not JSON", [&] { write_bytes(meta, "{not json"); }},
        {"sidecar partial", [&] { write_bytes(meta, good_meta.left(good_meta.size() / 2)); }},
        {"other signature", [&] { write_bytes(meta, QByteArray(good_meta).replace("\"signature\": \"", "\"signature\": \"0")); }},
        {"sidecar a list", [&] { write_bytes(meta, "[1]"); }},
        {"other cue count", [&] { write_bytes(srt, "1\n00:00:01,000 --> 00:00:02,000\nOnly one\n"); }},
        {"srt invalid", [&] { write_bytes(srt, "garbage"); }},
    };
    // Starts at 1 for the run that made the good pair. Every case must add exactly one, so a
    // damaged pair that was wrongly reused fails the count in its own case.
    std::size_t requests = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are restored first, so each case has a single fault. Rewriting can change the
        // file's time, but the digest in the good sidecar still matches the restored bytes.
        write_bytes(srt, good_srt);
        write_bytes(meta, good_meta);
        c.damage();
        const captions::SrtStageResult result = captions::run_srt_stage(input({"fr"}), services());
        // The request is repeated although an earlier run already received these translations:
        // what the model returned is not taken from the memory here, only from a valid pair of
        // files.
        EXPECT_EQ(model.creations().size(), ++requests);
        EXPECT_EQ(parse_srt_file(result.srt_files.at(QStringLiteral("fr"))).cues.size(), 4);
        // The same sidecar again, with the stamp of the file just written.
        EXPECT_EQ(without_stamp(read_bytes(meta)), without_stamp(good_meta));
        const Json written = parse_json_utf8(read_bytes(meta).toStdString());
        // The fallback of -1 cannot equal a real size, so a missing member or one lost in writing
        // fails the check.
        EXPECT_EQ(written.value("srt_size", qint64{-1}), file_stamp(srt).first);
        EXPECT_EQ(written.value("srt_modified_ns", -1LL), file_stamp(srt).second);
    }
}

TEST_F(SrtStageTest, FailuresOfAGroupAndOfTheProvider) {
    // Three groups: fr (all missing), de (cue 0 known), es (cues 0, 1 known).
    remember(QStringLiteral("de"), {0});
    remember(QStringLiteral("es"), {0, 1});
    // A refused request fails only its group; a billing 429 then fails every later group.
    model.configure([](FakeModelOptions& o) {
        // An empty optional leaves the request to the server's usual answer, which is how de still
        // gets its file between the two failures.
        o.answer = [](const ModelRequest& request) -> std::optional<ScriptedResponse> {
            if (request.languages().contains(QStringLiteral("fr")))
                return ScriptedResponse::json(400, Json::parse(R"({"error":{"type":"invalid_request_error","message":"bad input"}})"));
            if (request.languages().contains(QStringLiteral("it")))
                return ScriptedResponse::json(429, Json::parse(R"({"error":{"code":"insufficient_quota","message":"quota"}})"));
            return std::nullopt;
        };
    });
    // Only the last cue is missing for it, a set no other language here has, so it forms its own
    // group. It stands before es in the input, so es is still waiting when the billing error
    // arrives.
    remember(QStringLiteral("it"), {0, 1, 2});
    const captions::SrtStageResult result = captions::run_srt_stage(input({"fr", "de", "it", "es"}), services());
    EXPECT_FALSE(result.stopped);
    ASSERT_TRUE(result.prep_failures.contains(QStringLiteral("fr")));
    // fr carries the message of its own refused request. es was never sent and takes over the
    // message of it, since the provider as a whole had failed by then.
    EXPECT_NE(result.prep_failures.at(QStringLiteral("fr")), result.prep_failures.at(QStringLiteral("it")));
    EXPECT_TRUE(result.srt_files.contains(QStringLiteral("de")));
    EXPECT_TRUE(result.prep_failures.contains(QStringLiteral("it")));
    EXPECT_EQ(result.prep_failures.at(QStringLiteral("es")), result.prep_failures.at(QStringLiteral("it")));
    // Two languages fail for billing, but the callback is called once, for the request that met
    // the error.
    EXPECT_EQ(openai_disabled, 1);
    EXPECT_FALSE(QFile::exists(QDir(target_dir()).filePath(QStringLiteral("es.srt"))));
    // fr, de, it; no request for es.
    for (const ModelRequest& request : model.creations()) EXPECT_NE(request.languages(), QStringList{"es"});
}

// A source file that cannot be read for a moment is read on the next try; one that stays unreadable
// fails the stage, and is never replaced by a download of Studio's track.
TEST_F(SrtStageTest, AnUnreadableSourceIsRetriedAndNeverDownloadedOver) {
    // With every cue in the memory no request is needed, so the outcome depends on reading the
    // source alone. This must come before the faults are set, because remember() reads that file
    // too.
    remember(QStringLiteral("de"), {0, 1, 2, 3});
    struct Case {
        const char* name;
        bool source_given;  // else only the destination of a download names the file
        // A count of 1 lets the next try succeed; -1 makes every read fail.
        int failed_reads;
        bool succeeds;
    };
    const Case cases[] = {
        {"given source, one failed read", true, 1, true},
        {"given source, reads fail", true, -1, false},
        {"download destination, reads fail", false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ops = std::make_shared<FaultyFileOps>();
        ScopedFileOps scoped(ops);
        ops->fail(FaultyFileOps::Op::Read, QStringLiteral("source/source.srt"), c.failed_reads, "sharing violation");
        captions::SrtStageInput in = input({"de"});
        // Here the input names the file only as the place for a download. It exists but cannot be
        // read, and the stage must not mistake that for a missing file.
        if (!c.source_given) {
            in.source_srt_path.clear();
            in.source_srt_destination = source_path();
        }
        int downloads = 0;
        captions::SrtStageServices s = services();
        // This download would really overwrite the source with a one-cue track, so a wrong call
        // shows twice: in the counter and in the bytes compared at the end.
        s.download_source = [&](const QString& destination, const QString&) {
            ++downloads;
            write_bytes(destination, "1\n00:00:01,000 --> 00:00:02,000\nStudio\n");
            return destination;
        };
        if (c.succeeds) {
            EXPECT_EQ(captions::run_srt_stage(in, s).srt_files.keys(), std::vector<QString>{"de"});
        } else {
            // de.srt already exists from the first case, but the run still throws: an earlier
            // translation does not make up for a source that cannot be read.
            EXPECT_THROW(captions::run_srt_stage(in, s), SrtUnreadableError);
        }
        EXPECT_EQ(downloads, 0);
        // The fault is lifted before the test reads the source itself, so the comparison sees the
        // real bytes.
        ops->clear();
        EXPECT_EQ(read_bytes(source_path()), kSource);
    }
}

TEST_F(SrtStageTest, StopEndsTheStageAndBadInputIsRefusedBeforeWriting) {
    remember(QStringLiteral("de"), {0, 1, 2, 3});
    cancelled = true;
    // The flag is set before the run starts. de is complete from the memory and is still written,
    // while fr would need the model and gets neither a request nor a file. A stop is reported in
    // the result, not thrown.
    const captions::SrtStageResult result = captions::run_srt_stage(input({"de", "fr"}), services());
    EXPECT_TRUE(result.stopped);
    EXPECT_TRUE(model.creations().empty());
    EXPECT_EQ(result.srt_files.keys(), std::vector<QString>{"de"});  // written before the stop

    cancelled = false;
    captions::SrtStageInput outside = input({"fr"});
    // The id becomes a folder name under the translated subtitles, so parent steps in it would
    // lead the files out of there. The stage throws instead.
    outside.video_id = QStringLiteral("../../../../x");
    EXPECT_THROW(captions::run_srt_stage(outside, services()), std::runtime_error);
    EXPECT_FALSE(QDir(state.path()).exists(QStringLiteral("../../x")));
    captions::SrtStageServices keyless = services();
    // An empty string stands for no stored key. fr has no file and no memory entries at this
    // point, so the stage cannot finish without the key.
    keyless.provider_key = [] { return QString(); };
    try {
        captions::run_srt_stage(input({"fr"}), keyless);
        // Without this line a run that throws nothing would skip the catch block and the test
        // would pass.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Для OpenAI-перевода субтитров не сохранён API key.");
    }
    // No source language anywhere: "auto" is sent and hashed.
    captions::SrtStageInput unknown = input({"fr"});
    // input() sets "en", so it has to be cleared. The source language is part of the cache
    // signature, so a track made under "auto" does not pass for one made under "en".
    unknown.source_language.clear();
    EXPECT_EQ(captions::run_srt_stage(unknown, services()).source_language, QStringLiteral("auto"));
}

}  // namespace
}  // namespace vorlenta::testing
