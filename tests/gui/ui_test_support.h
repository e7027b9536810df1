#pragma once
// Widget tests: one QApplication on the offscreen platform, and modal dialogs answered by a timer.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gui/main_window/area_needs.h"

namespace vorlenta::testing {

// An area that asks a need the window left unset fails the test that asked.
inline const bool unset_needs_fail_the_test = [] {
    set_unset_need_handler([](const char* need_name) {
        ADD_FAILURE() << "an area asked its need \"" << need_name << "\", which the window left unset";
    });
    return true;
}();

inline QApplication& ensure_gui_application() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "vorlenta-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// An application made on first use and destroyed when the tests are over, before the process's exit
// handlers run. A static application would be destroyed after Qt's own globals that a pointing
// device made during the tests needs, and crash the process on its way out.
class ApplicationUntilTestsEnd : public ::testing::Environment {
public:
    static QApplication& instance() {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "vorlenta-ui-tests";
        static char* argv[] = {name, nullptr};
        auto* environment = new ApplicationUntilTestsEnd;
        environment->app_ = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(environment);
        return *environment->app_;
    }
    void TearDown() override {
        delete app_;
        app_ = nullptr;
    }

private:
    QApplication* app_ = nullptr;
};

// Polls for the next visible modal dialog of type Dialog and hands it to `answer`, which must close
// it. A dialog that never appears fails the test; one that `answer` leaves open fails it too and is
// rejected after the time limit, so a test never hangs.
template <typename Dialog>
void answer_next_modal(std::function<void(Dialog*)> answer, int timeout_ms = 5000) {
    auto* timer = new QTimer(QCoreApplication::instance());
    auto* clock = new QElapsedTimer();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, answer, timeout_ms] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            QPointer<Dialog> answered(dialog);
            answer(dialog);
            QTimer::singleShot(timeout_ms, [answered] {
                if (answered && answered->isVisible()) {
                    ADD_FAILURE() << "the answered dialog stayed open";
                    answered->reject();
                }
            });
            return;
        }
        if (clock->elapsed() > timeout_ms) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            ADD_FAILURE() << "no modal dialog of the expected kind appeared";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    timer->start();
}

// While alive, a modal dialog that nobody answers within `timeout_ms` fails the test naming `what`
// and the dialog, and is closed, so a box no test expected never hangs the run.
class UnexpectedModalGuard {
public:
    explicit UnexpectedModalGuard(QString what, int timeout_ms = 1000) : timer_(std::make_unique<QTimer>()) {
        timer_->setInterval(5);
        QObject::connect(timer_.get(), &QTimer::timeout, [this, what, timeout_ms] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) {
                seen_ = nullptr;
                return;
            }
            if (modal != seen_) {
                seen_ = modal;
                since_.start();
                return;
            }
            if (since_.elapsed() < timeout_ms) return;
            ADD_FAILURE() << what.toStdString() << ": an unanswered dialog appeared (" << modal->windowTitle().toStdString()
                          << ")";
            seen_ = nullptr;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        timer_->start();
    }

private:
    std::unique_ptr<QTimer> timer_;
    QPointer<QWidget> seen_;
    QElapsedTimer since_;
};

}  // namespace vorlenta::testing
