// Run statuses across rescans and the row lookups, from rows and saved states to keys, buckets and
// merged rows; and the status cell a scan shows for a row.

#include <gtest/gtest.h>

#include "core/base/text_utils.h"
#include "core/browser/browser_worker.h"
#include "core/languages/language_exclusions.h"
#include "core/runs/captions/caption_publish_clicks.h"
#include "core/runs/metadata/access/generated_localization.h"
#include "core/runs/metadata/access/held_publication.h"
#include "core/runs/automation_workflow.h"
#include "core/studio/record_values.h"
#include "gui/main_window/scan/held_clicks.h"
#include "gui/main_window/scan/language_status_cells.h"
#include "gui/main_window/scan/runtime_annotations.h"
#include "support/qt_printers.h"

using namespace vorlenta;

namespace vorlenta {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// of PhaseCell, not in the unnamed one below. A failed comparison then shows text, tone and
// tooltip.
void PrintTo(const PhaseCell& cell, std::ostream* out) {
    *out << "(" << cell.text.toStdString() << " | " << cell.tone.toStdString() << " | " << cell.tooltip.toStdString() << ")";
}
}  // namespace vorlenta

namespace {

// The merge adds this sentence to a success that the scan can't show because the source subtitles
// are pending. It follows the stored message after one space, or stands alone when that message is
// empty.
const char* const kNote =
    "YouTube Studio временно скрывает таблицу переводов; сохраняю последний подтверждённый успешный результат.";
const char* const kSaved = "Последний подтверждённый результат сохранён в прогрессе.";
const QString kMeta = QString::fromUtf8(PHASE_METADATA);
const QString kCaps = QString::fromUtf8(PHASE_CAPTIONS);

// The marker "<unset>" keeps a member that was never written apart from one written as an empty
// text; the merge cases below expect both. A member that is not a string throws and so fails the
// test.
QString text(const Json& row, const char* key) { return row.contains(key) ? QString::fromStdString(row.at(key).get<std::string>()) : "<unset>"; }

}  // namespace

