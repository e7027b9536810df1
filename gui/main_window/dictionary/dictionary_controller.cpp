#include "gui/main_window/dictionary/dictionary_controller.h"

#include <QTimer>

#include "core/base/workers.h"
#include "core/dictionary/dictionary_store.h"
#include "core/providers/openai/openai_translation.h"
#include "core/settings/secret_store.h"
#include "core/settings/settings.h"
#include "gui/dialogs/dictionary_dialog_common.h"
#include "gui/main_window/main_window.h"

namespace vorlenta {

DictionaryController::DictionaryController(MainWindow& window)
    : WindowController(window),
      card_(static_cast<DictionaryCardHost&>(*this)),
      assistant_(std::make_unique<DictionaryAssistant>(static_cast<DictionaryAssistantHost&>(*this))) {}

DictionaryController::~DictionaryController() = default;

// ----- The card and the assistant -----

QString DictionaryController::_dictionary_project_id() const { return card_._dictionary_project_id(); }
void DictionaryController::_populate_dictionary_project_combo(const std::optional<QString>& select_id) {
    card_._populate_dictionary_project_combo(select_id);
}
void DictionaryController::_dictionary_project_changed(int index) { card_._dictionary_project_changed(index); }
Json DictionaryController::_effective_dictionary_entries() const { return card_._effective_dictionary_entries(); }
Json DictionaryController::_current_style_guide() const { return card_._current_style_guide(); }
void DictionaryController::_refresh_dictionary_summary() { card_._refresh_dictionary_summary(); }
void DictionaryController::_refresh_style_guide_summary() { card_._refresh_style_guide_summary(); }
void DictionaryController::_refresh_dictionary_ai_button_state() { card_._refresh_dictionary_ai_button_state(); }
QString DictionaryController::_dictionary_info() const { return card_._dictionary_info(); }
std::pair<QString, QVariantHash> DictionaryController::_dictionary_info_template() const {
    return card_._dictionary_info_template();
}
QString DictionaryController::_style_guide_info() const { return card_._style_guide_info(); }
void DictionaryController::_open_dictionary_manager() { card_._open_dictionary_manager(); }
void DictionaryController::_open_dictionary_ai_assistant() { assistant_->_open_dictionary_ai_assistant(); }
void DictionaryController::_open_style_guide_dialog() { card_._open_style_guide_dialog(); }

// ----- What the card and the assistant read of the window -----

QWidget* DictionaryController::window() { return &main_window(); }
TranslationDictionaryStore& DictionaryController::dictionary_store() { return *main_window().translation_dictionary; }
QString DictionaryController::active_workspace_profile_id() const {
    return main_window().state.active_workspace_profile_id;
}
bool DictionaryController::automation_running() const { return main_window().state.automation_running; }
bool DictionaryController::video_batch_running() const { return main_window().state.video_batch_running; }
bool DictionaryController::ui_busy() const { return main_window().state.ui_busy; }
bool DictionaryController::browser_authorized() const { return main_window().state.browser_authorized; }
void DictionaryController::log(const QString& message) { main_window().log(message); }
void DictionaryController::log_formatted(const QString& source_template, const QVariantHash& values) {
    main_window().log(source_template, values);
}
AppSettings& DictionaryController::settings() { return *main_window().settings; }
i18n::QComboBox* DictionaryController::dictionary_project_combo() { return widgets_.project_combo; }
i18n::QLabel* DictionaryController::dictionary_status_label() { return widgets_.status_label; }
i18n::QPushButton* DictionaryController::dictionary_ai_button() { return widgets_.ai_button; }
i18n::QLabel* DictionaryController::style_guide_status_label() { return widgets_.style_status_label; }

int DictionaryController::loaded_video_count() const { return static_cast<int>(main_window().state.videos.size()); }

void DictionaryController::background_log(const QString& message) { Q_EMIT main_window().background_log(message); }
bool DictionaryController::openai_has_key() { return main_window().openai_secret_store->has_key(); }
QString DictionaryController::openai_key() { return main_window().openai_secret_store->get(); }

DictionaryScanPort* DictionaryController::browser_worker() {
    if (scan_port_) return scan_port_;
    browser::BrowserWorkerInterface* worker = main_window().state.browser_worker.data();
    if (!worker) {
        worker_port_.reset();
        worker_port_for_ = nullptr;
        return nullptr;
    }
    if (worker_port_for_ != worker) {
        worker_port_ = std::make_unique<WorkerScanPort<browser::BrowserWorkerInterface>>(*worker);
        worker_port_for_ = worker;
    }
    return worker_port_.get();
}

void DictionaryController::start_worker(FunctionWorker* worker) { main_window()._start_worker(worker); }

void DictionaryController::_dictionary_source_progress(const Json& record) { assistant_->_dictionary_source_progress(record); }
void DictionaryController::_dictionary_sources_collected(const Json& result) {
    assistant_->_dictionary_sources_collected(result);
}

}  // namespace vorlenta
