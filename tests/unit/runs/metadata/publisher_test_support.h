#pragma once
// A scripted double of the publisher's Studio steps: a translations table with at most the one
// language's row, the picker's answer, an editor whose fields read back what was written (or a
// changed form of it), Studio's validation messages before and after the publish click, and the
// confirmation in the table. Every step called is recorded by name; the editor's pauses advance the
// fake clock. And a fixture for requests and stored records of one language.

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/runs/metadata/publisher/publisher.h"
#include "tests/support/fake_clock.h"
#include "tests/unit/runs/metadata/metadata_test_fixture.h"

namespace vorlenta::testing {

class ScriptedStudio : public metadata::MetadataEditorSteps {
public:
    explicit ScriptedStudio(FakeClock* clock = nullptr) : clock_(clock) {}

    std::optional<playwright::Locator> find_language_row(const QString&, const QString&) override {
        ++row_lookups;
        call("find_language_row");
        if (cell.isEmpty()) return std::nullopt;
        return playwright::Locator(nullptr, "row");
    }
    studio::MetadataCellState metadata_cell_state(const playwright::Locator&) override {
        call("metadata_cell_state");
        return {cell, playwright::Locator(nullptr, "cell")};
    }
    std::pair<std::optional<playwright::Locator>, QString> ensure_translation_row(const QString&, const QString&,
                                                                                  bool known_row_absent) override {
        call(known_row_absent ? "ensure_translation_row:absent" : "ensure_translation_row");
        if (!ensure_cell.isEmpty()) cell = ensure_cell;
        if (!ensure_gives_row) return {std::nullopt, ensure_status};
        return {playwright::Locator(nullptr, "row"), ensure_status};
    }
    QString deep_click_metadata_add() override {
        call("deep_click_metadata_add");
        return QStringLiteral("BUTTON:Add");
    }
    QString probe_translation_target_surface_fast(const QString&, const QString&) override {
        call("probe");
        ++fast_probes;
        return editor_after_probes >= 0 && fast_probes > editor_after_probes ? QStringLiteral("metadata-editor")
                                                                             : QStringLiteral("language-dialog");
    }
    bool metadata_editor_ready() override {
        call("metadata_editor_ready");
        ++slow_probes;
        return false;
    }
    bool open_existing_language_metadata_editor(const playwright::Locator&, const QString&) override {
        call("open_existing_language_metadata_editor");
        return open_by_name;
    }
    bool open_metadata_editor(const playwright::Locator&, const playwright::Locator&, const QString&) override {
        call("open_metadata_editor");
        return open_by_cell;
    }
    std::pair<QString, QString> metadata_field_values() override {
        call("metadata_field_values");
        return {read_back ? read_back(title) : title, read_back ? read_back(description) : description};
    }
    Json set_deep_metadata_field(const QString& kind, const QString& value) override {
        call("set:" + kind);
        (kind == u"title" ? title : description) = value;
        if (kind == u"title" && !title_ok) return Json::object({{"ok", false}, {"reason", "field_not_found"}});
        if (on_fill) on_fill();
        return Json::object({{"ok", true}, {"actual", to_utf8(value)}});
    }
    QStringList metadata_editor_validation_messages() override {
        call("validation_messages");
        return clicked ? messages_after_click : messages_before_click;
    }
    bool click_metadata_publish() override {
        call("click_metadata_publish");
        if (on_click) on_click();
        clicked = publish_button;
        return publish_button;
    }
    bool wait_metadata_published(const QString&, const QString&) override {
        call("wait_metadata_published");
        if (on_wait) on_wait();
        if (clock_) clock_->advance(publish_seconds);
        return confirms;
    }
    bool row_shows_texts(const QString&, const QString&, const QString&, const QString&,
                         const std::optional<metadata::RowTexts>& held, bool) override {
        call("row_shows_texts");
        held_seen = held;
        return shows_sent_texts;
    }
    bool wait_row_shows_texts(const QString&, const QString&, const QString&, const QString&,
                              const std::optional<metadata::RowTexts>& held) override {
        call("wait_row_shows_texts");
        held_seen = held;
        if (on_wait) on_wait();
        if (clock_) clock_->advance(publish_seconds);
        return confirms;
    }
    // The wait for a held publication shows it (at once) or, where it does not, lasts the rest of the hold.
    bool wait_held_publication(const QString&, const QString&, const QString& sent_title, const QString&,
                               const metadata::RowTexts& held, double since_click) override {
        call("wait_held_publication");
        held_seen = held;
        held_title_seen = sent_title;
        since_click_seen = since_click;
        if (on_held_wait) on_held_wait();
        if (clock_ && !held_shows) clock_->advance(std::max(0.0, hold_seconds - since_click));
        return held_shows;
    }
    double publication_hold_seconds() const override { return hold_seconds; }
    void close_metadata_editor() override { call("close_metadata_editor"); }
    void capture_metadata_dom_snapshot(const QString&, const QString&, const QString&, const QString& stage,
                                       const QString& message) override {
        call("snapshot");
        snapshots.emplace_back(stage, message);
    }
    void pause(double seconds) override {
        if (clock_) clock_->advance(seconds);
    }

