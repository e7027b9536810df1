/*
 * Builds the translation provider and model controls of the settings tab and fills them from the
 * stored settings. build_provider_settings_panel runs the steps in order: the tab and the
 * collapsible section come first, because later steps need the section's frame as parent and its
 * grid to place widgets in. Widgets are kept in the controller's RoutingWidgets, while the tab,
 * its layout and the grid travel in the BuildContext. A combo gets its items, then its stored
 * choice, then its change slot, so filling it does not count as a user's change. Which of the
 * overlapping rows is visible is decided later by show_route_controls.
 */
#include "gui/main_window/routing/provider_settings_panel.h"

#include "core/languages/language_routing.h"
#include "core/providers/claude/anthropic_translation_errors.h"
#include "core/providers/gemini/gemini_translation_wire.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/settings.h"
#include "gui/main_window/area_needs.h"
#include "gui/main_window/model_info_spec.h"
#include "gui/main_window/routing/routing_controller.h"
#include "gui/main_window/window_services.h"
#include "gui/widgets/collapsible_section.h"
#include "gui/widgets/layout_helpers.h"
#include "gui/main_window/setting_values.h"

namespace vorlenta {

// The ids are what show_route_controls compares the chosen provider with, so changing one here
// means changing it there too. The texts are read as UTF-8 and the ids as Latin-1, so an id has to
// stay plain ASCII.
const std::array<ComboChoice, 5> FIELD_PROVIDER_CHOICES{{
    {"Google Translate (бесплатно)", "google"},
    {"Gemini API (Google AI Studio)", "gemini"},
    {"OpenAI API", "openai"},
    {"Claude API (Anthropic)", "anthropic"},
    {"Умная маршрутизация", "smart"},
}};

// With no field value and an older value of "gemini", both field and legacy are "gemini" and the
// combo starts there. With field "openai" and older "gemini", "openai" goes in and "gemini" is
// just the default for the normalizing.
QString initial_field_provider(const Json& stored_field, const Json& stored_legacy) {
    const QString legacy = setting_text_or(stored_legacy, QStringLiteral("google"));
    // Null alone falls back here. An empty stored text is passed on as it is, and the normalizing
    // gets the older value as its default.
    const QString field = stored_field.is_null() ? legacy : setting_text(stored_field);
    return anthropic::normalize_provider_id(field, legacy);
}

namespace {

// Also makes the provider combos, not just those for models. The combo belongs to its parent
// widget, and the attribute name is the one it is registered under with the window services.
i18n::QComboBox* model_combo(WindowServices& services, QWidget* parent, const char* attribute) {
    return services.attribute(new i18n::QComboBox(parent), attribute);
}

// Model ids are shown as they are.
void add_models(std::initializer_list<i18n::QComboBox*> combos, const QStringList& models) {
    // The outer loop runs over the models, so the combos in the list get the same ids in the same
    // order.
    for (const QString& model : models) {
        // The qualified call goes straight to Qt's addItem and bypasses the one of
        // i18n::QComboBox, so an id is not handled as interface text. The id is stored as the data
        // too, because the choice is set by data and not by text.
        for (i18n::QComboBox* combo : combos) combo->::QComboBox::addItem(model, model);
    }
}

// Needs the models to be in the combo already, and has to run before connect_index, since a change
// of index made here would otherwise reach the slot. The default applies when the settings hold no
// value for the key.
void select_stored(WindowServices& services, i18n::QComboBox* combo, const char* key, const char* default_model) {
    RoutingController::_set_combo_data(combo, setting_text(services.settings->get(QString::fromLatin1(key), default_model)));
}

// currentIndexChanged fires for changes made by code as well as by the user, so code that sets a
// combo after this must block its signals, as show_stored_routes does. The window widget is the
// context object: the connection ends when it is destroyed, which matters because the slots hold
// references to the controller.
void connect_index(WindowServices& services, QComboBox* combo, std::function<void(int)> slot) {
    QObject::connect(combo, &::QComboBox::currentIndexChanged, services.window_widget(), guard_slot([slot = std::move(slot)](int index) { slot(index); }));
}

// Has to run before anything that uses the tab or its layout, since both are created here and
// handed on through the context.
void build_settings_introduction(BuildContext& context) {
    context.settings_tab = new QWidget();
    // The tab has no parent yet, so nothing owns it until it is put into another widget. The
    // layout and the introduction belong to the tab and go with it.
    context.settings_layout = laid_out<QVBoxLayout>(context.settings_tab, {12, 12, 12, 12}, 8);
    auto* introduction = new i18n::QLabel(
        QStringLiteral("Здесь ничего менять не обязательно. Обычный режим уже настраивает всё сам. Открывайте эти пункты только "
                       "если хотите вручную управлять сервисами и моделями. Нажмите синюю кнопку «i» возле непонятного "
                       "пункта — появится простое объяснение."),
        context.settings_tab);
    introduction->setObjectName(QStringLiteral("Hint"));
    introduction->setWordWrap(true);
    context.settings_layout->addWidget(introduction);
}

// The collapsible advanced AI section and its grid; returns the section's content frame.
QFrame* build_translator_section(WindowServices& services, RoutingController& routing,
                                 RoutingWidgets& ui, BuildContext& context) {
    // The section also starts without a parent. Its two options keep it open in the normal layout
    // and closed in the compact one.
    ui.translator_section = services.attribute(
        new CollapsibleSection(QStringLiteral("Расширенные настройки AI"), {.expanded = true, .compact_expanded = false}),
        "translator_section");
    // Passed on as a signal of the controller with the section's name, so listeners need not know
    // the widget itself.
    QObject::connect(ui.translator_section, &CollapsibleSection::toggled, services.window_widget(),
                     guard_slot([&routing](bool expanded) { Q_EMIT routing.section_toggled(QStringLiteral("translator"), expanded); }));
    // Kept in the context as well, because build_stage_rows and build_openai_srt_note place their
    // widgets in this same grid after the section is built.
    context.translator_layout = new QGridLayout();
    QGridLayout* grid = context.translator_layout;
    grid->setContentsMargins(12, 10, 12, 10);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(7);
    // Columns 1 and 3 hold the combos and share the spare width equally; the labels in columns 0
    // and 2 take what they need.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    ui.translator_section->setContentLayout(grid);
    // The frame becomes the parent of the combos, labels and notes built afterwards, so they are
    // destroyed with the section.
    QFrame* content = ui.translator_section->content;
    return content;
}

// The title and description provider combos.
void build_field_provider_combos(WindowServices& services, RoutingController& routing,
                                 RoutingWidgets& ui, QFrame* content) {
    AppSettings& settings = *services.settings;
    // The older setting, from when one provider served both fields. It is passed as raw JSON
    // because initial_field_provider handles its missing or empty value itself.
    const Json legacy = settings.get(QStringLiteral("translation_provider"), "google");
    // No default is given here, unlike for the older value: a default would hide that the field
    // has no value of its own, and the older choice would then be ignored.
    const QString title_provider = initial_field_provider(settings.get(QStringLiteral("title_translation_provider")), legacy);
    const QString description_provider =
        initial_field_provider(settings.get(QStringLiteral("description_translation_provider")), legacy);

    ui.title_provider_combo = model_combo(services, content, "title_provider_combo");
    ui.description_provider_combo = model_combo(services, content, "description_provider_combo");
    for (i18n::QComboBox* combo : {ui.title_provider_combo, ui.description_provider_combo}) {
        for (const ComboChoice& choice : FIELD_PROVIDER_CHOICES) {
            combo->addItem(QString::fromUtf8(choice.text), QString::fromLatin1(choice.data));
        }
        // The list's two combos are told apart by pointer, so a third one added to the loop would
        // get the description's provider.
        RoutingController::_set_combo_data(combo, combo == ui.title_provider_combo ? title_provider : description_provider);
        // Both combos share one slot, which gets the new index but not which combo changed. It has
        // to read the providers itself.
        connect_index(services, combo, [&routing](int index) { routing._component_provider_changed(index); });
    }
}

void build_openai_and_gemini_model_combos(WindowServices& services, RoutingController& routing,
                                          RoutingWidgets& ui, QFrame* content) {
    AppSettings& settings = *services.settings;
    ui.openai_title_model_combo = model_combo(services, content, "openai_title_model_combo");
    ui.openai_description_model_combo = model_combo(services, content, "openai_description_model_combo");
    ui.openai_subtitle_model_combo = model_combo(services, content, "openai_subtitle_model_combo");
    ui.gemini_model_combo = model_combo(services, content, "gemini_model_combo");
    // Adding the first item to an empty combo already moves its index from -1 to 0 and emits the
    // signal, so the filling has to come before the connecting too.
    add_models({ui.gemini_model_combo}, gemini::GEMINI_MODELS);
    // setting_text_or also replaces an empty stored value with the default model, where
    // select_stored relies on the default given to the settings alone.
    RoutingController::_set_combo_data(ui.gemini_model_combo,
                                       setting_text_or(settings.get(QStringLiteral("gemini_model")), gemini::GEMINI_DEFAULT_MODEL));
    connect_index(services, ui.gemini_model_combo, [&routing](int index) { routing._gemini_model_changed(index); });
    add_models({ui.openai_title_model_combo, ui.openai_description_model_combo, ui.openai_subtitle_model_combo},
               openai::OPENAI_MODELS);
    // Titles start on the mini model, descriptions and subtitles on nano. show_stored_routes
    // repeats these keys and defaults, so a change here has to be made there as well, or a reset
    // would show another model than a fresh start.
    select_stored(services, ui.openai_title_model_combo, "openai_title_model", "gpt-5.4-mini");
    select_stored(services, ui.openai_description_model_combo, "openai_description_model", "gpt-5.4-nano");
    select_stored(services, ui.openai_subtitle_model_combo, "openai_subtitle_model", "gpt-5.4-nano");
    for (i18n::QComboBox* combo : {ui.openai_title_model_combo, ui.openai_description_model_combo, ui.openai_subtitle_model_combo}) {
        connect_index(services, combo, [&routing](int index) { routing._openai_model_changed(index); });
    }
}

// Unlike the OpenAI and Gemini combos, these have no fixed list in the code; the keys area
// supplies their models.
void build_claude_stage_model_combos(WindowServices& services, RoutingController& routing,
                                     RoutingWidgets& ui, QFrame* content) {
    ui.anthropic_title_model_combo = model_combo(services, content, "anthropic_title_model_combo");
    ui.anthropic_description_model_combo = model_combo(services, content, "anthropic_description_model_combo");
    ui.anthropic_subtitle_model_combo = model_combo(services, content, "anthropic_subtitle_model_combo");
    // Runs when the three combos exist but before their slots are connected. Connected earlier,
    // the filling itself would call store_chosen_claude_models and could overwrite the user's
    // stored choice.
    ask(routing.needs.keys.fill_claude_model_choices);
    for (i18n::QComboBox* combo :
         {ui.anthropic_title_model_combo, ui.anthropic_description_model_combo, ui.anthropic_subtitle_model_combo}) {
        combo->setToolTip(QString::fromUtf8(CLAUDE_MODEL_TOOLTIP));
        // The need is looked up when the signal arrives, not while the panel is being built.
        connect_index(services, combo, [&routing](int index) { ask(routing.needs.keys.store_chosen_claude_models, index); });
    }
}

// The labels of the title, description and SRT rows, and the rows into the grid.
void build_stage_rows(WindowServices& services, RoutingController& routing,
                      RoutingWidgets& ui, QGridLayout* grid, QFrame* content) {
    // The help of a stage model describes the model that serves the stage at click time.
    const auto stage_info = [&routing](const char* component) {
        // Copied into a QString that the returned function keeps by value, since that function is
        // called long after stage_info has returned.
        const QString stage = QString::fromLatin1(component);
        return [&routing, stage] {
            // Route, setting key and default model come together in one spec, so the help follows
            // a change of provider without the label being rebuilt.
            const ModelInfoSpec spec = ask(routing.needs.keys.stage_model_spec, stage);
            return routing._selected_model_info(stage, spec.route, spec.setting_key, spec.default_model);
        };
    };
    ui.title_provider_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Заголовок:"), QStringLiteral("Перевод заголовка"),
                                      [&routing] { return routing._selected_metadata_provider_info(QStringLiteral("title")); },
                                      content),
        "title_provider_label");
    ui.title_model_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Модель заголовка:"), QStringLiteral("Что делает выбранная модель заголовка"),
                                      stage_info("title"), content),
        "title_model_label");
    ui.description_provider_label = services.attribute(
        services._field_label_with_info(
            QStringLiteral("Описание:"), QStringLiteral("Перевод описания"),
            [&routing] { return routing._selected_metadata_provider_info(QStringLiteral("description")); }, content),
        "description_provider_label");
    ui.description_model_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Модель описания:"), QStringLiteral("Что делает выбранная модель описания"),
                                      stage_info("description"), content),
        "description_model_label");
    // Subtitles have no provider combo in this panel, so their row has a model label only, and its
    // help asks for the stage "srt".
    ui.subtitle_model_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Модель SRT:"), QStringLiteral("Модель перевода SRT"), stage_info("srt"),
                                      content),
        "subtitle_model_label");

    // The combos must have been created by now; this step only makes the labels and places both in
    // the grid.
    grid->addWidget(ui.title_provider_label, 0, 0);
    grid->addWidget(ui.title_provider_combo, 0, 1);
    grid->addWidget(ui.title_model_label, 0, 2);
    // The OpenAI and Claude title combos share cell (0, 3). A title has one provider at a time, so
    // show_route_controls shows at most one of them; the description combos share (1, 3) in the
    // same way.
    grid->addWidget(ui.openai_title_model_combo, 0, 3);
    grid->addWidget(ui.anthropic_title_model_combo, 0, 3);
    grid->addWidget(ui.description_provider_label, 1, 0);
    grid->addWidget(ui.description_provider_combo, 1, 1);
    grid->addWidget(ui.description_model_label, 1, 2);
    grid->addWidget(ui.openai_description_model_combo, 1, 3);
    grid->addWidget(ui.anthropic_description_model_combo, 1, 3);
    // With no provider combo in this row, the model combos move to column 1 and again share one
    // cell.
    grid->addWidget(ui.subtitle_model_label, 2, 0);
    grid->addWidget(ui.openai_subtitle_model_combo, 2, 1);
    grid->addWidget(ui.anthropic_subtitle_model_combo, 2, 1);
}

