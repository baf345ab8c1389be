/*
 * Reads 8-bit text as UTF-8; a U+FFFD in the result makes it read the whole text again as Latin-1.
 */
#include "ui/drawing_text.h"

#include <QByteArray>

namespace orvalia {

QString DrawingText(std::string_view text) {
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    QString decoded = QString::fromUtf8(bytes);
    if (decoded.contains(QChar::ReplacementCharacter)) decoded = QString::fromLatin1(bytes);
    return decoded;
}

}  // namespace orvalia
