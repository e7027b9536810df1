#pragma once
// What the end-to-end tests through tests/helpers/worker_runner share: a temporary state root whose
// name holds a space, the Studio fixture site started, the fake model server, the runner's settings
// on them and a command run to its end with its one phase result.

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/runs/automation_state.h"
#include "tests/support/fake_model_server.h"
#include "tests/support/qt_app.h"
#include "tests/support/studio_fixture_site.h"
#include "tests/support/worker_runner_process.h"

namespace vorlenta::testing {

class WorkerRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_core_application();
        ASSERT_TRUE(temp_.isValid());
        state_root_ = QDir(temp_.path()).filePath(QStringLiteral("Vorlenta Localizer"));
        QDir().mkpath(state_root_);
        site_.start();
    }
    void TearDown() override { site_.stop(); }

    // `command` with `payload` on the state root, the fixture site and the fake model; no keys.
    WorkerRunnerSettings runner_settings(const QString& command, const Json& payload) {
        WorkerRunnerSettings s;
        s.state_root = state_root_;
        s.command = command;
        s.payload = payload;
        s.site = &site_.server();
        s.model = &model_;
        return s;
    }
    // Runs the command to its end and gives its one phase result (the runner's own log on failure).
    Json run_to_end(WorkerRunnerProcess& runner, const WorkerRunnerSettings& s) {
        runner.start(s);
        EXPECT_TRUE(runner.wait_for_end()) << runner.error_text().right(8000).toStdString();
        const std::vector<Json> finished = runner.signals_named(QStringLiteral("automation_finished"));
        EXPECT_EQ(finished.size(), 1u);
        const std::vector<Json> errors = runner.signals_named(QStringLiteral("error"));
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? std::string() : dump_json(errors.at(0)))
                                    << runner.error_text().right(8000).toStdString();
        return finished.empty() ? Json::object() : finished[0].at(0);
    }
    Json saved(const QString& video) const { return AutomationStateStore(state_root_).load_for_video(video); }

    QTemporaryDir temp_;
    QString state_root_;
    StudioFixtureSite site_;
    FakeModelServer model_;
};

}  // namespace vorlenta::testing