    bool called(const char* step) const { return calls.contains(QString::fromLatin1(step)); }
    qsizetype count(const char* step) const { return calls.count(QString::fromLatin1(step)); }

    // The table and the picker.
    QString cell;  // empty: no row
    QString ensure_status = QStringLiteral("added-immediately");
    bool ensure_gives_row = true;
    QString ensure_cell = QStringLiteral("missing");  // the new row's cell; empty: unchanged
    int editor_after_probes = -1;  // fast probes before the editor shows; -1: never
    // The editor.
    bool open_by_name = true;
    bool open_by_cell = false;
    QString title;  // what the editor holds
    QString description;
    bool title_ok = true;
    std::function<QString(const QString&)> read_back;
    std::function<void()> on_fill;
    QStringList messages_before_click;
    QStringList messages_after_click;
    bool publish_button = true;
    std::function<void()> on_click;  // called as the click goes out
    bool confirms = true;
    std::function<void()> on_wait;  // called as the confirmation starts
    bool shows_sent_texts = false;  // what one more read of the row finds
    std::optional<metadata::RowTexts> held_seen;  // the row's earlier texts that read was given
    double publish_seconds = 0.5;
    // A publication an earlier command clicked.
    double hold_seconds = 150.0;
    bool held_shows = false;  // whether the row shows it within the hold
    std::function<void()> on_held_wait;
    QString held_title_seen;
    double since_click_seen = -1.0;

    QStringList calls;
    std::vector<std::pair<QString, QString>> snapshots;
    int row_lookups = 0;
    int fast_probes = 0;
    int slow_probes = 0;
    bool clicked = false;

private:
    void call(const QString& step) { calls.append(step); }
    FakeClock* clock_;
};

class PublisherTest : public MetadataTest {
protected:
    metadata::PublishRequest request(const QString& code = QStringLiteral("de"), const QString& description = {}) {
        metadata::PublishRequest r;
        r.video_id = "vid1";
        r.source_title = "How to build a wooden boat at home";
        r.source_description = description;
        r.source_language = "en";
        r.language_code = code;
        r.language_name = "Name " + code;
        r.title_provider = "google";
        r.description_provider = "google";
        r.openai_title_model = "gpt-5.4-mini";
        r.openai_description_model = "gpt-5.4-nano";
        r.dictionary_rules = Json::array();
        return r;
    }
    static QString hash_of(const metadata::PublishRequest& r) { return metadata::publish_source_hash(r); }
    // A current stored record of the request's language with these texts and further keys.
    void store(const metadata::PublishRequest& r, const QString& title, const QString& description = {},
               Json extra = Json::object()) {
        Json record = Json::object({{"name", to_utf8(r.language_name)},
                                    {"title", to_utf8(title)},
                                    {"description", to_utf8(description)},
                                    {"status", "generated"},
                                    {"title_provider", to_utf8(r.title_provider)},
                                    {"description_provider", to_utf8(r.description_provider)},
                                    {"title_model", to_utf8(r.title_provider)},
                                    {"description_model", to_utf8(r.description_provider)},
                                    {"source_hash", to_utf8(hash_of(r))}});
        record.update(extra);
        state["generated_localizations"][to_utf8(r.language_code)] = record;
    }
    Json& item(const char* code = "de") { return state["generated_localizations"][code]; }

    Json state = Json::object();
};

}  // namespace vorlenta::testing
