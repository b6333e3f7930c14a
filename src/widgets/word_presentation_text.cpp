#include "widgets/word_presentation_text.h"

#include <QRegularExpression>

namespace zyv {

QString displayGreekForm(const QString& text)
{
    // The follower is a lookahead, so "σσ." keeps its first sigma and ends in a final sigma.
    static const QRegularExpression finalSigma(
        QStringLiteral("σ(?=$|[\\s,.;:!?\\x{00b7}\\x{0387})\\]}])"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (!text.contains(QChar(0x03C3)))
        return text;
    QString result = text;
    result.replace(finalSigma, QStringLiteral("ς"));
    return result;
}

} // namespace zyv
