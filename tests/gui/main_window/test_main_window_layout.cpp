// The main window as the X server shows it, at 1260 x 880 in each of the six interface languages, on
// every tab, idle and during a run, with rows in both tables: no visible text may be cut, no two texts
// may overlap, no page may be wider than its viewport. The shots are kept as build artifacts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QTest>

#include "core/i18n/i18n.h"
#include "gui/widgets/collapsible_section.h"
#include "layout_check.h"
#include "support/test_paths.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// An X server of the test's own when none is given, and the xcb platform.
class XcbEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) start_server();
        qputenv("QT_QPA_PLATFORM", "xcb");
        WindowApplication::instance();
    }
    void TearDown() override {
        if (server_.state() != QProcess::NotRunning) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }

private:
    // Xvfb picks a free display itself and writes its number to the given descriptor; a loaded
    // machine can take several seconds before it does.
    void start_server() {
        server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        QByteArray number;
        while (!number.contains('\n') && server_.waitForReadyRead(30000)) number += server_.readAllStandardOutput();
        number = number.trimmed();
        if (number.isEmpty()) return;
        qputenv("DISPLAY", ":" + number);
    }
    QProcess server_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new XcbEnvironment);

const QStringList kLanguages{"ru", "en", "es", "pt-br", "de", "ja"};
const QSet<QString> kMayCut{"selected_video_label", "easy_profile_explanation_label"};

QString artifacts_dir() {
    const QString dir = vorlenta::testing::binary_path("/artifacts/main_window_layout");
    QDir().mkpath(dir);
    return dir;
}

