/*
 * Two separate treatments of text that may hold unwanted characters. One is a yes-or-no test that
 * refuses a whole code for a single character outside its ASCII set; the other refuses nothing and
 * makes text readable in a message. Neither changes its input.
 */
#include "core/device_code.h"

namespace ostreva::devicecode {

bool isDeviceCode(const QString& code) {
    if (code.isEmpty() || code.size() > maxChars)
        return false;
    for (const QChar ch : code) {
        const char16_t c = ch.unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_' || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

QString shown(const QString& text, qsizetype maxShown) {
    QString out;
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Tested before the next character is added, so the "…" appears only when something is
        // really cut: a text of exactly maxShown characters stays whole.
        if (count == maxShown) {
            out += QChar(0x2026);
            break;
        }
        char32_t c = text.at(i).unicode();
        qsizetype width = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            width = 2;
        }
        const auto category = QChar::category(c);
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format ||
                            category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned ||
                            category == QChar::Separator_Line || category == QChar::Separator_Paragraph ||
                            category == QChar::Other_PrivateUse;
        // At least four hexadecimal digits: a line break becomes "<U+000A>". Such an escape counts
        // as one character towards maxShown.
        if (hidden)
            out += QStringLiteral("<U+%1>").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
        else
            out += text.mid(i, width);
        i += width - 1;
        ++count;
    }
    return out;
}

} // namespace ostreva::devicecode
