#pragma once
// Widget tests: one QApplication on the offscreen platform, and modal dialogs answered by a timer.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace vorlenta::testing {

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

// While it lives, a modal dialog left open for `limit_ms` fails the test with its title and is
// closed, so that a dialog nobody answers ends the test with a message rather than a hang.
class UnansweredModalGuard {
public:
    explicit UnansweredModalGuard(int limit_ms = 5000) : timer_(new QTimer(QCoreApplication::instance())) {
        auto* seen = new QPointer<QWidget>();
        auto* clock = new QElapsedTimer();
        timer_->setInterval(20);
        QObject::connect(timer_, &QTimer::destroyed, [seen, clock] {
            delete seen;
            delete clock;
        });
        QObject::connect(timer_, &QTimer::timeout, timer_, [seen, clock, limit_ms] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr || !modal->isVisible()) {
                *seen = nullptr;
                return;
            }
            if (seen->data() != modal) {
                *seen = modal;
                clock->start();
                return;
            }
            if (clock->elapsed() < limit_ms) return;
            ADD_FAILURE() << "a modal dialog stayed unanswered: " << modal->windowTitle().toStdString();
            *seen = nullptr;
            modal->close();
        });
        timer_->start();
    }
    ~UnansweredModalGuard() { delete timer_.data(); }
    UnansweredModalGuard(const UnansweredModalGuard&) = delete;
    UnansweredModalGuard& operator=(const UnansweredModalGuard&) = delete;

private:
    QPointer<QTimer> timer_;
};

}  // namespace vorlenta::testing