TEST(RuntimeAnnotations, RowKeys) {
    // A code decides before a name, and it is trimmed, lower-cased and written with a hyphen, so "
    // PT-BR " and "pt_br" share "code:pt-br". An empty code counts as none. A name then gives the
    // code known for it, as German gives "code:de", or else a "name:" key in lower case with
    // single spaces. A row with neither, or a value that is no object, has the empty key.
    const struct {
        Json row;
        QString key;
    } cases[] = {
        {{{"code", "pt_br"}}, "code:pt-br"},
        {{{"code", " PT-BR "}}, "code:pt-br"},
        {{{"name", "German"}}, "code:de"},
        {{{"code", "not a code!"}, {"name", "  Zzyz   Xian "}}, "code:not a code!"},
        {{{"code", ""}, {"name", "  Zzyz   XIAN "}}, "name:zzyz xian"},
        {Json::object(), ""},
        {Json(3), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(runtime_row_key(c.row), c.key) << c.row.dump();
}

// Each code filed in the saved state becomes a bucket that holds up to four members, a status and
// a message per phase. A phase the state says nothing about leaves no member, which is why the
// whole buckets of "de" and "fr" are compared.
TEST(RuntimeAnnotations, PersistedStateGivesDoneAndFailedWithDefaults) {
    const Json state{{"video_id", "v1"},
                     {"metadata_done", Json::array({"de", "fr", "", "pt_BR"})},
                     {"metadata_failed", Json{{"fr", "quota"}, {"es", ""}}},
                     {"caption_done", Json::array({"de"})},
                     {"caption_failed", Json{{"ko", nullptr}}}};
    const Json snapshot = persisted_runtime_annotations(state);
    EXPECT_EQ(snapshot.at("code:de"), (Json{{"metadata_status", "done"}, {"metadata_message", kSaved},
                                            {"captions_status", "done"}, {"captions_message", kSaved}}));
    // French is filed both as done and as failed for its title, and the failure is the one that
    // remains.
    EXPECT_EQ(snapshot.at("code:fr"), (Json{{"metadata_status", "failed"}, {"metadata_message", "quota"}}));
    // An empty reason and a null one both give way to a default sentence, and each phase has its
    // own.
    EXPECT_EQ(snapshot.at("code:es").at("metadata_message"), "Ошибка публикации метаданных.");
    EXPECT_EQ(snapshot.at("code:ko").at("captions_message"), "Ошибка публикации субтитров.");
    EXPECT_TRUE(snapshot.contains("code:pt-br"));
    // The five are de, fr, es, ko and pt-br. The empty code in the done list makes no bucket.
    EXPECT_EQ(snapshot.size(), 5u);
    EXPECT_TRUE(persisted_runtime_annotations(Json::object()).empty());
    // A done list that is a bare string is ignored as a whole, not read as one code.
    EXPECT_TRUE(persisted_runtime_annotations(Json{{"metadata_done", "de"}}).empty());
}

TEST(RuntimeAnnotations, CaptureKeepsOnlyFinishedAndFailedAndOverlaysByKey) {
    // The rows cover each way a status can drop out. German keeps its title and loses the working
    // subtitle side, French has only a queued side and so gets no bucket, Korean loses "stopped"
    // but keeps its failure, and the last row has no key to be filed under. What stays is trimmed
    // and lower-cased: " DONE " becomes "done".
    const Json rows = Json::array({
        Json{{"code", "de"}, {"metadata_runtime_status", " DONE "}, {"metadata_runtime_message", " ok "},
             {"captions_runtime_status", "working"}},
        Json{{"code", "fr"}, {"captions_runtime_status", "queued"}},
        Json{{"code", "es"}, {"captions_runtime_status", "unavailable"}},
        Json{{"code", "ko"}, {"metadata_runtime_status", "stopped"}, {"captions_runtime_status", "failed"}},
        Json{{"metadata_runtime_status", "done"}},
    });
    const Json captured = capture_runtime_annotations(rows);
    EXPECT_EQ(captured, (Json{{"code:de", {{"metadata_status", "done"}, {"metadata_message", "ok"}}},
                              {"code:es", {{"captions_status", "unavailable"}, {"captions_message", ""}}},
                              {"code:ko", {{"captions_status", "failed"}, {"captions_message", ""}}}}));
    // A captured failure replaces the saved success of its phase; the other phase and other keys stay.
    Json persisted{{"code:ko", {{"captions_status", "done"}, {"captions_message", kSaved}, {"metadata_status", "done"}}},
                   {"code:it", {{"metadata_status", "done"}}}};
    // The first argument is changed in place and the second one wins. Member by member, Korean's
    // subtitle side turns from done to failed while its title side, which the capture says nothing
    // about, remains.
    overlay_runtime_annotations(persisted, captured);
    EXPECT_EQ(persisted.at("code:ko").at("captions_status"), "failed");
    EXPECT_EQ(persisted.at("code:ko").at("metadata_status"), "done");
    EXPECT_TRUE(persisted.contains("code:it") && persisted.contains("code:de"));
}

// Messages are kept trimmed, whatever their spelling: Unicode spaces at either end, a byte-order mark,
// broken UTF-8, a number; a status as runs write it and one spelt otherwise read the same.
TEST(RuntimeAnnotations, MessagesAndStatusesReadAsTrimmedTexts) {
    // The raw messages mix plain texts with ones that need trimming, conversion or repair, so that
    // a shortcut for simple texts can't differ unnoticed from the full reading.
    const Json messages[] = {Json("Сохранено."),      Json("\u00a0Сохранено.\u3000"), Json("\ufeffok"), Json(std::string("ok\xC3")),
                             Json(" \tok\n"),        Json(""),                      Json(42),         Json("\u2003"),
                             Json("квота превышена")};
    for (const Json& message : messages) {
        // The default error handler of dump throws on invalid UTF-8, and "ok\xC3" ends in a
        // cut-off sequence. The replacing handler keeps the trace itself from ending the test.
        SCOPED_TRACE(message.dump(-1, ' ', false, Json::error_handler_t::replace));
        // The expected text is computed with the shared text helpers, not written out per message,
        // so the capture and the merge are held to the same reading as the rest of the program.
        const Json expected = to_utf8(strip(value_text(message)));
        for (const char* status : {"failed", " FAILED "}) {
            const Json rows = Json::array({Json{{"code", "de"}, {"captions_runtime_status", status}, {"captions_runtime_message", message}}});
            const Json captured = capture_runtime_annotations(rows);
            ASSERT_TRUE(captured.contains("code:de"));
            EXPECT_EQ(captured["code:de"]["captions_status"], "failed");
            EXPECT_EQ(captured["code:de"]["captions_message"], expected);
        }
        // The message passes through the merge on both ways that keep it: a success the fresh row
        // confirms with captions_exists, and below it a failure for a row that shows no subtitles.
        const Json merged = merge_runtime_annotations(Json::array({Json{{"code", "de"}, {"captions_exists", true}}}),
                                                      Json{{"code:de", {{"captions_status", "done"}, {"captions_message", message}}}});
        EXPECT_EQ(merged[0]["captions_runtime_message"], expected);
        const Json failed = merge_runtime_annotations(Json::array({Json{{"code", "de"}}}),
                                                      Json{{"code:de", {{"captions_status", "unavailable"}, {"captions_message", message}}}});
        EXPECT_EQ(failed[0]["captions_runtime_message"], expected);
    }
}

TEST(RuntimeAnnotations, MergeRulesByExistenceAndAuthority) {
    // The fresh row decides what becomes of an earlier status. A failure stays only while the side
    // is still missing; "already" turns into "done"; an unconfirmed "done" stays, with a note,
    // while the source is pending and otherwise becomes a failure with its own message. A status
    // of work in progress is not carried over, so both members remain unset.
    const struct {
        const char* what;
        Json fresh;
        Json bucket;
        QString status, message;  // of the captions side
    } cases[] = {
        {"failed, not shown", {{"code", "de"}}, {{"captions_status", "failed"}, {"captions_message", "x"}}, "failed", "x"},
        {"unavailable, not shown", {{"code", "de"}}, {{"captions_status", "unavailable"}}, "unavailable", ""},
        {"failed, now shown", {{"code", "de"}, {"captions_exists", true}}, {{"captions_status", "failed"}}, "<unset>", "<unset>"},
        {"already, now shown", {{"code", "de"}, {"captions_exists", true}}, {{"captions_status", "already"}, {"captions_message", "m"}},
         "done", "m"},
        {"done while the source is pending", {{"code", "de"}, {"source_captions_pending", true}},
         {{"captions_status", "done"}, {"captions_message", kSaved}}, "done", QString::fromUtf8(kSaved) + " " + kNote},
        {"done, empty message, hidden", {{"code", "de"}, {"source_captions_pending", true}}, {{"captions_status", "done"}}, "done",
         kNote},
        {"done, authoritative scan without it", {{"code", "de"}}, {{"captions_status", "done"}}, "failed",
         "Итоговая проверка YouTube Studio не подтвердила публикацию, которая была отмечена успешной во время выполнения."},
        {"working", {{"code", "de"}}, {{"captions_status", "working"}}, "<unset>", "<unset>"},
    };
    for (const auto& c : cases) {
        const Json fresh = Json::array({c.fresh});
        const Json merged = merge_runtime_annotations(fresh, Json{{"code:de", c.bucket}});
        ASSERT_EQ(merged.size(), 1u);
        EXPECT_EQ(text(merged[0], "captions_runtime_status"), c.status) << c.what;
        EXPECT_EQ(text(merged[0], "captions_runtime_message"), c.message) << c.what;
        // The merge has to build new rows. Writing into the fresh ones would let one merge's
        // annotations leak into the next.
        EXPECT_EQ(fresh[0], c.fresh) << "the fresh row stays as it was: " << c.what;
    }
    // Rows without a key are copied untouched; no rows give no rows.
    const Json keyless = Json::array({Json{{"captions_exists", false}}});
    // The row's key is empty and the snapshot has a bucket under the empty key. The two must not
    // meet, or one stray bucket would mark each row that can't be identified.
    EXPECT_EQ(merge_runtime_annotations(keyless, Json{{"", {{"captions_status", "failed"}}}}), keyless);
    EXPECT_EQ(merge_runtime_annotations(Json::array(), Json::object()), Json::array());
}

// Merging into the rows shown so far ends exactly as a merge into nothing, whatever those rows were;
// a row that already reads as its merged form keeps its storage.
TEST(RuntimeAnnotations, MergeIntoShownRowsEndsAsAFreshMerge) {
    const Json snapshot{{"code:de", {{"captions_status", "failed"}, {"captions_message", "quota"}}},
                        {"code:fr", {{"metadata_status", "done"}, {"metadata_message", "ok"}, {"captions_status", "unavailable"}}}};
    // Each row tests something different: German gains members, French already has an annotated
    // member with an old text, Spanish has no bucket and carries an integer, and the last entry is
    // not a row at all and must come through as it is.
    const Json fresh = Json::array({
        Json{{"code", "de"}, {"name", "German"}},
        Json{{"code", "fr"}, {"name", "French"}, {"metadata_exists", true}, {"captions_runtime_message", "old"}},
        Json{{"code", "es"}, {"name", "Spanish"}, {"catalog_complete", 1}},
        Json("not a row"),
    });
    // This merge into nothing is the reference that each in-place merge below has to reproduce.
    const Json merged = merge_runtime_annotations(fresh, snapshot);
    ASSERT_EQ(merged[0].at("captions_runtime_status"), "failed");
    // The annotated member the fresh row has stays in its place; the others follow the fresh members.
    Json::object_t french = merged[1].get_ref<const Json::object_t&>();
    // The objects keep the order in which members were inserted, so the order of the keys is part
    // of the result. French's captions_runtime_message is overwritten in fourth place, and the
    // three new members are appended behind it.
    std::vector<std::string> keys;
    for (const auto& [key, value] : french) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"code", "name", "metadata_exists", "captions_runtime_message", "metadata_runtime_status",
                                              "metadata_runtime_message", "captions_runtime_status"}));

    // From here on each variant departs from the merged rows in one respect, so that a case that
    // fails points to the difference the in-place merge overlooked.
    Json reordered = merged;
    std::swap(reordered[0], reordered[2]);
    Json retyped = merged;
    // The JSON library's == treats 1 and 1.0 as equal, so a merge that relied on it would wrongly
    // keep this row.
    retyped[2]["catalog_complete"] = 1.0;
    Json live = merged;
    // German's bucket has no title side, so a status written since the last merge has to disappear
    // again.
    live[0]["metadata_runtime_status"] = "working";
    Json stale_text = merged;
    stale_text[1]["captions_runtime_message"] = "old";
    Json moved = merged;
    // Erasing the member and assigning it again moves it from fifth place to the end, with the
    // same value as before.
    moved[1].erase("metadata_runtime_status");
    moved[1]["metadata_runtime_status"] = "done";
    Json longer = merged;
    longer.push_back(Json{{"code", "it"}});
    const struct {
        const char* what;
        Json shown;
    } cases[] = {
        {"nothing shown", Json()},
        {"no rows", Json::array()},
        {"the merged rows", merged},
        {"the fresh rows", fresh},
        {"rows in another order", reordered},
        {"a number of another type", retyped},
        {"a live status since", live},
        {"a member's old text", stale_text},
        {"a member out of its place", moved},
        {"one row more", longer},
        {"fewer rows", Json::array({merged[0]})},
        {"not a list", Json::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json rows = c.shown;
        merge_runtime_annotations_into(rows, fresh, snapshot);
        // The check is json_identical because EXPECT_EQ would let the number of another type pass.
        EXPECT_TRUE(json_identical(rows, merged)) << rows.dump();
    }
    Json rows = merged;
    const Json* kept = &rows[1];
    // The address of the row alone proves little, since assigning a new value to the array element
    // leaves it where it is. The members live in their own allocation, so an unchanged address
    // there shows that the row was not rebuilt.
    const void* kept_members = &rows[1].get_ref<const Json::object_t&>();
    merge_runtime_annotations_into(rows, fresh, snapshot);
    EXPECT_EQ(&rows[1], kept);
    EXPECT_EQ(static_cast<const void*>(&rows[1].get_ref<const Json::object_t&>()), kept_members);
    // The fresh rows merged into themselves; no list gives no rows.
    Json same = fresh;
    // Target and source are one object here, so a merge that cleared or overwrote the target
    // before reading the fresh rows would lose them.
    merge_runtime_annotations_into(same, same, snapshot);
    EXPECT_TRUE(json_identical(same, merged));
    // The rows still hold the merged list at this point; a fresh value that is no list empties
    // them instead of leaving them as they were.
    merge_runtime_annotations_into(rows, Json::object(), snapshot);
    EXPECT_EQ(rows, Json::array());
}

