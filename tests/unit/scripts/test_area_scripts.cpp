// The repository's own tools on small trees made for each case: the area figures give a baseline
// on a tree without needs, the include check refuses the window's header in the areas' base, and
// the README names only headers that exist.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/base/text_utils.h"
#include "tests/support/test_paths.h"

namespace vorlenta::testing {
namespace {

struct ScriptRun {
    int exit_code = -1;
    QString output;
    QString errors;
};

ScriptRun run_script(const char* script, const QString& root) {
    QProcess process;
    process.start(QStringLiteral("bash"), {source_path(script), root});
    ScriptRun run;
    if (!process.waitForFinished(120000)) return run;
    run.exit_code = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// A tree of `files` (path from the root → content) below a temporary folder.
struct SmallTree {
    explicit SmallTree(const std::vector<std::pair<QString, QByteArray>>& files) {
        for (const auto& [relative, content] : files) {
            const QString path = QDir(dir.path()).filePath(relative);
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
            file.write(content);
        }
    }
    QString root() const { return dir.path(); }
    QTemporaryDir dir;
};

TEST(AreaFigures, GiveEveryFigureOnATreeWithoutNeedsOrWiring) {
    // Two areas, one including the window and one the other's header; no Need<, no wiring file, and
    // an area with a header only.
    const SmallTree tree({
        {"gui/main_window/main_window.h", "#pragma once\n"},
        {"gui/main_window/run/run_controller.h", "#pragma once\nstruct RunController {};\n"},
        {"gui/main_window/run/run_controller.cpp", "#include \"gui/main_window/main_window.h\"\n"},
        {"gui/main_window/scan/scan_controller.cpp", "#include \"gui/main_window/run/run_controller.h\"\n"},
        {"gui/main_window/shell/window_shell.h", "#pragma once\n"},
    });
    const ScriptRun run = run_script("/scripts/area_figures", tree.root());
    ASSERT_EQ(run.exit_code, 0) << run.errors.toStdString();
    const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 9) << run.output.toStdString();
    EXPECT_EQ(lines[0], QStringLiteral(".cpp files in the areas that include main_window.h: 1 of 2"));
    EXPECT_EQ(lines[2], QStringLiteral("include lines that cross areas: 1"));
    EXPECT_EQ(lines[7], QStringLiteral("needs never filled: 0"));
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("strings handed across areas as keys"))) << lines[8].toStdString();
    EXPECT_TRUE(lines[8].endsWith(QStringLiteral(": 0"))) << lines[8].toStdString();
}

// A need that hands a style across areas by its name counts as a string key; a typed tone does not.
TEST(AreaFigures, CountAStyleHandedAcrossAreasAsAString) {
    for (const auto& [argument, count] : {std::pair{"const QString& style", 1}, std::pair{"ReadinessTone tone", 0}}) {
        SCOPED_TRACE(argument);
        const SmallTree tree({
            {"gui/main_window/main_window.h", "#pragma once\n"},
            {"gui/main_window/keys/run_settings_needs.h",
             QByteArray("#pragma once\nstruct RunSettingsNeeds {\n    Need<void(const QString& text, ") + argument +
                 ")> show_readiness_line{\"show_readiness_line\"};\n};\n"},
            {"gui/main_window/keys_wiring.cpp", "void f() { needs.show_readiness_line = nullptr; }\n"},
        });
        const ScriptRun run = run_script("/scripts/area_figures", tree.root());
        ASSERT_EQ(run.exit_code, 0) << run.errors.toStdString();
        const QStringList lines = run.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 9) << run.output.toStdString();
        EXPECT_TRUE(lines[8].endsWith(QStringLiteral(": ") + QString::number(count))) << lines[8].toStdString();
    }
}

TEST(IncludeCheck, RefusesTheWindowHeaderInTheAreasBase) {
    const std::pair<QString, QByteArray> header{"gui/main_window/window_controller.h", "#pragma once\n"};
    struct Case {
        const char* base_source;
        int exit_code;
    };
    for (const Case& c : {Case{"#include \"gui/main_window/window_controller.h\"\n", 0},
                          Case{"#include \"gui/main_window/window_controller.h\"\n#include \"gui/main_window/main_window.h\"\n", 1}}) {
        const SmallTree tree({header,
                              {"gui/main_window/main_window.h", "#pragma once\n"},
                              {"gui/main_window/window_controller.cpp", c.base_source},
                              {"gui/main_window/run/run_controller.h", "#include \"gui/main_window/window_controller.h\"\n"}});
        const ScriptRun run = run_script("/scripts/check_includes", tree.root());
        EXPECT_EQ(run.exit_code, c.exit_code) << c.base_source << run.errors.toStdString();
        EXPECT_EQ(run.errors.contains(QStringLiteral("window_controller")), c.exit_code != 0) << run.errors.toStdString();
    }
}

TEST(Readme, NamesOnlyHeadersThatExist) {
    QFile readme(source_path("/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    QSet<QString> present;
    for (const char* folder : {"/app", "/core", "/gui", "/platform", "/playwright", "/installer", "/launcher",
                               "/maintenance", "/tests", "/bench"}) {
        QDirIterator files(source_path(folder), {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) present.insert(QFileInfo(files.next()).fileName());
    }
    ASSERT_FALSE(present.isEmpty());
    // A header in backticks, alone or as a pair ("main_window.h/.cpp"), named by its file or a path.
    static const QRegularExpression named = make_regex(QStringLiteral("`(?:[\\w./-]*/)?(\\w+)\\.h(?:/\\.cpp)?`"));
    int checked = 0;
    for (auto match = named.globalMatch(text); match.hasNext(); ++checked) {
        const QString name = match.next().captured(1) + QStringLiteral(".h");
        EXPECT_TRUE(present.contains(name)) << "the README names " << name.toStdString() << ", which does not exist";
    }
    EXPECT_GT(checked, 3);
}

}  // namespace
}  // namespace vorlenta::testing
