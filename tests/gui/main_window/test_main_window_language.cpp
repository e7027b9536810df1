// The live switch of the interface language: every visible text of every tab changes, the computed
// displays are recomputed in order, the choice survives a restart, and a failing refresh is logged.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QTabBar>
#include <QTest>

#include "core/base/state_files.h"
#include "core/browser/browser_worker_interface.h"
#include "core/settings/secret_protection.h"
#include "core/settings/settings.h"
#include "gui/main_window/channel/session_controller.h"
#include "gui/main_window/scan/scan_controller.h"
#include "support/faulty_file_ops.h"
#include "support/log_capture.h"
#include "support/qt_printers.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

bool has_cyrillic(const QString& text) {
    for (const QChar ch : text) {
        if (ch.unicode() >= 0x0400 && ch.unicode() <= 0x04FF) return true;
    }
    return false;
}

// The texts on screen: labels, buttons, group titles, the tab titles and the window title.
QStringList visible_texts(MainWindow& window) {
    QStringList texts{window.windowTitle()};
    for (int i = 0; i < window.shell->widgets().tabs->count(); ++i) texts << window.shell->widgets().tabs->tabText(i);
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
        if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        if (auto* combo = qobject_cast<QComboBox*>(widget)) texts << combo->currentText();
    }
    texts.removeAll(QString());
    return texts;
}

void select_language(MainWindow& window, const QString& code) {
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->findData(code));
}

class ThrowingScan : public ScanController {
public:
    using ScanController::ScanController;
    void _refresh_srt_source_status() override { throw std::runtime_error("srt store gone"); }
};

TEST(LanguageSwitch, EveryTabChangesToEnglishAndBack) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.run->_restore_translation_setup_header();  // as the routing refresh puts it once it is built
    settle();
    std::vector<QStringList> russian;
    for (int tab = 0; tab < 4; ++tab) {
        window.shell->widgets().tabs->setCurrentIndex(tab);
        settle();
        russian.push_back(visible_texts(window));
        EXPECT_TRUE(std::any_of(russian.back().begin(), russian.back().end(), has_cyrillic)) << tab;
    }
    LogCapture log;
    select_language(window, QStringLiteral("en"));
    settle();
    EXPECT_EQ(window.shell->own_state().ui_language, QStringLiteral("en"));
    EXPECT_EQ(window.settings->get(QStringLiteral("ui_language")), "en");
    EXPECT_EQ(fixture.read_settings()["ui_language"], "en");
    for (int tab = 0; tab < 4; ++tab) {
        window.shell->widgets().tabs->setCurrentIndex(tab);
        settle();
        for (const QString& text : visible_texts(window)) {
            EXPECT_FALSE(has_cyrillic(text)) << "tab " << tab << ": " << text.toStdString();
        }
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorlenta Localizer — Browser Only v0.8.74"));
    EXPECT_EQ(window.shell->widgets().tabs->tabText(0), QStringLiteral("1  Videos"));
    EXPECT_EQ(find_attribute<i18n::QComboBox>(window, "workspace_profile_combo")->currentText(), QStringLiteral("Main channel"));
    EXPECT_EQ(window.shell->widgets().ui_language_combo->itemText(0), QStringLiteral("Русский"));
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed: en.")).size(), 1);
    EXPECT_TRUE(window.shell->widgets().log_box->toPlainText().endsWith(QStringLiteral("] UI language changed: en.")));
    // The line is a sentence of the interface language in the view; the session log keeps its own words.
    select_language(window, QStringLiteral("ja"));
    settle();
    EXPECT_TRUE(window.shell->widgets().log_box->toPlainText().endsWith(QStringLiteral("] インターフェースの言語を変更しました: ja。")))
        << window.shell->widgets().log_box->toPlainText().right(200).toStdString();
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed: ja.")).size(), 1);
    select_language(window, QStringLiteral("en"));
    settle();

    select_language(window, QStringLiteral("ru"));
    settle();
    for (int tab = 0; tab < 4; ++tab) {
        window.shell->widgets().tabs->setCurrentIndex(tab);
        settle();
        const QStringList now = visible_texts(window);
        const QStringList& before = russian[static_cast<std::size_t>(tab)];
        for (const QString& text : before) EXPECT_TRUE(now.contains(text)) << "tab " << tab << " lost: " << text.toStdString();
        for (const QString& text : now) EXPECT_TRUE(before.contains(text)) << "tab " << tab << " gained: " << text.toStdString();
    }
}