TEST(RuntimeAnnotations, RowLookupAndSourceName) {
    // Two rows share the code "de", one has only a name, and one has a code with an oddly spaced
    // name, which gives the lookup a case for each of its ways to match.
    const Json rows = Json::array({
        Json{{"code", "de"}, {"name", "German A"}},
        Json{{"code", "de"}, {"name", "German B"}},
        Json{{"code", ""}, {"name", "French"}},
        Json{{"code", "xx"}, {"name", "Some  Odd  Name"}},
    });
    // The code matches in any letter case, and of two rows with the same code the first is
    // returned.
    EXPECT_EQ(find_translation_row_index(rows, "DE", ""), 0);
    EXPECT_EQ(find_translation_row_index(rows, "fr", ""), 2);  // by the registry's code of its name
    // No row has the code "zz", so the name decides, compared without regard to letter case and
    // runs of spaces.
    EXPECT_EQ(find_translation_row_index(rows, "zz", " some odd   NAME "), 3);
    EXPECT_EQ(find_translation_row_index(rows, "", ""), -1);
    EXPECT_EQ(find_translation_row_index(rows, "zz", "nobody"), -1);
    EXPECT_EQ(find_translation_row_index(Json::array(), "de", "German"), -1);

    // The second row is marked as the original but has an empty name. It still outranks the German
    // row that matches the code, so the answer is empty and not "Deutsch".
    const Json with_source = Json::array({Json{{"code", "de"}, {"name", "Deutsch"}}, Json{{"is_original", true}, {"name", ""}}});
    EXPECT_EQ(current_source_language_name(with_source, "DE"), "");
    // With no original row, the row with the given code supplies its trimmed name. If that row has
    // no name, or no row matches, the code comes back as it was passed in.
    EXPECT_EQ(current_source_language_name(Json::array({Json{{"code", "de"}, {"name", " Deutsch "}}}), "DE"), "Deutsch");
    EXPECT_EQ(current_source_language_name(Json::array({Json{{"code", "de"}}}), "DE"), "DE");
    EXPECT_EQ(current_source_language_name(Json::array({Json{{"code", "fr"}}}), "DE"), "DE");
    EXPECT_EQ(current_source_language_name(Json::array(), ""), "");
}