void put_rows(MainWindow& window) {
    ::QTableWidget* videos = window.session->widgets().video_table;
    const QStringList titles{QStringLiteral("Битва за Сталинград — 300 000 солдат против 200 000, полная реконструкция"),
                             QStringLiteral("How the <b>Roman</b> legions marched"), QStringLiteral("日本の城: 姫路城の歴史")};
    videos->setRowCount(titles.size());
    for (int row = 0; row < titles.size(); ++row) {
        const QStringList cells{QString::number(row + 1), titles[row], QStringLiteral("12 мар. 2026 г."),
                                QStringLiteral("dQw4w9WgXc%1").arg(row), QStringLiteral("Браузер")};
        for (int column = 0; column < cells.size(); ++column) videos->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    ::QTableWidget* languages = window_widget<i18n::QTableWidget>(window, "languages_table");
    const QStringList names{QStringLiteral("Английский"), QStringLiteral("Немецкий"), QStringLiteral("Японский"),
                            QStringLiteral("Португальский (Бразилия)")};
    languages->setRowCount(names.size());
    for (int row = 0; row < names.size(); ++row) {
        languages->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        languages->setItem(row, 1, new QTableWidgetItem(names[row]));
        languages->setItem(row, 2, new QTableWidgetItem(QStringList{"en", "de", "ja", "pt-BR"}[row]));
        for (int column : {3, 4}) {
            auto* check = new QTableWidgetItem();
            check->setCheckState(row % 2 ? Qt::Checked : Qt::Unchecked);
            languages->setItem(row, column, check);
        }
        languages->setItem(row, 5, new QTableWidgetItem(QStringLiteral("✓ Опубликовано")));
        languages->setItem(row, 6, new QTableWidgetItem(QStringLiteral("Ожидает своей очереди в этом запуске.")));
    }
}

struct Shot {
    QString name;
    QStringList problems;
};

class LayoutShots {
public:
    explicit LayoutShots(MainWindow& window, QString language) : window_(window), language_(std::move(language)) {}

    // Shoots the window as it is now, at the top of the page and, when the page scrolls, at its end.
    void take(const QString& name) {
        QList<QScrollBar*> bars;
        for (QScrollArea* area : window_.findChildren<QScrollArea*>()) {
            if (area->isVisible()) bars << area->verticalScrollBar();
        }
        for (const bool bottom : {false, true}) {
            if (bottom && std::all_of(bars.begin(), bars.end(), [](QScrollBar* bar) { return bar->maximum() == 0; })) break;
            for (QScrollBar* bar : bars) bar->setValue(bottom ? bar->maximum() : 0);
            settle(6);
            const QString shot = QStringLiteral("%1_%2%3").arg(language_, name, bottom ? QStringLiteral("_end") : QString());
            window_.grab().save(QDir(artifacts_dir()).filePath(shot + QStringLiteral(".png")));
            shots.push_back({shot, LayoutChecker(&window_, kMayCut).problems()});
        }
        for (QScrollBar* bar : bars) bar->setValue(0);
    }

    std::vector<Shot> shots;

private:
    MainWindow& window_;
    QString language_;
};

class MainWindowLayout : public ::testing::TestWithParam<QString> {};

TEST_P(MainWindowLayout, EveryTabIdleAndDuringARunShowsEveryTextWhole) {
    const QString language = GetParam();
    WindowFixture fixture;
    fixture.write_settings({{"ui_language", to_utf8(language)}});
    MainWindow& window = fixture.build();
    put_rows(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle(10);
    EXPECT_EQ(window.size(), QSize(1260, 880));

    LayoutShots shots(window, language);
    const QStringList tab_names{"videos", "translation", "settings", "help"};
    for (int tab = 0; tab < 4; ++tab) {
        window.shell->widgets().tabs->setCurrentIndex(tab);
        shots.take(tab_names[tab] + QStringLiteral("_idle"));
    }
    // The folded run settings fit their pane: no scroll bar beside their row, whatever the header
    // font of the language.
    auto* controls = window_widget<QScrollArea>(window, "translation_controls_scroll");
    window.shell->widgets().tabs->setCurrentIndex(1);
    settle(6);
    EXPECT_EQ(controls->verticalScrollBar()->maximum(), 0) << "idle";
    // The run settings open, with their extras.
    window_widget<CollapsibleSection>(window, "translation_setup_section")->setExpanded(true);
    window_widget<CollapsibleSection>(window, "translation_extras_section")->setExpanded(true);
    window_widget<i18n::QToolButton>(window, "video_details_button")->setChecked(true);
    settle(6);
    shots.take(QStringLiteral("translation_settings_open"));
    window_widget<CollapsibleSection>(window, "translation_setup_section")->setExpanded(false);
    settle(6);
    EXPECT_EQ(controls->verticalScrollBar()->maximum(), 0) << "folded again";

    // During a run, with a long worker message and markup in it.
    fixture.clock.advance(5);
    window.run->own_state().automation_running = true;
    window.run->own_state()._workflow_started_at = fixture.clock.monotonic();
    window.run->own_state()._workflow_total_steps = 10;
    window_widget<i18n::QProgressBar>(window, "progress_bar")->setRange(0, 10);
    window_widget<i18n::QProgressBar>(window, "progress_bar")->setValue(3);
    window.run->own_state()._workflow_activity_note =
        QStringLiteral("OpenAI: перевожу пакет 3/10 — японский, корейский, немецкий; кнопка <button class=\"save\"> ждёт.");
    fixture.clock.advance(75);
    window.run->_collapse_translation_setup_for_run();
    window._refresh_workflow_activity_ui();
    for (int tab : {0, 1}) {
        window.shell->widgets().tabs->setCurrentIndex(tab);
        shots.take(tab_names[tab] + QStringLiteral("_run"));
    }
    for (const Shot& shot : shots.shots) {
        EXPECT_TRUE(shot.problems.isEmpty()) << shot.name.toStdString() << ":\n  " << shot.problems.join("\n  ").toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowLayout, ::testing::ValuesIn(kLanguages.begin(), kLanguages.end()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             return QString(info.param).replace('-', '_').toStdString();
                         });

// The header, the step bar and the guide keep their own height whether the workspace section (the
// second) is folded or not: the height a folded section gives up goes below the sections.
class FoldedSectionLayout : public ::testing::TestWithParam<QString> {};

TEST_P(FoldedSectionLayout, TheHeaderStepBarAndGuideKeepTheirHeightWithSectionTwoFolded) {
    WindowFixture fixture;
    fixture.write_settings({{"ui_language", to_utf8(GetParam())}});
    MainWindow& window = fixture.build();
    window.shell->_easy_guide_timer->stop();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle(10);
    const auto heights = [&window] {
        QList<int> found;
        for (const char* name : {"HeroCard", "StepBar", "GuideCard"}) {
            const QFrame* frame = window.findChild<QFrame*>(QString::fromLatin1(name));
            found << (frame ? frame->height() : -1);
        }
        return found;
    };
    auto* section = window_widget<CollapsibleSection>(window, "workspace_section");
    ASSERT_TRUE(section->isExpanded());
    const QList<int> unfolded = heights();
    ASSERT_FALSE(unfolded.contains(-1));
    section->setExpanded(false);
    settle(10);
    EXPECT_EQ(heights(), unfolded);
    window.grab().save(QDir(artifacts_dir()).filePath(GetParam() + QStringLiteral("_workspace_folded.png")));
    section->setExpanded(true);
    settle(10);
    EXPECT_EQ(heights(), unfolded);
}

INSTANTIATE_TEST_SUITE_P(Languages, FoldedSectionLayout, ::testing::Values(QStringLiteral("ru"), QStringLiteral("ja")),
                         [](const ::testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

}  // namespace