// A language switch leaves every line as it was, in the new language: the profile line keeps the
// connection's last word through any number of switches, until the connection tells another.
TEST(LanguageSwitch, TheProfileLineKeepsTheConnectionsWordAcrossSwitches) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    settle();
    answer_next_modal<::QMessageBox>([](::QMessageBox* box) { box->button(::QMessageBox::Ok)->click(); });
    window.session->settle_browser_error(browser::STUDIO_UNREACHABLE_PREFIX + QStringLiteral("net::ERR_NAME_NOT_RESOLVED"));
    const auto* line = find_attribute<i18n::QLabel>(window, "profile_status_label");
    ASSERT_NE(line, nullptr);
    const QString word = QStringLiteral("нет связи с YouTube Studio");
    const auto expected = [&word](const QString& code) {
        return i18n::trf_for(QStringLiteral("Профиль «{name}»"), {{QStringLiteral("name"), i18n::tr_for(QStringLiteral("Основной канал"), code)}}, code) +
               QStringLiteral(" · ") + i18n::tr_for(QStringLiteral("вход Google ещё не сохранён"), code) + QStringLiteral(" · ") +
               i18n::tr_for(word, code);
    };
    EXPECT_EQ(line->text(), expected(QStringLiteral("ru")));
    for (const char* code : {"en", "ru", "ja", "en", "ru"}) {
        select_language(window, QString::fromLatin1(code));
        settle();
        EXPECT_EQ(line->text(), expected(QString::fromLatin1(code))) << code;
    }
    // A new word of the connection replaces the old one.
    window.session->_update_workspace_profile_status(QStringLiteral("вход сброшен"));
    select_language(window, QStringLiteral("en"));
    settle();
    EXPECT_TRUE(line->text().endsWith(QStringLiteral(" · ") + i18n::tr_for(QStringLiteral("вход сброшен"), QStringLiteral("en"))))
        << line->text().toStdString();
    EXPECT_FALSE(line->text().contains(i18n::tr_for(word, QStringLiteral("en"))));
}

// Whichever setter showed a text, a text the tables translate reads in the interface language:
// every label, button, group and tab of the window, shown or not, in every language.
TEST(LanguageSwitch, NoTextWithATableEntryStaysRussianInAnyLanguage) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    for (const QString& code : i18n::supported_ui_languages()) {
        if (code == QStringLiteral("ru")) continue;
        select_language(window, code);
        // The fixture's routing only records the refresh; the window's own one sets the key lines again.
        window.routing->RoutingController::_refresh_translation_provider_ui();
        settle();
        QStringList texts;
        for (int i = 0; i < window.shell->widgets().tabs->count(); ++i) texts << window.shell->widgets().tabs->tabText(i);
        for (QWidget* widget : window.findChildren<QWidget*>()) {
            if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
            if (auto* group = qobject_cast<QGroupBox*>(widget)) texts << group->title();
        }
        QStringList russian;
        for (const QString& text : texts) {
            if (has_cyrillic(text) && i18n::tr_for(text, code) != text) russian << text;
        }
        EXPECT_TRUE(russian.isEmpty()) << code.toStdString() << ":\n  " << russian.join(QStringLiteral("\n  ")).toStdString();
    }
}

