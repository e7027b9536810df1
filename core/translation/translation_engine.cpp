// The free Google web translator: construction, the public translations, pauses, the browser-mode
// switch, and the request to the anonymous web endpoint.

#include "core/translation/translation_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/json_text.h"
#include "core/base/logging.h"
#include "core/base/text_utils.h"
#include "core/net/http_failure_text.h"

namespace vorlenta {

namespace {

Logger& translate_log() { return area_logger("translate"); }

const char* const kUserAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/149 Safari/537.36";

// The endpoint answered with a body that is not JSON (an HTML page, say): worth another attempt.
class AnswerNotJsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The endpoint answered JSON of a shape that holds no translation: not worth another attempt.
class MalformedAnswerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString error_text(const std::exception& error) {
    if (const auto* translation = dynamic_cast<const TranslationError*>(&error)) return translation->message();
    return QString::fromUtf8(error.what());
}

// Kind and message of a failure, for the session log.
QString error_trace(const std::exception& error) {
    const char* kind = "std::exception";
    if (dynamic_cast<const HttpTimeoutError*>(&error)) {
        kind = "HttpTimeoutError";
    } else if (dynamic_cast<const HttpTlsError*>(&error)) {
        kind = "HttpTlsError";
    } else if (dynamic_cast<const HttpConnectionError*>(&error)) {
        kind = "HttpConnectionError";
    } else if (dynamic_cast<const HttpStatusError*>(&error)) {
        kind = "HttpStatusError";
    } else if (dynamic_cast<const HttpError*>(&error)) {
        kind = "HttpError";
    } else if (dynamic_cast<const AnswerNotJsonError*>(&error)) {
        kind = "AnswerNotJsonError";
    } else if (dynamic_cast<const MalformedAnswerError*>(&error)) {
        kind = "MalformedAnswerError";
    } else if (dynamic_cast<const TranslationError*>(&error)) {
        kind = "TranslationError";
    }
    return QString::fromLatin1(kind) + QStringLiteral(": ") + error_text(error);
}

bool is_retryable(const std::exception& error) {
    return dynamic_cast<const HttpError*>(&error) != nullptr || dynamic_cast<const AnswerNotJsonError*>(&error) != nullptr;
}

// The translation held by the endpoint's answer: the first elements of the entries of its first array.
QString parse_answer(const QByteArray& body) {
    // Invalid UTF-8 becomes U+FFFD before the JSON is read.
    const std::string text = QString::fromUtf8(body).toStdString();
    Json value;
    try {
        value = parse_json_utf8(text);
    } catch (const JsonReadError&) {
        QString start = QString::fromUtf8(body.left(80)).simplified();
        throw AnswerNotJsonError("Google Translate answered with a body that is not JSON: " + start.toStdString());
    }
    if (!value.is_array() || value.empty()) return {};
    const Json& segments = value[0];
    if (segments.is_null() || segments.is_number() || segments.is_boolean()) {
        throw MalformedAnswerError("Google Translate answered without a list of segments (" + dump_json(segments, JsonStyle::Compact) + ")");
    }
    if (!segments.is_array()) return {};
    QString translation;
    for (const Json& segment : segments) {
        if (!segment.is_array() || segment.empty() || segment[0].is_null()) continue;
        const Json& first = segment[0];
        translation += first.is_string() ? from_utf8(first.get_ref<const std::string&>())
                                         : QString::fromStdString(dump_json(first, JsonStyle::Compact));
    }
    return translation;
}

HttpTransport default_transport() {
    static const HttpClient client;
    return [](const HttpRequest& request) { return client.send(request); };
}

}  // namespace

const QString FreeGoogleWebTranslator::DEFAULT_ENDPOINT = QStringLiteral("https://translate.googleapis.com/translate_a/single");

FreeGoogleWebTranslator::FreeGoogleWebTranslator(FreeGoogleTranslatorSettings settings)
    : log(settings.log ? std::move(settings.log) : [](const QString&) {}),
      timeout_seconds(std::max(10.0, settings.timeout_seconds)),
      max_chunk_chars(std::max(500, settings.max_chunk_chars)),
      request_attempts(std::clamp(settings.request_attempts, 1, 6)),
      before_request(std::move(settings.before_request)),
      cancelled(settings.cancelled ? std::move(settings.cancelled) : [] { return false; }),
      endpoint(settings.endpoint.isEmpty() ? DEFAULT_ENDPOINT : settings.endpoint),
      transport_(settings.transport ? std::move(settings.transport) : default_transport()),
      clock_(settings.clock ? settings.clock : &system_clock()) {}

// ---- Public translations ----------------------------------------------------------------------------------

TranslationPair FreeGoogleWebTranslator::translate_pair(const QString& title, const QString& description,
                                                       const QString& source_language, const QString& target_language,
                                                       const TranslateFunction& fallback_translate) {
    const QString translated_title = translate_text(title, source_language, target_language, fallback_translate);
    QString translated_description;
    if (!description.isEmpty()) {
        _sleep_interruptible(0.65);
        translated_description = translate_text(description, source_language, target_language, fallback_translate);
    }
    const FittedText fitted_title = fit_youtube_title(translated_title);
    const FittedText fitted_description = fit_youtube_description(translated_description);
    if (strip(fitted_title.text).isEmpty()) {
        throw TranslationError(QStringLiteral("Переводчик вернул пустое название для языка ") + target_language +
                               QStringLiteral("."));
    }
    TranslationPair pair;
    pair.language_code = target_language;
    pair.title = fitted_title.text;
    pair.description = fitted_description.text;
    pair.title_was_shortened = fitted_title.shortened;
    pair.description_was_shortened = fitted_description.shortened;
    return pair;
}

QString FreeGoogleWebTranslator::translate_text(const QString& text, const QString& source_language,
                                                const QString& target_language, const TranslateFunction& fallback_translate) {
    if (text.isEmpty()) return {};
    const ProtectedLiterals protection = _protect_literals(text);
    const Placeholders& placeholders = protection.placeholders;
    const bool has_fallback = static_cast<bool>(fallback_translate);

    if (has_fallback && _browser_fallback_active()) {
        VLOG_DEBUG(translate_log(), "TRANSLATE HTTP BYPASSED | source=%s | target=%s | session_browser_mode=%s",
                   source_language, target_language, _browser_mode_for_session);
        if (!placeholders.empty()) {
            VLOG_INFO(translate_log(), "TRANSLATE STRUCTURED DIRECT | source=%s | target=%s | chars=%s | literals=%s",
                      source_language, target_language, code_point_length(text), placeholders.size());
            return _translate_preserving_structure(text, source_language, target_language, fallback_translate);
        }
        return fallback_translate(text, source_language, target_language);
    }

    const QStringList chunks = _split_text(protection.text);
    QStringList translated;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const QString& chunk = chunks[i];
        if (chunk.isEmpty()) {
            translated.append(chunk);
            continue;
        }
        VLOG_DEBUG(translate_log(), "TRANSLATE CHUNK | source=%s | target=%s | chunk=%s/%s | chars=%s", source_language,
                   target_language, i + 1, chunks.size(), code_point_length(chunk));
        QString piece;
        if (has_fallback && _browser_fallback_active()) {
            piece = fallback_translate(chunk, source_language, target_language);
        } else {
            try {
                piece = _request_translation(chunk, source_language, target_language);
            } catch (const TranslationRateLimitError& error) {
                if (!has_fallback) throw;
                _announce_browser_mode(source_language, target_language, error.message());
                VLOG_WARNING(translate_log(), "TRANSLATE SWITCH TO BROWSER | source=%s | target=%s | reason=%s",
                             source_language, target_language, error.message());
                piece = fallback_translate(chunk, source_language, target_language);
            } catch (const TranslationBrowserFallbackRequired& error) {
                if (!has_fallback) throw;
                VLOG_WARNING(translate_log(), "TRANSLATE SWITCH TO BROWSER | source=%s | target=%s | reason=%s",
                             source_language, target_language, error.message());
                piece = fallback_translate(chunk, source_language, target_language);
            }
        }
        translated.append(piece);
        if (i + 1 < chunks.size()) _sleep_interruptible(0.45);
    }