// The name sent to the worker is the one Studio's English page shows, whatever language the rows use.
TEST(RuntimeAnnotations, StudioSourceNameIsTheEnglishOne) {
    // The name goes by the language, not by the text in the row: the row marked original is looked
    // up by its code or else by its name, and without such a row the passed code is used. A
    // language that can't be looked up, such as "Elvish", keeps the name in its row.
    const struct {
        Json rows;
        QString source, expected;
    } cases[] = {
        {Json::array({Json{{"code", "en"}, {"name", "Английский"}, {"is_original", true}}}), "en", "English"},
        {Json::array({Json{{"code", "de"}, {"name", "Deutsch"}, {"is_original", true}}}), "", "German"},
        {Json::array({Json{{"name", "Португальский (Бразилия)"}, {"is_original", true}}}), "", "Portuguese (Brazil)"},
        {Json::array({Json{{"code", "fr"}, {"name", "Français"}}}), "DE", "German"},
        {Json::array({Json{{"code", "xx"}, {"name", "Elvish"}, {"is_original", true}}}), "xx", "Elvish"},
        {Json::array({Json{{"is_original", true}, {"name", ""}}}), "", ""},
        {Json::array(), "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.dump() + " " + c.source.toStdString());
        EXPECT_EQ(studio_source_language_name(c.rows, c.source), c.expected);
    }
}

// ----- The scan's status cells -----

TEST(ScanStatusCells, DefaultTexts) {
    // These are the texts before any run status is considered, as a pair for subtitles and title.
    // The order of the cases matters: a source row stays the source even when excluded, a
    // subtitle-only exclusion comes before the pending source, and an unavailable language still
    // shows subtitles it already has. Here pending is passed in beside the row; it is not read
    // from it.
    const struct {
        const char* what;
        Json row;
        bool pending;
        QString captions, metadata;
    } cases[] = {
        {"plain", {{"code", "de"}}, false, "—", "—"},
        {"existing", {{"captions_exists", true}, {"metadata_text", "Опубликовано"}}, false, "Готово", "Опубликовано"},
        {"own text without the flag", {{"captions_text", "Черновик"}}, false, "Черновик", "—"},
        {"source", {{"is_original", true}, {"translation_excluded", true}}, false, "Исходный язык", "Исходный язык"},
        {"excluded", {{"translation_excluded", true}}, false, "Исключён: нестабильно в YouTube Studio",
         "Исключён: нестабильно в YouTube Studio"},
        {"unavailable with a track", {{"automation_unavailable", true}, {"captions_exists", true}}, false, "Готово",
         "Недоступно: язык отсутствует в текущем каталоге Studio"},
        {"unavailable with a reason", {{"automation_unavailable", true}, {"automation_unavailable_reason", " old "}}, false,
         "Недоступно: old", "Недоступно: old"},
        {"caption-only excluded", {{"caption_translation_excluded", true}}, true, "Исключён: нестабильно в YouTube Studio", "—"},
        {"source pending", {{"code", "de"}}, true, "Ожидание: YouTube создаёт исходные субтитры", "—"},
        {"virtual", {{"available_to_add", true}, {"row_present", false}}, false, "Можно добавить и перевести",
         "Можно добавить и перевести"},
        {"hidden status", {{"metadata_status_unknown", true}}, false, "—", "Ожидание: статус временно скрыт YouTube"},
        {"hidden while the source is pending", {{"metadata_status_unknown", true}, {"status_hidden_while_source_pending", true}},
         false, "—", "Отложено: программа вернётся к языку автоматически"},
    };
    for (const auto& c : cases) {
        const auto [captions, metadata] = scan_default_texts(c.row, c.pending);
        EXPECT_EQ(captions, c.captions) << c.what;
        EXPECT_EQ(metadata, c.metadata) << c.what;
    }
}

TEST(ScanStatusCells, FirstMatchingCaseDecides) {
    const QString excluded = "Исключён: нестабильно в YouTube Studio";
    const QString waiting_tip = "YouTube Studio ещё генерирует исходные автоматические субтитры. При запуске общей очереди "
                                "программа сама дождётся их готовности перед этапом субтитров.";
    // This tooltip belongs to a success that the scan itself read. A success known only from the
    // run carries the run's message instead, which is empty in the case below.
    const QString confirmed = "Подтверждено итоговым чтением YouTube Studio.";
    // Each row meets one or more conditions, and the cell shows which comes first. Exclusion beats
    // a run's result, and a run's failure beats the mark of a source row. "Unavailable" gives way
    // once the side is published, and "working" falls through to what the scan stored. A blank
    // reason empties the tooltip for a full exclusion, but a subtitle-only exclusion falls back to
    // its default reason. At the end an empty default becomes a dash, while one made of blanks is
    // kept.
    const struct {
        const char* what;
        Json row;
        QString phase, default_text;
        PhaseCell cell;
    } cases[] = {
        {"excluded beats a run's done", {{"translation_excluded", true}, {"metadata_runtime_status", "done"}}, kMeta, "x",
         {excluded, "disabled", QString::fromUtf8(EXCLUSION_REASON_RU)}},
        {"excluded, blank reason", {{"translation_excluded", true}, {"translation_exclusion_reason", "  "}}, kCaps, "x",
         {excluded, "disabled", ""}},
        {"unavailable, nothing shown", {{"automation_unavailable", true}, {"automation_unavailable_reason", " gone "}}, kCaps, "",
         {"Недоступно", "warning", "gone"}},
        {"unavailable but published", {{"automation_unavailable", true}, {"captions_exists", true}}, kCaps, "Готово",
         {"Готово ✓", "success", confirmed}},
        {"source with a failure", {{"is_original", true}, {"captions_runtime_status", "failed"}, {"captions_runtime_message", "e"}},
         kCaps, "Исходный язык", {"Ошибка ✗", "error", "e"}},
        {"a user stop", {{"metadata_runtime_status", "failed"}, {"metadata_runtime_message", "Перевод остановлен пользователем."}},
         kMeta, "—", {"Остановлено", "warning", "Перевод остановлен пользователем."}},
        {"done in other letters", {{"metadata_runtime_status", "Done "}}, kMeta, "—", {"Опубликовано ✓", "success", ""}},
        {"working is left to the stored state", {{"captions_runtime_status", "working"}}, kCaps, "—", {"—", "neutral", ""}},
        {"source", {{"is_original", true}}, kMeta, "Исходный язык", {"Исходный язык", "neutral", ""}},
        {"caption-excluded, blank reason", {{"caption_translation_excluded", true}, {"caption_translation_exclusion_reason", " "}},
         kCaps, "x", {excluded, "warning", QString::fromUtf8(CAPTION_EXCLUSION_REASON_RU)}},
        {"caption-excluded is no case for the title", {{"caption_translation_excluded", true}}, kMeta, "—", {"—", "neutral", ""}},
        {"caption-excluded once published", {{"caption_translation_excluded", true}, {"captions_exists", true}}, kCaps, "Готово",
         {"Готово ✓", "success", confirmed}},
        {"source pending", {{"source_captions_pending", true}}, kCaps, "x",
         {"Ожидание: YouTube создаёт исходные субтитры", "warning", waiting_tip}},
        {"source pending is no case for the title", {{"source_captions_pending", true}}, kMeta, "x", {"x", "neutral", ""}},
        {"published, blank default", {{"metadata_exists", true}}, kMeta, "  ", {"Опубликовано ✓", "success", confirmed}},
        {"published, already ticked", {{"metadata_exists", true}}, kMeta, " Опубликовано ✓ ", {"Опубликовано ✓", "success", confirmed}},
        {"otherwise, empty", Json::object(), kMeta, "", {"—", "neutral", ""}},
        {"otherwise, blanks stay", Json::object(), kMeta, "  ", {"  ", "neutral", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(scan_phase_cell(c.row, c.phase, c.default_text), c.cell) << c.what;
}

namespace {

// A title record whose click Studio took `ago` seconds before `now`.
Json held_title_record(const QDateTime& now, int ago) {
    Json record = Json::object();
    metadata::note_held_publication(record, QString(), QString(), QStringLiteral("T"), QStringLiteral("D"), now.addSecs(-ago));
    return record;
}

}  // namespace

// The stored clicks still within their hold are the held ones: a title click within 150 s, a
// subtitle click within 900 s; a record filed published, or a hold that is over, holds nothing. A
// held click is filed not confirmed where its side is not filed done.
TEST(HeldClicks, OnlyClicksWithinTheirHoldAreHeldAndADoneSideStaysDone) {
    // The time is fixed and passed in, so the cases one second inside and one second outside a
    // hold can't drift with the clock.
    const QDateTime now(QDate(2026, 3, 5), QTime(14, 0), Qt::UTC);
    Json published = held_title_record(now, 10);
    // The click is only 10 s old and well within its hold, so nothing but the filed status can
    // keep Italian out of the result.
    published[metadata::STATUS_KEY] = metadata::STATUS_PUBLISHED;
    Json state{{metadata::GENERATED_LOCALIZATIONS_KEY,
                {{"de", held_title_record(now, 149)}, {"fr", held_title_record(now, 151)}, {"it", published}}}};
    Json clicks = Json::object();
    // The two subtitle clicks lie on either side of the 900 s limit. At 899 s one second is left
    // and at 901 s the hold is over, just as 149 s and 151 s do for the titles.
    captions::record_publish_click(clicks, QStringLiteral("ja"), {captions::CaptionClickKind::Upload, now.addSecs(-899)});
    captions::record_publish_click(clicks, QStringLiteral("ko"), {captions::CaptionClickKind::AutoTranslation, now.addSecs(-901)});
    captions::store_publish_clicks(state, clicks);
    const std::vector<HeldClick> held = held_clicks_of(state, now);
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[0].row_key, "code:de");
    EXPECT_TRUE(held[0].metadata);
    // The click came 149 s before now and is held for 150 s, which leaves one second. For Japanese
    // below, 900 minus 899 gives the same.
    EXPECT_EQ(held[0].until_utc, now.addSecs(1));
    EXPECT_EQ(held[1].row_key, "code:ja");
    EXPECT_FALSE(held[1].metadata);
    EXPECT_EQ(held[1].until_utc, now.addSecs(1));

    // German's title is already filed done while its click is still held, and Japanese has no
    // bucket yet. Adding the clicks must leave the first alone and create the second.
    Json annotations{{"code:de", {{"metadata_status", "done"}, {"metadata_message", "ok"}}}};
    add_held_clicks(annotations, held);
    EXPECT_EQ(annotations["code:de"]["metadata_status"], "done");
    EXPECT_EQ(annotations["code:ja"]["captions_status"], browser::UNCONFIRMED_STATUS);
    EXPECT_EQ(annotations["code:ja"]["captions_message"], HELD_CLICK_MESSAGE);
}