// The lines the window composes from its words and values read in the interface language: the
// run's progress (the language's name, the worker's status word and its message), a language missing from the
// table, a stored key (named by the store this system really uses) in the log view, and the title of
// the frame above a paused run. The session log keeps the Russian line with the values as sent.
TEST(LanguageSwitch, ComposedLinesAndTheLogReadInTheInterfaceLanguage) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    // Writes the lines anew and gives those the log view shows now.
    const auto compose = [&window] {
        const qsizetype before = window.shell->widgets().log_box->toPlainText().split(u'\n').size();
        window.run->own_state().automation_running = true;
        window.run->own_state().automation_paused = true;
        window.run->_automation_progress(Json{{"phase", "metadata"}, {"current", 2}, {"total", 4}, {"name", "Немецкий"},
                                              {"code", "de"}, {"status", "working"},
                                              {"message", "Жду загрузки редактора субтитров…"}});
        window_widget<i18n::QLineEdit>(window, "openai_key_input")->setText(QStringLiteral("sk-proj-composed-lines-0123456789"));
        window.routing->RoutingController::_save_openai_api_key();
        window.session->_browser_videos_loaded(Json::array(), QStringLiteral("UCcomposed"), true);
        window.scan->_video_details_loaded(Json{{"title", "Composed title"}, {"description", "D"}});
        window._refresh_workflow_activity_ui();
        const QStringList lines = window.shell->widgets().log_box->toPlainText().split(u'\n');
        return lines.mid(before);
    };
    const QString protection = secret_protection_display_name();
    for (const QString& code : i18n::supported_ui_languages()) {
        if (code == QStringLiteral("ru")) continue;
        select_language(window, code);
        settle();
        const QStringList lines = compose();
        EXPECT_GE(lines.size(), 5) << code.toStdString();
        for (const QString& line : lines) EXPECT_FALSE(has_cyrillic(line)) << code.toStdString() << ": " << line.toStdString();
        EXPECT_TRUE(lines.filter(protection).size() == 1) << code.toStdString() << ":\n" << lines.join(u'\n').toStdString();
#ifndef _WIN32
        EXPECT_TRUE(lines.filter(QStringLiteral("DPAPI")).isEmpty()) << code.toStdString();
#endif
        const QString title = window_widget<i18n::QGroupBox>(window, "localization_activity_group")->title();
        EXPECT_EQ(title, i18n::tr(QStringLiteral("ПЕРЕВОД НА ПАУЗЕ"))) << code.toStdString();
        EXPECT_FALSE(has_cyrillic(title)) << code.toStdString();
        for (const QLabel* label : {find_attribute<i18n::QLabel>(window, "channel_label"), window_widget<i18n::QLabel>(window, "video_selection_label")}) {
            if (label == nullptr) continue;
            EXPECT_FALSE(has_cyrillic(label->text())) << code.toStdString() << ": " << label->text().toStdString();
        }
    }
    EXPECT_TRUE(window.shell->widgets().log_box->toPlainText().contains(QStringLiteral("] Auto-translate [Titles and descriptions] 2/4 German (de): working.")));

    LogCapture log;
    select_language(window, QStringLiteral("ru"));
    settle();
    const QStringList lines = compose();
    EXPECT_TRUE(lines.filter(QStringLiteral("] Автоперевод [Заголовки и описания] 2/4 Немецкий (de): в работе. Жду загрузки "
                                            "редактора субтитров…")).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | Автоперевод [metadata] 2/4 Немецкий (de): working. Жду загрузки редактора "
                                              "субтитров…")).size(), 1);
    EXPECT_TRUE(lines.filter(QStringLiteral("] OpenAI API key сохранён через защищённое хранилище ") + protection + u'.').size() == 1)
        << lines.join(u'\n').toStdString();
    // The count takes its Russian form: one character reads "1 символ".
    EXPECT_TRUE(lines.filter(QStringLiteral("] Сведения прочитаны из DOM: title=14, description=1 символ.")).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("] Список видео загружен через Studio: 0 (весь канал)")).size() == 1)
        << lines.join(u'\n').toStdString();
    EXPECT_EQ(window_widget<i18n::QGroupBox>(window, "localization_activity_group")->title(), QStringLiteral("ПЕРЕВОД НА ПАУЗЕ"));
    window.run->own_state().automation_paused = false;
    window._refresh_workflow_activity_ui();
    EXPECT_EQ(window_widget<i18n::QGroupBox>(window, "localization_activity_group")->title(), QStringLiteral("ПЕРЕВОД ИДЁТ — ПРОГРАММА РАБОТАЕТ"));
    window.run->own_state().automation_running = false;
    window._refresh_workflow_activity_ui();
}

// The language list names every language in its own name, whatever the interface language.
TEST(LanguageSwitch, TheLanguageListShowsEachLanguageByItsOwnName) {
    WindowFixture fixture;
    MainWindow& window = fixture.build();
    const std::vector<i18n::UiLanguageChoice> choices = i18n::available_languages();
    ASSERT_EQ(window.shell->widgets().ui_language_combo->count(), static_cast<int>(choices.size()));
    const QHash<QString, QString> expected{{"ru", "Русский"}, {"en", "English"}, {"de", "Deutsch"},
                                           {"es", "Español"}, {"ja", "日本語"},  {"pt-br", "Português (Brasil)"}};
    for (const QString& code : i18n::supported_ui_languages()) {
        select_language(window, code);
        settle();
        for (int i = 0; i < window.shell->widgets().ui_language_combo->count(); ++i) {
            const QString item_code = window.shell->widgets().ui_language_combo->itemData(i).toString();
            EXPECT_EQ(window.shell->widgets().ui_language_combo->itemText(i), expected.value(item_code)) << code.toStdString() << " " << item_code.toStdString();
        }
    }
}