    QString restored = _restore_literals(_join_translated_chunks(chunks, translated), placeholders);
    QStringList missing = _missing_protected_literals(restored, placeholders);
    bool leftover = _has_leftover_token_marks(restored, text);
    if ((!missing.isEmpty() || leftover) && has_fallback) {
        log(QStringLiteral("Переводчик изменил служебные маркеры для ") + target_language +
            QStringLiteral("; повторяю перевод безопасными структурными блоками."));
        VLOG_WARNING(translate_log(), "TRANSLATE STRUCTURED RETRY | source=%s | target=%s | chars=%s | missing=%s",
                     source_language, target_language, code_point_length(text), _protected_literal_kinds(missing));
        restored = _translate_preserving_structure(text, source_language, target_language, fallback_translate);
        missing = _missing_protected_literals(restored, placeholders);
        leftover = _has_leftover_token_marks(restored, text);
    }
    // Without a fallback a translation that lost literals (links, hashtags, line breaks) is an error
    // too: it is never handed on without them.
    if (!missing.isEmpty()) {
        throw TranslationError(QStringLiteral("Переводчик не сохранил защищённые элементы: ") +
                               _protected_literal_kinds(missing).join(QStringLiteral(", ")));
    }
    if (leftover) throw TranslationError(QStringLiteral("Переводчик оставил служебные маркеры в переводе."));
    return restored;
}

// ---- Pauses and browser mode ------------------------------------------------------------------------------------

void FreeGoogleWebTranslator::_sleep_interruptible(double seconds) {
    const double deadline = clock_->monotonic() + std::max(0.0, seconds);
    while (clock_->monotonic() < deadline) {
        if (cancelled()) throw TranslationError(TRANSLATION_STOPPED_MESSAGE);
        clock_->sleep(std::min(0.08, std::max(0.0, deadline - clock_->monotonic())));
    }
}