void build_openai_srt_note(WindowServices& services, RoutingWidgets& ui, QGridLayout* grid, QFrame* content) {
    // The text is the OpenAI one that show_srt_route_note also uses; that method swaps in the
    // Claude text and decides whether the note is visible.
    ui.openai_srt_note = services.attribute(
        new i18n::QLabel(QStringLiteral("OpenAI берёт SRT с компьютера или из Studio, переводит только текст сегментов и "
                                        "сохраняет исходные таймкоды."),
                         content),
        "openai_srt_note");
    muted_note(ui.openai_srt_note);
    ui.openai_srt_note->setToolTip(QStringLiteral("OpenAI берёт SRT с компьютера или из Studio, переводит только текст "
                                                  "сегментов и сохраняет исходные таймкоды."));
    // Row 3, across the four columns, below the SRT models it explains.
    grid->addWidget(ui.openai_srt_note, 3, 0, 1, 4);
}

// The OpenAI models of smart routing and of the English bridge.
void build_smart_model_combos(WindowServices& services, RoutingController& routing,
                              RoutingWidgets& ui, QFrame* content) {
    // Created under the section's frame but not placed in the grid by this step.
    ui.smart_premium_model_combo = model_combo(services, content, "smart_premium_model_combo");
    ui.smart_reach_model_combo = model_combo(services, content, "smart_reach_model_combo");
    ui.smart_fallback_model_combo = model_combo(services, content, "smart_fallback_model_combo");
    ui.english_bridge_model_combo = model_combo(services, content, "english_bridge_model_combo");
    add_models({ui.smart_premium_model_combo, ui.smart_reach_model_combo, ui.smart_fallback_model_combo,
                ui.english_bridge_model_combo},
               openai::OPENAI_MODELS);
    select_stored(services, ui.smart_premium_model_combo, "smart_premium_model", "gpt-5.4-mini");
    select_stored(services, ui.smart_reach_model_combo, "smart_reach_model", "gpt-5.4-nano");
    // The setting key has "google" in it while the combo's name does not. Both names are in use,
    // so neither can be derived from the other.
    select_stored(services, ui.smart_fallback_model_combo, "smart_google_fallback_model", "gpt-5.4-nano");
    select_stored(services, ui.english_bridge_model_combo, "english_bridge_model", "gpt-5.4-mini");
    for (i18n::QComboBox* combo : {ui.smart_premium_model_combo, ui.smart_reach_model_combo, ui.smart_fallback_model_combo,
                                   ui.english_bridge_model_combo}) {
        // The bridge model shares the slot of the three smart models, so that slot has to take
        // care of four combos.
        connect_index(services, combo, [&routing](int index) { routing._smart_routing_settings_changed(index); });
    }
}

