/*
 * Turns the raw bytes of a reply into text and cuts text to a length limit. bodyText asks
 * charsetOf for a named charset first and looks at the media type only when none is named.
 */
#include "core/body_text.h"

#include <QStringDecoder>
#include <QStringList>

namespace ostreva {

namespace {

QString charsetOf(const QString& contentType) {
    const auto params = contentType.split(QLatin1Char(';'));
    // Part 0 is the media type itself, so the parameters start at 1.
    for (int i = 1; i < params.size(); ++i) {
        const QString p = params.at(i).trimmed();
        const int eq = p.indexOf(QLatin1Char('='));
        if (eq < 0 || p.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = p.mid(eq + 1).trimmed();
        // The size check keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

bool isJsonMediaType(const QString& contentType) {
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type == QLatin1String("application/json") || type.endsWith(QLatin1String("+json"));
}

} // namespace

QString bodyText(const QByteArray& bytes, const QString& contentType) {
    const QString charset = charsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
        return QString::fromLatin1(bytes);
    }
    if (isJsonMediaType(contentType)) {
        // Stateless makes a sequence cut off at the end of the bytes an error, so that hasError()
        // reports it.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (!utf8.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

QString cutText(const QString& text, qsizetype maxChars) {
    if (text.size() <= maxChars)
        return text;
    if (maxChars <= 0)
        return {};
    // One place goes to the ellipsis: a limit of 5 keeps 4 units, or 3 when the fourth is the
    // first half of a pair.
    qsizetype keep = maxChars - 1;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + QChar(0x2026);
}

} // namespace ostreva
