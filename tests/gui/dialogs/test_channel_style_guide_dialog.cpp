// The channel style guide dialog on an offscreen QApplication with the delivered locale tables, in
// Russian and in English: what it shows, what value() returns, the default instructions in any
// interface language, and Save and Cancel run modally.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QVBoxLayout>

#include "core/i18n/i18n.h"
#include "core/style/style_guide.h"
#include "gui/dialogs/channel_style_guide_dialog.h"
#include "gui/ui_test_support.h"
#include "support/locale_fixture.h"

namespace vorlenta {
namespace {

using vorlenta::testing::answer_next_modal;

// Builds the channel style dialog from a stored guide, reads its widgets directly, and compares
// what value() returns with the shared normalisation. The tests take the same path: choose the
// interface language, construct the dialog from null or a JSON guide, check or change widgets,
// then read the guide back. The interface language is shared by the whole process, so the fixture
// loads the locale tables before a test and returns to Russian after it. The last test goes
// through exec() and needs its answer queued before the modal loop starts.
class StyleGuideDialogTest : public ::testing::Test {
protected:
    // The application must exist before a test constructs a widget, as Qt aborts on a QWidget made
    // without a QApplication. The locale tables follow, so that the dialogs and english_default()
    // find their texts.
    void SetUp() override {
        vorlenta::testing::ensure_gui_application();
        vorlenta::testing::use_delivered_tables();
    }
    // One test switches to English, while the others expect Russian without asking for it. Without
    // this reset the result would depend on the order in which the tests run.
    void TearDown() override { i18n::set_language("ru"); }

    // findChildren searches the whole widget tree, so labels inside nested layouts and containers
    // are found too.
    static QStringList label_texts(const QWidget& dialog) {
        QStringList texts;
        for (const ::QLabel* label : dialog.findChildren<::QLabel*>()) texts << label->text();
        return texts;
    }
    static QStringList items(const ::QComboBox* combo) {
        QStringList texts;
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        return texts;
    }
    // Computed on demand because member initialisers run before SetUp, when the tables may not be
    // loaded yet. The language is passed explicitly, so this gives the English text under a
    // Russian interface as well.
    static QString english_default() { return i18n::tr_for(DEFAULT_CUSTOM_INSTRUCTIONS_RU, "en"); }

    // Shared by the Russian and the English test, since the tooltip is expected in Russian under
    // both languages.
    const QString tooltip_ru = QStringLiteral(
        "В программе безопасный максимум — 99 символов, чтобы не упираться в граничное ограничение YouTube. Можно "
        "задать более короткий лимит канала.");
};

TEST_F(StyleGuideDialogTest, RussianFormWithANullGuide) {
    ChannelStyleGuideDialog dialog(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Стиль канала");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.size(), QSize(720, 620));
    auto* layout = qobject_cast<QVBoxLayout*>(dialog.layout());
    // ASSERT rather than EXPECT: the pointer is dereferenced next, so a failed cast has to end the
    // test here.
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(18, 16, 18, 16));
    EXPECT_EQ(layout->spacing(), 10);
    auto* form = dialog.findChild<::QFormLayout*>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->horizontalSpacing(), 14);
    EXPECT_EQ(form->verticalSpacing(), 10);
    EXPECT_EQ(form->labelAlignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(form->rowCount(), 5);

    EXPECT_FALSE(dialog.enabled->isChecked());
    EXPECT_EQ(dialog.enabled->styleSheet(), "font-weight: 700;");
    EXPECT_EQ(items(dialog.title_mode), (QStringList{"Как в оригинале", "Эмоциональный YouTube", "Спокойный профессиональный"}));
    // The combo box shows a translated text but carries a language-independent key as item data.
    // "preserve" is the key behind the first entry, which a null guide selects.
    EXPECT_EQ(dialog.title_mode->currentData().toString(), "preserve");
    EXPECT_TRUE(dialog.numbers_first->isChecked());
    EXPECT_EQ(dialog.title_limit->value(), 99);
    EXPECT_EQ(dialog.title_limit->suffix(), " знаков");
    EXPECT_EQ(dialog.title_limit->toolTip(), tooltip_ru);
    EXPECT_EQ(dialog.description_mode->currentText(), "Естественно и близко к оригиналу");
    EXPECT_EQ(dialog.banned_words->text(), "");
    EXPECT_EQ(dialog.banned_words->placeholderText(), "Например: shocking, insane — через запятую");
    // An empty text is an empty box; the default shows as its placeholder.
    EXPECT_EQ(dialog.custom->toPlainText(), "");
    EXPECT_EQ(dialog.custom->placeholderText(), DEFAULT_CUSTOM_INSTRUCTIONS_RU);
    EXPECT_GE(dialog.custom->minimumHeight(), 125);

    // Compared by containment, so the order of the labels and further labels in the dialog do not
    // matter.
    const QStringList labels = label_texts(dialog);
    for (const char* text : {"Как должны выглядеть переводы этого канала", "Стиль заголовка:", "Структура:",
                             "Макс. длина заголовка:", "Стиль описания:", "Не использовать слова:",
                             "Свои дополнительные правила:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    for (const ::QLabel* label : dialog.findChildren<::QLabel*>()) {
        if (label->text().startsWith("Как должны")) {
            EXPECT_EQ(label->styleSheet(), "font-size: 18px; font-weight: 800;");
        }
        if (label->text().startsWith("Задайте")) {
            EXPECT_TRUE(label->wordWrap());
            EXPECT_EQ(label->styleSheet(), "color: #4b5563;");
        }
        if (label->text().startsWith("Важно:")) {
            EXPECT_EQ(label->styleSheet(), "background: #eef6ff; border: 1px solid #c8def8; border-radius: 6px; "
                                           "padding: 9px; color: #24415f;");
        }
    }
    // The button is looked up by its standard role, which keeps working whatever its translated
    // text is.
    QPushButton* save = dialog.buttons->button(::QDialogButtonBox::Save);
    EXPECT_EQ(save->text(), "Сохранить стиль канала");
    EXPECT_EQ(save->styleSheet(), "font-weight: 800; padding: 8px 16px;");
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Cancel)->text(), "Отмена");
    EXPECT_EQ(dialog.buttons->buttons().size(), 2);