bool FreeGoogleWebTranslator::_browser_fallback_active() const {
    return _browser_mode_for_session || clock_->monotonic() < _http_blocked_until;
}

void FreeGoogleWebTranslator::switch_to_browser_mode() {
    _browser_mode_for_session = true;
    _http_blocked_until = std::numeric_limits<double>::infinity();
}

void FreeGoogleWebTranslator::force_browser_mode_for_session(const QString& reason) {
    switch_to_browser_mode();
    if (!_browser_mode_notice_emitted) {
        _browser_mode_notice_emitted = true;
        log(QStringLiteral("Google ограничил быстрый фоновый канал. Продолжаю безопасно через обычную страницу Google "
                           "Translate в Chrome; параллельный Google-предзапрос отключён."));
    }
    VLOG_WARNING(translate_log(), "TRANSLATE BROWSER MODE FORCED | reason=%s", reason);
}

void FreeGoogleWebTranslator::_announce_browser_mode(const QString& source_language, const QString& target_language,
                                                     const QString& reason) {
    switch_to_browser_mode();
    if (_browser_mode_notice_emitted) return;
    _browser_mode_notice_emitted = true;
    log(QStringLiteral("Google временно ограничил быстрый анонимный канал перевода (HTTP 429). Продолжаю через обычную "
                       "страницу Google Translate в Chrome — это штатный резервный режим, процесс не остановлен."));
    VLOG_WARNING(translate_log(), "TRANSLATE BROWSER MODE ENABLED FOR SESSION | source=%s | target=%s | reason=%s",
                 source_language, target_language, reason);
}

// ---- Web endpoint request ---------------------------------------------------------------------------------------

QString FreeGoogleWebTranslator::_request_translation(const QString& text, const QString& source_language,
                                                      const QString& target_language, std::optional<int> attempts) {
    const QString source_code = strip(source_language).isEmpty() ? QStringLiteral("auto") : google_language_code(source_language);
    const QString target_code = google_language_code(target_language);
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint + QLatin1Char('?') +
                  QString::fromLatin1(form_encode_pairs({{QStringLiteral("client"), QStringLiteral("gtx")},
                                                         {QStringLiteral("sl"), source_code},
                                                         {QStringLiteral("tl"), target_code},
                                                         {QStringLiteral("dt"), QStringLiteral("t")}}));
    request.headers = {{"User-Agent", kUserAgent},
                       {"Content-Type", "application/x-www-form-urlencoded; charset=UTF-8"},
                       {"Accept", "application/json,text/plain,*/*"}};
    request.body = "q=" + form_encode(text);
    request.timeouts = HttpTimeouts::each_wait(timeout_seconds);

    const int total = attempts ? std::max(1, *attempts) : request_attempts;
    QString last_failure;
    for (int attempt = 1; attempt <= total; ++attempt) {
        if (cancelled()) throw TranslationError(TRANSLATION_STOPPED_MESSAGE);
        if (before_request) before_request();
        try {
            const HttpResponse response = transport_(request);
            response.raise_for_status(request.method);
            const QString translation = parse_answer(response.body);
            if (translation.isEmpty() && !is_blank(text)) {
                throw TranslationError(QStringLiteral("Google Translate вернул пустой ответ."));
            }
            return translation;
        } catch (const std::exception& error) {
            // A failed transfer is told in the product's words; the transfer library's stay in the log.
            const auto* transfer = dynamic_cast<const HttpError*>(&error);
            last_failure = transfer && !dynamic_cast<const HttpStatusError*>(&error) ? http_failure_text(*transfer)
                                                                                     : error_text(error);
            const bool retryable = is_retryable(error);
            VLOG_EXCEPTION(translate_log(), LogLevel::Warning, error_trace(error),
                           "TRANSLATE REQUEST ERROR | source=%s | target=%s | attempt=%s/%s | retryable=%s | error=%s",
                           source_code, target_code, attempt, total, retryable, error_text(error));
            if (const auto* status = dynamic_cast<const HttpStatusError*>(&error)) {
                if (status->status() == 429) {
                    switch_to_browser_mode();
                    throw TranslationRateLimitError(QStringLiteral("Google Translate HTTP 429 for ") + target_language,
                                                    std::current_exception());
                }
                if (status->status() == 400) {
                    throw TranslationBrowserFallbackRequired(QStringLiteral("Google Translate HTTP 400 for ") + target_language,
                                                             std::current_exception());
                }
            }
            if (attempt >= total || !retryable) break;
            const double delay = std::min(8.0, 0.8 * std::pow(2.0, attempt - 1));
            log(QStringLiteral("Временный сбой перевода ") + target_language + QStringLiteral(". Повтор ") +
                QString::number(attempt + 1) + QLatin1Char('/') + QString::number(total) + QStringLiteral(" через ") +
                QString::number(delay, 'f', 1) + QStringLiteral(" сек."));
            _sleep_interruptible(delay);
        }
    }
    throw TranslationError(QStringLiteral("Не удалось перевести на ") + target_language + QStringLiteral(": ") + last_failure);
}

}  // namespace vorlenta
