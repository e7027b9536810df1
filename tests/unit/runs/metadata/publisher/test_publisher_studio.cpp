// The whole publication of one language on a scripted double of the Studio steps, with a real state
// store, translation memory and Gemini reputation in a temporary root: the main path and what a
// confirmed publication records, the picker's answers and the editor wait, every refusal of the
// editor with its snapshot and whether the editor is closed, the Gemini credit and the
// force-republish clean-up.

#include <gtest/gtest.h>

#include "core/browser/browser_worker.h"
#include "core/runs/metadata/publisher/publisher.h"
#include "core/runs/unconfirmed_publication.h"
#include "core/studio/studio_context.h"
#include "tests/unit/runs/metadata/publisher_test_support.h"

namespace vorlenta::testing {
namespace {

using metadata::PublishResult;

const QString kGerman = QStringLiteral("Wie man zu Hause ein Holzboot baut");
const QString kSourceDescription = QStringLiteral("We use simple tools.\nEverything is in the basement.");
const QString kGermanDescription = QStringLiteral("Wir nutzen einfache Werkzeuge.\nAlles ist im Keller.");
const PublishResult kDone{"done", "Название и описание переведены, опубликованы и проверены в таблице."};

class PublisherStudio : public PublisherTest {
protected:
    PublishResult publish(const metadata::PublishRequest& r) {
        metadata::WorkerContext c = context();
        c.metadata_perf_samples = &samples;
        if (!access_) access_ = std::make_unique<metadata::MetadataAccess>(c);
        return metadata::_translate_one_metadata(*access_, studio, nullptr, QString(), r, state);
    }
    std::vector<std::pair<QString, QString>> snapshot_stages() const { return studio.snapshots; }
    QStringList stages() const {
        QStringList list;
        for (const auto& [stage, message] : studio.snapshots) list.append(stage);
        return list;
    }
    // Whether the memory learned a text of this surface for the language.
    bool learned(const char* surface, const char* code = "de") {
        for (const QString& line : logs->with_prefix(QStringLiteral("TM STORE | surface=%1 | target=%2 | entry=")
                                                         .arg(QLatin1String(surface), QLatin1String(code)))) {
            if (!line.contains(QLatin1String("entry=None"))) return true;
        }
        return false;
    }

    ScriptedStudio studio{&clock};
    std::vector<Json> samples;
    std::unique_ptr<metadata::MetadataAccess> access_;
};

TEST_F(PublisherStudio, AnExistingRowIsFilledPublishedVerifiedAndLearned) {
    const auto r = request("de", kSourceDescription);
    store(r, kGerman, kGermanDescription);
    studio.cell = "missing";
    studio.on_fill = [this] { clock.advance(0.25); };

    EXPECT_EQ(publish(r), kDone);
    EXPECT_EQ(studio.calls, (QStringList{"find_language_row", "metadata_cell_state",
                                         "open_existing_language_metadata_editor", "metadata_field_values",
                                         "set:title", "set:description", "metadata_field_values",
                                         "validation_messages", "click_metadata_publish", "wait_row_shows_texts"}));
    EXPECT_EQ(studio.title, kGerman);
    EXPECT_EQ(studio.description, kGermanDescription);
    EXPECT_EQ(item()["status"], "published");
    EXPECT_EQ(item()["published_at"].get<std::string>().size(), 19u);  // to the second, without offset
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0]["fill"], 0.5);
    EXPECT_EQ(samples[0]["publish"], 0.5);
    EXPECT_EQ(samples[0]["translation"], 0.0);
    EXPECT_EQ(logs->with_prefix("METADATA PERF | language=Name de | code=de | row_scan=0.00s | translation=0.00s | "
                                "studio_open=0.00s | fill=0.50s | publish=0.50s | total=1.00s").size(), 1);
    EXPECT_TRUE(learned("metadata-title"));
    EXPECT_TRUE(learned("metadata-description"));
    EXPECT_GE(tm->count(), 2);
    EXPECT_EQ(logs->with_prefix("TM STORE | surface=metadata-description-units | target=de | units=2").size(), 1);
    // Saved once, before the click, with what the row held: the run saves the outcome after the language.
    const Json saved = saved_state();
    EXPECT_EQ(saved["generated_localizations"]["de"]["status"], "generated");
    EXPECT_EQ(saved["generated_localizations"]["de"]["publication_sent"]["row_before"], (Json{{"title", ""}, {"description", ""}}));
    EXPECT_EQ(saved["generated_localizations"]["de"]["publication_sent"]["title"], to_utf8(kGerman));
    EXPECT_EQ(QDateTime::fromString(from_utf8(saved["generated_localizations"]["de"]["publication_sent"]["clicked_at"].get<std::string>()),
                                    Qt::ISODateWithMs),
              clock.now_utc().addMSecs(-500)) << "the click's time, before the confirmation";
    EXPECT_FALSE(item().contains("publication_sent")) << "cleared once the row shows the texts";
}