// The paid AI of smart routing: its combo, label and note (placed in the grid with the Claude rows).
void build_smart_ai_provider(WindowServices& services, RoutingController& routing,
                             RoutingWidgets& ui, QFrame* content) {
    AppSettings& settings = *services.settings;
    ui.smart_ai_provider_combo = model_combo(services, content, "smart_ai_provider_combo");
    // The order matters: OpenAI is index 0 and Claude index 1, and the stored choice below is set
    // by these positions.
    ui.smart_ai_provider_combo->addItem(QStringLiteral("OpenAI (GPT)"), QStringLiteral("openai"));
    ui.smart_ai_provider_combo->addItem(QStringLiteral("Claude API (Anthropic)"), anthropic::ANTHROPIC_PROVIDER_ID);
    const QString paid_ai = anthropic::normalize_provider_id(setting_text(settings.get(QStringLiteral("smart_ai_provider"), "openai")),
                                                          QStringLiteral("openai"));
    // Whatever is not Claude shows as OpenAI. A stored "gemini", valid for a field but not offered
    // here, would give index 0.
    ui.smart_ai_provider_combo->setCurrentIndex(paid_ai == anthropic::ANTHROPIC_PROVIDER_ID ? 1 : 0);
    ui.smart_ai_provider_combo->setToolTip(QStringLiteral(
        "Какой платный AI переводит важные и крупные языки в умной экономии. Остальные — Gemini/Google."));
    connect_index(services, ui.smart_ai_provider_combo, [&routing](int index) { routing._smart_ai_provider_changed(index); });

    ui.smart_ai_provider_label = services.attribute(
        services._field_label_with_info(QStringLiteral("Платный AI умного режима:"), QStringLiteral("Платный AI умного режима"),
                                      [&routing] { return routing._smart_ai_provider_info(); }, content),
        "smart_ai_provider_label");
    ui.smart_ai_provider_note = services.attribute(
        new i18n::QLabel(QStringLiteral("Важные и крупные языки → выбранный AI; длинный хвост → Gemini/Google."), content),
        "smart_ai_provider_note");
    muted_note(ui.smart_ai_provider_note);
}

}  // namespace

// The order of the calls is part of the contract: build_stage_rows adds to the grid the combos
// made by the three steps before it, so moving it up would hand the grid null widgets.
void RoutingController::build_provider_settings_panel(BuildContext& context) {
    RoutingController& routing = *this;
    RoutingWidgets& own = widgets_;
    build_settings_introduction(context);
    QFrame* content = build_translator_section(services, routing, own, context);
    build_field_provider_combos(services, routing, own, content);
    build_openai_and_gemini_model_combos(services, routing, own, content);
    build_claude_stage_model_combos(services, routing, own, content);
    build_stage_rows(services, routing, own, context.translator_layout, content);
    build_openai_srt_note(services, own, context.translator_layout, content);

    state_.routing_counts = smart_routing_summary();

    build_smart_model_combos(services, routing, own, content);
    build_smart_ai_provider(services, routing, own, content);
}

}  // namespace vorlenta
