// The small adapters between the window's controls and its methods: each driven by a real click or
// toggle and checked by its effect, and the help sources of the "i" buttons evaluated at the moment
// of the click (the video table's double click, the queue buttons and the Claude balance button are
// driven in the video opening, video selection and support tests).

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include "gui/widgets/collapsible_section.h"
#include "window_fixture.h"

using namespace vorlenta;
using namespace vorlenta::testing;

namespace {

// Stands in for the keys controller and notes each request for a key dialog in a list the test
// holds too, so a click can be checked by what reached the controller and with which `force`
// value.
class RecordingKeysAdapters : public ScriptedKeys {
public:
    // The script goes on to the base class; the call list is shared with the fixture, which reads
    // it after the clicks.
    RecordingKeysAdapters(MainWindow& window, std::shared_ptr<KeysScript> script, std::shared_ptr<QStringList> calls)
        : ScriptedKeys(window, std::move(script)), calls_(std::move(calls)) {}
    // The bool is formatted as a number, so a forced request is noted as "gemini:1" and an
    // unforced one as "gemini:0".
    void _open_gemini_key_setup(bool force, const QString&) override { *calls_ << QStringLiteral("gemini:%1").arg(force); }
    void _open_anthropic_key_setup(bool force, const QString&) override {
        *calls_ << QStringLiteral("anthropic:%1").arg(force);
    }

private:
    std::shared_ptr<QStringList> calls_;
};

// Help texts that name what they were asked about, and a title route the test sets.
class EchoRouting : public ScriptedRouting {
public:
    // The provider is held by pointer, not copied as text: a test that assigns through its own
    // pointer changes what the next help click reads, with no new window.
    EchoRouting(MainWindow& window, std::shared_ptr<RoutingScript> script, std::shared_ptr<QString> title_provider)
        : ScriptedRouting(window, std::move(script)), title_provider_(std::move(title_provider)) {}
    QString _title_translation_provider() const override { return *title_provider_; }
    // Joins all four arguments with '|', so the text in the help box shows exactly what the window
    // passed. Role "title" on the OpenAI route gives
    // "title|openai_title|openai_title_model|gpt-5.4-mini".
    QString _selected_model_info(const QString& role, ModelRoute route, const QString& key,
                                 const QString& fallback) const override {
        return QStringList{role, model_route_name(route), key, fallback}.join(QLatin1Char('|'));
    }
    QString _selected_metadata_provider_info(const QString& component) const override {
        return QStringLiteral("provider|") + component;
    }
    // The route is fixed and the key follows from the role, while the third value is read from the
    // shared provider at call time. With "anthropic" set, "premium" gives the key "premium_key"
    // and the last part "anthropic".
    ModelInfoSpec _smart_model_info_spec(const QString& role) const override {
        return {ModelRoute::anthropic_smart_reach, role + QStringLiteral("_key"), *title_provider_};
    }

private:
    std::shared_ptr<QString> title_provider_;
};

struct SignalAdapterTest : ::testing::Test {
    WindowFixture fixture;
    MainWindow* window = nullptr;
    // Both pointers exist before SetUp runs, because the factories there hand them on to the
    // controllers.
    std::shared_ptr<QStringList> key_calls = std::make_shared<QStringList>();
    std::shared_ptr<QString> title_provider = std::make_shared<QString>(QStringLiteral("openai"));

    void SetUp() override {
        MainWindowOptions options = fixture.scripted_options();
        // Local copies let the factory capture the shared pointers by value, so it keeps them
        // alive itself and does not depend on `this`.
        auto keys_script = fixture.keys;
        auto calls = key_calls;
        options.controllers.keys = [keys_script, calls](MainWindow& w) {
            return std::make_unique<RecordingKeysAdapters>(w, keys_script, calls);
        };
        auto routing_script = fixture.routing;
        auto provider = title_provider;
        options.controllers.routing = [routing_script, provider](MainWindow& w) {
            return std::make_unique<EchoRouting>(w, routing_script, provider);
        };
        // The factories must be in the options by now, since the options are moved into the build
        // that creates the controllers.
        window = &fixture.build(std::move(options));
        // Stopped before events are settled, so that the guide's timer cannot fire in the middle
        // of a test.
        window->shell->_easy_guide_timer->stop();
        settle();
    }