TEST_F(PublisherStudio, AnswersOfThePickerForAMissingRow) {
    const struct {
        const char* status;
        bool row;
        const char* cell_after;
        bool force;
        std::optional<PublishResult> result;
    } cases[] = {
        {"retry-publish:Studio: try later", false, "", false, PublishResult{"retry_pending", "Studio: try later"}},
        {"confirmed-unavailable:not offered", false, "", false, PublishResult{"unavailable", "not offered"}},
        {"Остановлено пользователем.", false, "", false, PublishResult{"failed", "Остановлено пользователем."}},
        {"added-immediately", true, "exists", false,
         PublishResult{"already", "После повторной проверки локализация уже существует; перезапись запрещена."}},
        {"added-immediately", true, "unknown", false,
         PublishResult{"failed", "После добавления строки не подтверждено безопасное состояние метаданных."}},
        {"added-immediately", true, "exists", true, kDone},  // force-republish: bypassed and overwritten
        {"existing", true, "missing", false, kDone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        state = Json::object();
        const auto r = request();
        store(r, kGerman);
        if (c.force) state["metadata_force_republish"] = Json::array({"de"});
        studio = ScriptedStudio(&clock);
        studio.ensure_status = c.status;
        studio.ensure_gives_row = c.row;
        studio.ensure_cell = c.cell_after;
        EXPECT_EQ(publish(r), c.result);
        EXPECT_TRUE(studio.called("ensure_translation_row:absent"));
        EXPECT_TRUE(studio.snapshots.empty());
    }
    EXPECT_EQ(logs->with_prefix("METADATA FORCE REPUBLISH BYPASS | language=Name de | code=de | stage=post-row-check").size(), 1);
    EXPECT_EQ(logs->with_prefix("METADATA TARGET ROW READY | language=Name de | code=de | status=added-immediately").size(), 3);
}

TEST_F(PublisherStudio, TheEditorAfterThePicker) {
    const auto r = request();
    // Left open by the picker: filled at once.
    store(r, kGerman);
    studio.ensure_status = "editor-open";
    studio.ensure_gives_row = false;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_FALSE(studio.called("deep_click_metadata_add"));
    EXPECT_FALSE(studio.called("probe"));
    EXPECT_FALSE(studio.called("metadata_cell_state"));
    EXPECT_FALSE(studio.called("open_existing_language_metadata_editor"));

    // A details dialog whose editor shows on the fourth fast probe.
    state = Json::object();
    store(r, kGerman);
    studio = ScriptedStudio(&clock);
    studio.ensure_status = "details-open";
    studio.ensure_gives_row = false;
    studio.editor_after_probes = 3;
    EXPECT_EQ(publish(r), kDone);
    EXPECT_EQ(studio.fast_probes, 4);
    EXPECT_EQ(studio.slow_probes, 0);
    EXPECT_EQ(logs->with_prefix("METADATA ADD CLICK AFTER PICKER | language=Name de | control=BUTTON:Add").size(), 1);

    // ... and one that never shows: about 10 s of probes, the slow check from 1.5 s once a second,
    // one last check, the snapshot, and the editor left as it is.
    state = Json::object();
    store(r, kGerman);
    studio = ScriptedStudio(&clock);
    studio.ensure_status = "details-open";
    studio.ensure_gives_row = false;
    const double started = clock.monotonic();
    EXPECT_EQ(publish(r), (PublishResult{"failed", "Язык выбран, но редактор названия и описания не распознан."}));
    EXPECT_NEAR(clock.monotonic() - started, 10.0, 0.13);
    EXPECT_EQ(studio.fast_probes, 84);
    EXPECT_EQ(studio.slow_probes, 8 + 1);
    EXPECT_EQ(stages(), QStringList{"direct_language_editor_not_ready"});
    EXPECT_FALSE(studio.called("close_metadata_editor"));
    EXPECT_NE(item()["status"], "published");
}

TEST_F(PublisherStudio, RefusalsOfTheEditor) {
    const QStringList four{"Title is too long", "Bad word", "Link not allowed", "Fourth"};
    const QString three = "YouTube Studio отклонила текст: Title is too long; Bad word; Link not allowed";
    const struct {
        const char* name;
        std::function<void(ScriptedStudio&)> setup;
        bool force;
        bool cancel_on_fill;
        PublishResult result;
        const char* stage;  // "": no snapshot
        bool closed;
    } cases[] = {
        {"no editor", [](ScriptedStudio& s) { s.open_by_name = false; }, false, false,
         {"failed", "Не удалось открыть редактор метаданных существующего языка через его название."}, "editor_not_found", false},
        {"cell control", [](ScriptedStudio& s) { s.open_by_name = false; s.open_by_cell = true; }, false, false, kDone, "", false},
        {"pre-filled", [](ScriptedStudio& s) { s.description = " old "; }, false, false,
         {"already", "В редакторе уже есть локализованный текст; перезапись запрещена."}, "", true},
        {"pre-filled, forced", [](ScriptedStudio& s) { s.title = "Alter Titel"; }, true, false, kDone, "", false},
        {"fill refused", [](ScriptedStudio& s) { s.title_ok = false; }, false, false,
         {"failed", ""}, "fill_failed", true},
        {"trailing space trimmed", [](ScriptedStudio& s) { s.read_back = [](const QString& v) { return v.trimmed(); }; },
         false, false, {"failed", "Проверка значений не прошла: title=34/35, description=0/0."}, "value_mismatch", true},
        {"validation before the click", [four](ScriptedStudio& s) { s.messages_before_click = four; }, false, false,
         {"failed", three}, "studio_validation_error", true},
        {"cancel after filling", [](ScriptedStudio&) {}, false, true, {"failed", "Остановлено пользователем."}, "", true},
        {"no publish button", [](ScriptedStudio& s) { s.publish_button = false; }, false, false,
         {"failed", "Не найдена подтверждённая кнопка Publish/Save."}, "publish_button_not_found", true},
        {"never confirmed, messages", [four](ScriptedStudio& s) { s.confirms = false; s.messages_after_click = four; },
         false, false, {"failed", three}, "publish_validation_error", false},
        {"never confirmed", [](ScriptedStudio& s) { s.confirms = false; }, false, false,
         {"failed", "Studio не подтвердила публикацию в строке языка."}, "publish_not_verified", false},
        // A stop during the confirmation: the row read once more files the language as it shows.
        {"stopped while confirming, row shows the texts",
         [this](ScriptedStudio& s) { s.confirms = false; s.shows_sent_texts = true; s.on_wait = [this] { cancel = true; }; },
         false, false, kDone, "", false},
        // ... and one whose row does not show them yet is not confirmed: Studio may still take them.
        {"stopped while confirming, row shows nothing new",
         [this](ScriptedStudio& s) { s.confirms = false; s.on_wait = [this] { cancel = true; }; }, false, false,
         {"unconfirmed", STOP_UNCONFIRMED_TEXT}, "", false},
        // A forced overwrite of a row that held texts, Studio never showing the sent ones.
        {"pre-filled, forced, never shown", [](ScriptedStudio& s) { s.title = "Alter Titel"; s.confirms = false; }, true, false,
         {"failed", "Studio не подтвердила публикацию в строке языка."}, "publish_not_verified", false},
        // The read is told what the row held, so that a kept title cannot stand for a new description.
        {"stopped while confirming an overwrite",
         [this](ScriptedStudio& s) {
             s.title = "Alter Titel";
             s.description = "Alte Beschreibung";
             s.confirms = false;
             s.shows_sent_texts = true;
             s.on_wait = [this] { cancel = true; };
         },
         true, false, kDone, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a run of its own: what the row held is the note of its own publication.
        access_.reset();
        state = Json::object();
        cancel = false;
        auto r = request();
        r.language_code = "de";
        const QString title = QString(kGerman) + u' ';
        store(r, title);
        if (c.force) state["metadata_force_republish"] = Json::array({"DE"});
        studio = ScriptedStudio(&clock);
        studio.cell = "missing";
        c.setup(studio);
        const metadata::RowTexts held{studio.title, studio.description};
        if (c.cancel_on_fill) studio.on_fill = [this] { cancel = true; };
        PublishResult expected = c.result;
        if (QString(c.name) == "fill refused") {
            expected.second = "Не удалось подтвердить заполнение полей: title=" +
                              studio::safe_payload(Json::object({{"ok", false}, {"reason", "field_not_found"}})) +
                              ", description=" + studio::safe_payload(Json::object({{"ok", true}, {"actual", ""}}));
        }
        const qint64 rows_before = tm->count();
        EXPECT_EQ(publish(r), expected);
        EXPECT_EQ(stages(), *c.stage ? QStringList{c.stage} : QStringList{});
        EXPECT_EQ(studio.called("close_metadata_editor"), c.closed);
        if (expected != kDone) {
            EXPECT_NE(item()["status"], "published");
            EXPECT_EQ(tm->count(), rows_before);
        }
        if (QString(c.name) == "cancel after filling") {
            EXPECT_FALSE(studio.called("click_metadata_publish"));
        }
        EXPECT_EQ(studio.count("row_shows_texts"), QString(c.name).startsWith("stopped while confirming") ? 1 : 0);
        // Only the sent texts in the row confirm a click, whatever the row held: never its cell alone.
        if (studio.clicked) {
            EXPECT_TRUE(studio.called("wait_row_shows_texts"));
            EXPECT_FALSE(studio.called("wait_metadata_published"));
        }
        if (studio.called("row_shows_texts")) {
            EXPECT_EQ(studio.held_seen, std::optional(held));
        }
        if (expected == kDone) {
            EXPECT_EQ(item()["status"], "published");
        }
    }
    EXPECT_EQ(logs->with_prefix("METADATA FORCE REPUBLISH OVERWRITE | language=Name de | code=de | current_title_len=11 | "
                                "current_description_len=0").size(), 2);
    EXPECT_EQ(logs->with_prefix("METADATA LANGUAGE-LINK ROUTE FAILED; TRYING EXPLICIT CELL CONTROL").size(), 2);
}

TEST_F(PublisherStudio, GeminiCreditAndTheForceRepublishCleanUp) {
    // A Gemini text of a language that needs an audit earns credit only with an accepting verdict.
    // (The audit is not due: the record was audited by the gate.)
    for (const bool remote_ok : {false, true}) {
        state = Json::object();
        studio = ScriptedStudio(&clock);
        studio.cell = "missing";
        const auto r = request("eu");
        store(r, "Nola egurrezko txalupa bat etxean eraiki", {},
              {{"title_provider", "gemini"}, {"quality_remote_audited", true}, {"quality_remote_ok", remote_ok}});
        reputation->record_failure("eu", "remote-wrong-language:Spanish:90", false);
        const Json before = reputation->snapshot("eu");
        EXPECT_EQ(publish(r), kDone);
        EXPECT_EQ(reputation->snapshot("eu") != before, remote_ok) << reputation->snapshot("eu").dump();
    }

    // A force-republished language removes only its own code, whatever its case and spacing, and saves.
    state = Json::object({{"metadata_force_republish", Json::array({" DE ", "fr", nullptr, "de"})}});
    studio = ScriptedStudio(&clock);
    studio.cell = "exists";
    const auto r = request();
    store(r, kGerman);
    EXPECT_EQ(publish(r), kDone);
    EXPECT_EQ(state["metadata_force_republish"], Json::array({"fr", nullptr}));
    EXPECT_EQ(saved_state()["metadata_force_republish"], Json::array({"fr", nullptr}));
    EXPECT_EQ(saved_state()["generated_localizations"]["de"]["status"], "published");
    EXPECT_EQ(logs->with_prefix("METADATA FORCE REPUBLISH RESOLVED | language=Name de | code=de | remaining=2").size(), 1);
    // An empty source description teaches the title only.
    EXPECT_TRUE(learned("metadata-title"));
    EXPECT_TRUE(logs->with_prefix("TM STORE | surface=metadata-description").isEmpty());
}

}  // namespace
}  // namespace vorlenta::testing
