/*
 * Turns JSON text into a value or a refusal with a reason. The QString and QByteArray overloads
 * pass their text on to the string_view one, which checks the size and then runs the parser with
 * DepthLimitedBuilder as its event handler. The builder counts open levels and stops the parse by
 * returning false; the reader then asks it whether depth or syntax was the cause.
 */
#include "core/json.h"

namespace ostreva {

namespace {

// The parser's own document builder, refusing the first level deeper than the limit before it
// is built.
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
public:
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;
    DepthLimitedBuilder(Json& result, int maxDepth) : Base(result, false), m_maxDepth(maxDepth) {}

    // sax_parse takes the handler's type as a template argument, so these functions replace the
    // base's without being virtual.
    bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
    bool end_object() {
        --m_depth;
        return Base::end_object();
    }
    bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
    bool end_array() {
        --m_depth;
        return Base::end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& ex) {
        // The exception is only lent for this call, so its message is kept as text for the reader
        // to fetch after the parse.
        m_parseError = QString::fromUtf8(ex.what());
        (void)position;
        (void)token;
        return false;
    }
    bool tooDeep() const { return m_tooDeep; }
    const QString& parseError() const { return m_parseError; }

private:
    bool enter() {
        // With a limit of 2, [[1]] passes, while the third bracket of [[[1]]] makes the depth 3
        // and ends the parse.
        if (++m_depth <= m_maxDepth)
            return true;
        m_tooDeep = true;
        return false;
    }
    int m_maxDepth;
    int m_depth = 0;
    bool m_tooDeep = false;
    QString m_parseError;
};

} // namespace

std::optional<Json> readJson(std::string_view text, QString* error, JsonLimits limits) {
    const auto refuse = [error](const QString& why) -> std::optional<Json> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (limits.maxBytes >= 0 && qsizetype(text.size()) > limits.maxBytes)
        return refuse(QStringLiteral("JSON text of %1 bytes is longer than the %2 allowed")
                          .arg(qsizetype(text.size()))
                          .arg(limits.maxBytes));
    try {
        Json result;
        DepthLimitedBuilder builder(result, limits.maxDepth);
        if (Json::sax_parse(text.begin(), text.end(), &builder) && !result.is_discarded())
            return result;
        // A depth stop does not go through parse_error and leaves no message, so the flag is asked
        // first.
        if (builder.tooDeep())
            return refuse(QStringLiteral("JSON nested deeper than %1 levels").arg(limits.maxDepth));
        return refuse(builder.parseError().isEmpty() ? QStringLiteral("not valid JSON")
                                                     : builder.parseError());
    } catch (const std::exception& e) {
        return refuse(QString::fromUtf8(e.what()));
    } catch (...) {
        return refuse(QStringLiteral("not valid JSON"));
    }
}

std::optional<Json> readJson(const QByteArray& text, QString* error, JsonLimits limits) {
    return readJson(std::string_view(text.constData(), std::size_t(text.size())), error, limits);
}

// UTF-8 needs at least one byte per UTF-16 unit, so this early refusal cannot hit a text that
// would fit. Ten "é" pass a limit of 15 here but make 20 bytes, which the byte check refuses.
std::optional<Json> readJson(const QString& text, QString* error, JsonLimits limits) {
    // A text already beyond the limit in characters is refused before it is converted.
    if (limits.maxBytes >= 0 && text.size() > limits.maxBytes) {
        if (error)
            *error = QStringLiteral("JSON text of %1 characters is longer than the %2 bytes allowed")
                         .arg(text.size())
                         .arg(limits.maxBytes);
        return std::nullopt;
    }
    return readJson(text.toUtf8(), error, limits);
}

} // namespace ostreva