    const Json value = dialog.value();
    // The placeholder is display only: an untouched empty box is returned as an empty string, not
    // as the default instructions.
    EXPECT_EQ(value["style_guide_custom_instructions"], "");
    EXPECT_EQ(value, normalize_style_guide(Json{{"style_guide_title_numbers_first", true}}));
}

TEST_F(StyleGuideDialogTest, EnglishFormAndTheDefaultInAnyLanguage) {
    // Set before construction, so the dialog is built with English texts from the start.
    i18n::set_language("en");
    ChannelStyleGuideDialog dialog(Json{{"style_guide_enabled", true},
                                        {"style_guide_title_mode", "youtube"},
                                        {"style_guide_custom_instructions", to_utf8(DEFAULT_CUSTOM_INSTRUCTIONS_RU)}});
    EXPECT_EQ(dialog.windowTitle(), "Channel style");
    EXPECT_EQ(dialog.enabled->text(), "Use the Style Guide for this channel");
    EXPECT_EQ(items(dialog.title_mode), (QStringList{"Like the original", "Emotional YouTube", "Calm and professional"}));
    EXPECT_EQ(dialog.title_mode->currentData().toString(), "youtube");
    EXPECT_EQ(dialog.description_mode->currentText(), "Natural and close to the original");
    EXPECT_EQ(dialog.title_limit->suffix(), " characters");
    EXPECT_EQ(dialog.title_limit->toolTip(), tooltip_ru);  // stays as written
    EXPECT_EQ(dialog.banned_words->toolTip(),
              "OpenAI will try not to use these words and phrases unless they are required names.");
    EXPECT_TRUE(label_texts(dialog).contains("Title style:"));
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Save)->text(), "Save channel style");
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Cancel)->text(), "Cancel");
    // The Russian default shows in English, and is kept as shown.
    EXPECT_EQ(dialog.custom->toPlainText(), english_default());
    EXPECT_EQ(dialog.custom->placeholderText(), english_default());
    // The guide went in with the Russian default and comes out with the English one, although
    // nothing was edited: value() follows the box, not the stored text.
    EXPECT_EQ(json_string(dialog.value()["style_guide_custom_instructions"]), english_default());

    // Switching back to Russian shows every remembered text again.
    i18n::set_language("ru");
    // The language has to change first, because the retranslation looks up texts for the language
    // current at that moment. It acts on the dialog already open, without rebuilding it.
    i18n::retranslate_tree(&dialog);
    EXPECT_EQ(dialog.windowTitle(), "Стиль канала");
    EXPECT_EQ(dialog.title_mode->itemText(0), "Как в оригинале");
    EXPECT_EQ(dialog.buttons->button(::QDialogButtonBox::Save)->text(), "Сохранить стиль канала");
    EXPECT_EQ(dialog.title_limit->toolTip(), tooltip_ru);
}