// A runtime root like the source tree's whose table of one language is damaged: the resources are
// linked in, the tables each on their own so that the damaged one takes the place of the real one.
class RuntimeWithDamagedTable {
public:
    explicit RuntimeWithDamagedTable(const QString& damaged_code) {
        const QDir source(QDir(WindowFixture::source_dir()).filePath(QStringLiteral("resources")));
        const QDir resources(root_.file(QStringLiteral("resources")));
        QDir().mkpath(resources.filePath(QStringLiteral("locales")));
        for (const QString& entry : source.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            if (entry == QLatin1String("locales")) continue;
            QFile::link(source.filePath(entry), resources.filePath(entry));
        }
        const QDir tables(source.filePath(QStringLiteral("locales")));
        for (const QString& table : tables.entryList({QStringLiteral("*.json")}, QDir::Files)) {
            QFile::link(tables.filePath(table), resources.filePath(QStringLiteral("locales/") + table));
        }
        const QString damaged = resources.filePath(QStringLiteral("locales/") + damaged_code + QStringLiteral(".json"));
        QFile::remove(damaged);
        write_bytes(damaged, QByteArray("{\"meta\": {\"code\": \"") + damaged_code.toUtf8() + "\", \"exact\": {");
    }
    QString path() const { return root_.path(); }
    // The fixture's window on this runtime root, started in `language` and shown.
    MainWindow& open_window(WindowFixture& fixture, const char* language) const {
        fixture.write_settings(Json{{"ui_language", language}});
        fixture.window = std::make_unique<MainWindow>(path(), *fixture.diagnostics, fixture.state.path(),
                                                      fixture.scripted_options());
        fixture.window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fixture.window.get()));
        settle();
        return *fixture.window;
    }

private:
    TempStateRoot root_;
};

std::vector<::QMessageBox*> message_boxes(MainWindow& window) {
    std::vector<::QMessageBox*> boxes;
    for (::QMessageBox* box : window.findChildren<::QMessageBox*>()) {
        if (box->isVisible()) boxes.push_back(box);
    }
    return boxes;
}

// A damaged table of the chosen language: the language keeps its name in the list, and the user is
// told once, in the window, that its table could not be read and Russian is shown instead.
TEST(LanguageSwitch, ADamagedTableIsNamedAndToldOnce) {
    const RuntimeWithDamagedTable runtime(QStringLiteral("en"));
    WindowFixture fixture;
    MainWindow& window = runtime.open_window(fixture, "en");

    EXPECT_EQ(window.shell->own_state().ui_language, "en");
    QComboBox* combo = window.shell->widgets().ui_language_combo;
    EXPECT_EQ(combo->itemText(combo->findData(QStringLiteral("en"))), "English");
    EXPECT_EQ(combo->itemText(combo->findData(QStringLiteral("de"))), "Deutsch");
    const QString told = QStringLiteral("Не удалось прочитать файл перевода интерфейса для языка «") +
                         combo->itemText(combo->findData(QStringLiteral("en"))) +
                         QStringLiteral("». Вместо него показан русский язык.");
    std::vector<::QMessageBox*> boxes = message_boxes(window);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), told);
    EXPECT_EQ(boxes[0]->windowTitle(), "Язык интерфейса");
    EXPECT_TRUE(window.shell->widgets().log_box->toPlainText().contains(told));
    boxes[0]->button(::QMessageBox::Ok)->click();
    settle();
    EXPECT_TRUE(message_boxes(window).empty());

    // Back to the damaged language later in the session: nothing more is shown.
    select_language(window, QStringLiteral("de"));
    settle();
    EXPECT_TRUE(message_boxes(window).empty());
    select_language(window, QStringLiteral("en"));
    settle();
    EXPECT_TRUE(message_boxes(window).empty());
    EXPECT_EQ(window.shell->widgets().log_box->toPlainText().count(told), 1);
}

// A switch to a language whose table is damaged tells the user as the start does: once, in the
// window, in the Russian its texts fall back to, and with their counts in Russian forms.
TEST(LanguageSwitch, ASwitchToADamagedTableIsToldOnce) {
    const RuntimeWithDamagedTable runtime(QStringLiteral("de"));
    WindowFixture fixture;
    MainWindow& window = runtime.open_window(fixture, "en");
    EXPECT_TRUE(message_boxes(window).empty());

    select_language(window, QStringLiteral("de"));
    settle();
    QComboBox* combo = window.shell->widgets().ui_language_combo;
    const QString told = QStringLiteral("Не удалось прочитать файл перевода интерфейса для языка «") +
                         combo->itemText(combo->findData(QStringLiteral("de"))) +
                         QStringLiteral("». Вместо него показан русский язык.");
    std::vector<::QMessageBox*> boxes = message_boxes(window);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->text(), told);
    EXPECT_EQ(boxes[0]->windowTitle(), "Язык интерфейса");
    EXPECT_EQ(window.shell->widgets().log_box->toPlainText().count(told), 1);
    EXPECT_EQ(i18n::trf(QStringLiteral("• {phase}: {n} языков"), {{"phase", "Titles"}, {"n", 1}}), "• Titles: 1 язык");
    boxes[0]->button(::QMessageBox::Ok)->click();
    settle();

    select_language(window, QStringLiteral("en"));
    settle();
    select_language(window, QStringLiteral("de"));
    settle();
    EXPECT_TRUE(message_boxes(window).empty());
    EXPECT_EQ(window.shell->widgets().log_box->toPlainText().count(told), 1);
}