    // The text of the information box that the "i" button of `label_attribute` shows.
    QString info_of(const QString& label_attribute) {
        QWidget* label = fixture.attribute(label_attribute);
        // A function that returns a value cannot use ASSERT_*, so a missing label or button is
        // reported by EXPECT_NE and the early return avoids the null pointer; the caller then gets
        // an empty string.
        EXPECT_NE(label, nullptr) << label_attribute.toStdString();
        if (!label) return {};
        auto* button = label->findChild<QToolButton*>();
        EXPECT_NE(button, nullptr) << label_attribute.toStdString();
        if (!button) return {};
        auto text = std::make_shared<QString>();
        // Must be set up before the click: a modal box holds up click() until it is closed, so the
        // handler has to read the text and accept the box from inside that call.
        answer_next_modal<QMessageBox>([text](QMessageBox* box) {
            *text = box->text();
            box->accept();
        });
        button->click();
        return *text;
    }
};

TEST_F(SignalAdapterTest, EachSectionTogglesItsOwnName) {
    for (const char* name : {"connection", "translator", "log", "workspace"}) {
        auto* section = fixture.attribute<CollapsibleSection>(QString::fromLatin1(name) + QStringLiteral("_section"));
        ASSERT_NE(section, nullptr) << name;
        const QString key = QStringLiteral("section_%1_expanded").arg(QString::fromLatin1(name));
        // Two rounds drive both directions: a section that starts expanded should be stored as
        // false, then as true, and ends as it began.
        for (int round = 0; round < 2; ++round) {
            const bool before = section->isExpanded();
            QTest::mouseClick(section->header_button, Qt::LeftButton);
            EXPECT_EQ(fixture.read_settings().value(to_utf8(key), !before), !before) << name;
        }
    }
}

TEST_F(SignalAdapterTest, ChecksAndButtonsCallWithTheirFixedValuesFirst) {
    // The phase boxes store their keys; the safe test stores a strict boolean.
    for (auto [check, key] : {std::pair{window_widget<i18n::QCheckBox>(*window, "metadata_check"), "translate_metadata"}, std::pair{window_widget<i18n::QCheckBox>(*window, "captions_check"), "translate_captions"},
                              std::pair{window_widget<i18n::QCheckBox>(*window, "safe_single_test_check"), "safe_single_language_test"}}) {
        // A disabled box ignores mouse clicks, so it is enabled whatever state the window left it
        // in.
        check->setEnabled(true);
        for (int round = 0; round < 2; ++round) {
            QTest::mouseClick(check, Qt::LeftButton);
            // The default is a null value, so a key that was never stored fails the type check
            // instead of passing for false. That check also comes before get<bool>(), which throws
            // on another type.
            const Json stored = fixture.read_settings().value(key, Json());
            ASSERT_TRUE(stored.is_boolean()) << key << dump_json(stored);
            EXPECT_EQ(stored.get<bool>(), check->isChecked()) << key;
        }
    }
    EXPECT_TRUE(fixture.routing->calls.contains(QStringLiteral("_profiled_setting_changed:safe_single_language_test")));

    // The two "all" boxes above the language table: each ticks its own phase, unticked then ticked.
    for (auto [name, phase] : {std::pair{"table_captions_all", "subtitles"}, std::pair{"table_metadata_all", "metadata"}}) {
        QCheckBox* box = window_widget<i18n::QCheckBox>(*window, name);
        box->setEnabled(true);
        for (const char* mode : {"only", "all"}) {
            // Sets the state opposite to the wanted one, so the click lands on it: "only" starts
            // checked and ends unticked, "all" starts unticked and ends ticked. The string_view
            // makes this a comparison of text, not of pointers.
            box->setCheckState(std::string_view(mode) == "all" ? Qt::Unchecked : Qt::Checked);
            box->click();
            const Json rules = fixture.read_settings().value("target_language_selection_by_phase", Json());
            // Checked first because indexing a const Json object with a missing key is undefined.
            ASSERT_TRUE(rules.contains(phase)) << name << dump_json(rules);
            EXPECT_EQ(rules[phase].value("mode", ""), mode) << name;
        }
    }

    // The key buttons force their dialogs.
    window_widget<i18n::QPushButton>(*window, "gemini_setup_button")->setEnabled(true);
    window_widget<i18n::QPushButton>(*window, "anthropic_setup_button")->setEnabled(true);
    window_widget<i18n::QPushButton>(*window, "gemini_setup_button")->click();
    window_widget<i18n::QPushButton>(*window, "anthropic_setup_button")->click();
    // Comparing the whole list also proves the order and that neither click asked twice.
    EXPECT_EQ(*key_calls, (QStringList{"gemini:1", "anthropic:1"}));
}

TEST_F(SignalAdapterTest, HelpSourcesDescribeTheRouteOfTheMomentOfTheClick) {
    EXPECT_EQ(info_of(QStringLiteral("title_model_label")),
              QStringLiteral("title|openai_title|openai_title_model|gpt-5.4-mini"));
    *title_provider = QStringLiteral("anthropic");
    // Same window and same button as before; only the shared provider has changed, so a text fixed
    // when the window was built would fail here.
    EXPECT_TRUE(info_of(QStringLiteral("title_model_label")).startsWith(QStringLiteral("title|anthropic_title|")));
    EXPECT_EQ(info_of(QStringLiteral("title_provider_label")), QStringLiteral("provider|title"));
    EXPECT_EQ(info_of(QStringLiteral("description_provider_label")), QStringLiteral("provider|description"));
    EXPECT_TRUE(info_of(QStringLiteral("description_model_label")).startsWith(QStringLiteral("description|")));
    EXPECT_TRUE(info_of(QStringLiteral("subtitle_model_label")).startsWith(QStringLiteral("srt|")));
    // The bridge label has a name of its own; the other three follow the "smart_%1_label" pattern.
    for (const char* role : {"premium", "reach", "fallback", "bridge"}) {
        const QString attribute = QString::fromLatin1(role) == QStringLiteral("bridge")
                                      ? QStringLiteral("english_bridge_model_label")
                                      : QStringLiteral("smart_%1_label").arg(QString::fromLatin1(role));
        // One arg() call fills both %1 places with the role. The closing "anthropic" is the
        // provider set earlier in this test, so these checks depend on that assignment.
        EXPECT_EQ(info_of(attribute), QStringLiteral("%1|anthropic_smart_reach|%1_key|anthropic").arg(QString::fromLatin1(role))) << role;
    }
}

}  // namespace