TEST_F(StyleGuideDialogTest, StoredInstructionsAndRawValues) {
    // The English default under the Russian interface shows (and saves) the Russian default.
    {
        ChannelStyleGuideDialog dialog(Json{{"style_guide_custom_instructions", to_utf8(english_default())}});
        EXPECT_EQ(dialog.custom->toPlainText(), DEFAULT_CUSTOM_INSTRUCTIONS_RU);
        EXPECT_EQ(json_string(dialog.value()["style_guide_custom_instructions"]), DEFAULT_CUSTOM_INSTRUCTIONS_RU);
    }
    // One character off a default rendering: shown and saved unchanged.
    const QString changed = english_default() + "!";
    {
        ChannelStyleGuideDialog dialog(Json{{"style_guide_custom_instructions", to_utf8(changed)}});
        EXPECT_EQ(dialog.custom->toPlainText(), changed);
        EXPECT_EQ(json_string(dialog.value()["style_guide_custom_instructions"]), changed);
    }
    // Raw limits and an unknown mode.
    for (const auto& [raw, shown] : std::vector<std::pair<Json, int>>{{120, 99}, {10, 50}, {"70", 70}}) {
        ChannelStyleGuideDialog dialog(Json{{"style_guide_title_max_chars", raw}, {"style_guide_title_mode", "viral"}});
        EXPECT_EQ(dialog.title_limit->value(), shown);
        EXPECT_EQ(dialog.title_mode->currentText(), "Как в оригинале");
    }
    ChannelStyleGuideDialog dialog(nullptr);
    // The widget enforces the same range by itself: 200 becomes 99 and 3 becomes 50, so an
    // out-of-range limit cannot be entered after loading either.
    dialog.title_limit->setValue(200);
    EXPECT_EQ(dialog.title_limit->value(), 99);
    dialog.title_limit->setValue(3);
    EXPECT_EQ(dialog.title_limit->value(), 50);

    // Cleared instructions stay cleared, also on the next opening.
    ChannelStyleGuideDialog filled(Json{{"style_guide_custom_instructions", "Keep it short."}});
    filled.custom->clear();
    const Json saved = filled.value();
    EXPECT_EQ(saved["style_guide_custom_instructions"], "");
    // Reopening from the saved guide proves that a stored empty string is respected and does not
    // bring the default text back into the box.
    ChannelStyleGuideDialog reopened(saved);
    EXPECT_EQ(reopened.custom->toPlainText(), "");

    // Typed text comes back cleaned; changing only the check box keeps everything else as shown.
    const Json raw = {{"style_guide_title_mode", "professional"}, {"style_guide_title_max_chars", 77},
                      {"style_guide_banned_words", "a, b"}, {"style_guide_custom_instructions", "x"}};
    ChannelStyleGuideDialog edited(raw);
    // Outer whitespace is trimmed and the inner run of spaces and tabs shrinks to one space,
    // giving "wow insane".
    edited.banned_words->setText("  wow \t\t insane  ");
    edited.enabled->setChecked(true);
    Json expected = normalize_style_guide(raw);
    expected["style_guide_enabled"] = true;
    expected["style_guide_banned_words"] = "wow insane";
    // Comparing the whole object also catches a field that was lost or altered without being
    // touched, such as the limit of 77 or the instructions "x".
    EXPECT_EQ(edited.value(), expected);
}

TEST_F(StyleGuideDialogTest, SaveAcceptsAndCancelOrCloseRejects) {
    {
        ChannelStyleGuideDialog dialog(nullptr);
        // Queued before exec(), which blocks until the dialog closes; queued afterwards, the
        // answer would never be reached. The click happens inside the modal loop.
        answer_next_modal<ChannelStyleGuideDialog>([](ChannelStyleGuideDialog* shown) {
            shown->enabled->setChecked(true);
            shown->buttons->button(::QDialogButtonBox::Save)->click();
        });
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        // The dialog object outlives exec(), so its widgets still hold the ticked box and value()
        // can be read after it has closed.
        EXPECT_TRUE(dialog.value()["style_guide_enabled"].get<bool>());
    }
    {
        ChannelStyleGuideDialog dialog(nullptr);
        answer_next_modal<ChannelStyleGuideDialog>(
            [](ChannelStyleGuideDialog* shown) { shown->buttons->button(::QDialogButtonBox::Cancel)->click(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
    {
        ChannelStyleGuideDialog dialog(nullptr);
        // Closing a visible QDialog goes through reject(), so the window's close button gives the
        // same result as Cancel.
        answer_next_modal<ChannelStyleGuideDialog>([](ChannelStyleGuideDialog* shown) { shown->close(); });
        EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    }
}

}  // namespace
}  // namespace vorlenta