TEST(LanguageSwitch, SameCodeDoesNothingAndUnknownCodesBecomeRussian) {
    WindowFixture fixture;
    fixture.write_settings({{"ui_language", "de"}});
    MainWindow& window = fixture.build();
    LogCapture log;
    window.shell->_ui_language_changed();  // the item of the language in force
    EXPECT_TRUE(log->with_prefix(QStringLiteral("UI | UI language changed")).isEmpty());
    EXPECT_EQ(fixture.read_settings()["ui_language"], "de");

    window.shell->widgets().ui_language_combo->addItem(QStringLiteral("Klingon"), QStringLiteral("xx"));
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->count() - 1);
    EXPECT_EQ(window.shell->own_state().ui_language, QStringLiteral("ru"));
    EXPECT_EQ(fixture.read_settings()["ui_language"], "ru");
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed: ru.")).size(), 1);
    // An item without data counts as "ru", already in force now.
    window.shell->widgets().ui_language_combo->addItem(QStringLiteral("?"));
    window.shell->widgets().ui_language_combo->setCurrentIndex(window.shell->widgets().ui_language_combo->count() - 1);
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed")).size(), 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Vorlenta Localizer — Только браузер v0.8.74"));

    // The next start opens in the stored language.
    select_language(window, QStringLiteral("ja"));
    fixture.window.reset();
    MainWindow& again = fixture.build();
    EXPECT_EQ(again.shell->own_state().ui_language, QStringLiteral("ja"));
    EXPECT_EQ(again.shell->widgets().ui_language_combo->currentData().toString(), QStringLiteral("ja"));
    EXPECT_EQ(again.shell->widgets().tabs->tabText(1), QStringLiteral("2  翻訳"));
}

TEST(LanguageSwitch, AFailingRefreshIsLoggedAndTheSwitchStillTakesEffect) {
    WindowFixture fixture;
    MainWindowOptions options = fixture.scripted_options();
    options.controllers.scan = [](MainWindow& w) { return std::make_unique<ThrowingScan>(w); };
    MainWindow& window = fixture.build(std::move(options));
    LogCapture log;
    fixture.routing->calls.clear();
    select_language(window, QStringLiteral("es"));
    EXPECT_EQ(window.shell->own_state().ui_language, QStringLiteral("es"));
    EXPECT_EQ(window.shell->widgets().tabs->tabText(2), QStringLiteral("3  Ajustes"));
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("UI LANGUAGE RETRANSLATE REFRESH FAILED")).size(), 1);
    // The refreshes after the failing one did not run; the line is still written.
    EXPECT_FALSE(fixture.routing->calls.contains(QStringLiteral("_refresh_translation_provider_ui")));
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed: es.")).size(), 1);
}

TEST(LanguageSwitch, ASettingsFileThatRefusesTheWriteStillSwitchesTheWindow) {
    WindowFixture fixture;
    fixture.write_settings({{"ui_language", "ru"}});
    MainWindow& window = fixture.build();
    auto faulty = std::make_shared<FaultyFileOps>();
    faulty->fail(FaultyFileOps::Op::Write, QStringLiteral("settings.json"));
    faulty->fail(FaultyFileOps::Op::Replace, QStringLiteral("settings.json"));
    LogCapture log;
    {
        ScopedFileOps scoped(faulty);
        select_language(window, QStringLiteral("en"));
    }
    EXPECT_EQ(log->messages(LogLevel::Error, QStringLiteral("UI LANGUAGE SAVE FAILED")).size(), 1);
    EXPECT_EQ(window.shell->own_state().ui_language, QStringLiteral("en"));
    EXPECT_EQ(window.shell->widgets().tabs->tabText(1), QStringLiteral("2  Translation"));
    EXPECT_EQ(log->with_prefix(QStringLiteral("UI | UI language changed: en.")).size(), 1);
    EXPECT_EQ(fixture.read_settings()["ui_language"], "ru");
}

}  // namespace
